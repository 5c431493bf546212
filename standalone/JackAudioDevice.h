#pragma once

#include "CycleMidiOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <map>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// The app's JACK audio device, in place of the framework's, which keeps its
// client to itself and carries no MIDI: one JACK client with the two audio
// outputs and a MIDI output port, all written in the same process cycle by
// the device's callback, each MIDI event at its frame. The callback runs in
// every cycle, connected or not, without a lock: the callback is handed over
// through an atomic and a stop waits for the cycle in progress.
//
// The device manager starts and stops the device with a callback of its own,
// which takes a lock in every block to call its callbacks in turn. With a
// direct callback set, the cycle calls that one instead, the manager's
// callback still starting and stopping it.
class JackAudioDevice : public juce::AudioIODevice, public CycleMidiOutput
{
public:
    static constexpr const char* typeName = "JACK";
    static constexpr const char* midiPortName = "midi_out";
    static constexpr int numOutputs = 2;

    // Connections of the device's ports, by the port's short name ("out_1",
    // "midi_out") to the full names of the ports they go to.
    using Connections = std::map<juce::String, juce::StringArray>;

    // Message thread: a client named clientName on the running server (never
    // starts one); JACK may give it another name when that one is taken.
    JackAudioDevice (const juce::String& deviceName, const juce::String& clientName,
                     const std::atomic<juce::AudioIODeviceCallback*>* directCallback = nullptr);
    ~JackAudioDevice() override;

    // Message thread: whether the server answered.
    bool hasClient() const noexcept { return client != nullptr; }
    // Message thread: the name JACK gave the client.
    juce::String getClientName() const;

    // Message thread: whether a port of that full name is on the server.
    bool portExists (const juce::String& fullName) const;
    // Message thread: the ports' connections now.
    Connections getConnections() const;
    // Message thread: connects as given; a port that is not there is skipped.
    void connect (const Connections& connections);
    // Message thread: the audio outputs to the first physical playback ports.
    void connectToPlayback();
    // Called on the message thread after a connection of the device's ports
    // was made or broken, or a port appeared, by anybody.
    std::function<void()> onGraphChange;
    // Called once on the message thread when the server has gone away: no
    // cycle comes any more, and the device is of no more use. The device may
    // not be deleted from inside this call.
    std::function<void()> onServerGone;
    // Any thread: whether the server has gone away.
    bool hasServerGone() const noexcept { return serverGone.load(); }

    juce::StringArray getOutputChannelNames() override { return { "out_1", "out_2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return active; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return current.load() != nullptr; }
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load(); }

    // Audio thread: one JACK cycle of nframes (JACK's process callback).
    int processCycle (std::uint32_t nframes) noexcept;
    // Any thread: returns once no cycle is in progress.
    void waitForCycle() const;

    void writeCycleMidi (const juce::MidiBuffer& midi) noexcept override;
    std::int64_t getCycleStartFrame() const noexcept override { return cycleStart; }

private:
    class GraphNotifier;

    static int process (std::uint32_t nframes, void* device);
    static int xrun (void* device);
    static void shutDown (void* device);
    static void portConnected (std::uint32_t, std::uint32_t, int, void* device);
    static void portRegistered (std::uint32_t, int, void* device);

    jack_client_t* client = nullptr;
    jack_port_t* outputs[numOutputs] {};
    jack_port_t* midiPort = nullptr;
    std::unique_ptr<GraphNotifier> notifier;
    juce::String lastError;
    bool active = false;

    const std::atomic<juce::AudioIODeviceCallback*>* const direct;
    std::atomic<juce::AudioIODeviceCallback*> current { nullptr };
    std::atomic<bool> inCallback { false };
    std::atomic<bool> serverGone { false };
    std::atomic<int> xruns { 0 };

    // Audio thread, during a cycle.
    void* midiBuffer = nullptr;
    std::uint32_t cycleFrames = 0;
    std::int64_t cycleStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};

// Offers the app's JACK device, under the framework's type name "JACK", so a
// saved device set-up still applies. Its one device is the JACK server.
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* deviceName = "JACK server";

    JackAudioDeviceType (juce::String clientNameToUse, const std::atomic<juce::AudioIODeviceCallback*>* directCallback);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    juce::String clientName;
    const std::atomic<juce::AudioIODeviceCallback*>* const direct;
    bool serverRuns = false;
};

// The device manager of the app: the framework's device types, with the
// app's JACK device in place of the framework's.
class AppDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit AppDeviceManager (juce::String jackClientName) : clientName (std::move (jackClientName)) {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    // Message thread: the one callback the JACK device calls in its cycles,
    // without the manager's lock; added with addAudioCallback too, so that it
    // is started and stopped. Null: the manager's own callback. Returns once
    // no cycle uses the one before.
    void setDirectJackCallback (juce::AudioIODeviceCallback* callback);

private:
    juce::String clientName;
    std::atomic<juce::AudioIODeviceCallback*> directJackCallback { nullptr };
};
