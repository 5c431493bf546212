#pragma once

#include "AppTransport.h"
#include "JackTransportFollower.h"
#include "MidiOutputSender.h"
#include "RenderedMidiListener.h"
#include "TransportPlayHead.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The audio device's callback in the standalone app: for every block the
// device delivers it takes the transport's position (the app's own, or the
// JACK transport's when following it), hands it to the processor through
// the play head, renders the block, queues its MIDI for the chosen MIDI
// output and advances the app's transport by the block's samples. The
// processor makes no sound: the device's outputs are kept silent. Takes no
// lock, allocates nothing and makes no system call while rendering.
class ProcessorRunner : public juce::AudioIODeviceCallback
{
public:
    // What the transport bar shows, as of the last block.
    struct Display
    {
        bool playing = false;
        BarBeatStep position;
        double bpm = 0.0;
        bool followingJack = false;
        bool tempoFromJack = false;
    };

    // Message thread. The processor, transport and follower outlive the runner.
    ProcessorRunner (juce::AudioProcessor& processor, AppTransport& transport, JackTransportFollower& follower,
                     juce::AudioDeviceManager& devices, RenderedMidiListener* listener = nullptr);
    ~ProcessorRunner() override;

    // Any thread: follow the JACK transport instead of the app's own while the
    // device is JACK's and the follower is connected.
    void setFollowingJack (bool shouldFollow) noexcept { followJack.store (shouldFollow); }
    bool isFollowingJack() const noexcept { return followJack.load(); }

    // Any thread: as of the last block rendered.
    Display getDisplay() const noexcept;
    // Any thread: blocks rendered since the device started (tests, status).
    std::int64_t getBlocksRendered() const noexcept { return blocksRendered.load(); }

    // Message thread, before the first block: what audioDeviceAboutToStart
    // does with the device's numbers and its MIDI output (tests drive the
    // runner without a device).
    void prepare (double sampleRate, int blockSize, bool deviceIsJack, MidiOutputSender::Send sendMidi);

    // The device's calls.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

    // The largest MIDI buffer a block needs, reserved before playing.
    static constexpr int midiBufferBytes = 64 * 1024;

private:
    void publish (const TransportSnapshot& block, bool following) noexcept;

    juce::AudioProcessor& processor;
    AppTransport& transport;
    JackTransportFollower& follower;
    juce::AudioDeviceManager& devices;
    RenderedMidiListener* const listener;

    TransportPlayHead playHead;
    MidiOutputSender sender;
    juce::MidiBuffer midi;
    std::atomic<bool> followJack { false };

    // Set before the device's first block.
    double sampleRate = 0.0;
    bool jackDevice = false;
    std::int64_t deviceSamples = 0;

    // For the display: the position packed into one word, so it never tears.
    std::atomic<std::uint64_t> shownPosition { 0 };
    std::atomic<double> shownBpm { 0.0 };
    std::atomic<int> shownFlags { 0 };
    std::atomic<std::int64_t> blocksRendered { 0 };
};
