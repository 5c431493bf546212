#pragma once

#include "AppTransport.h"
#include "CycleMidiOutput.h"
#include "DrumKit.h"
#include "JackTransportFollower.h"
#include "MidiOutputSender.h"
#include "RenderedMidiListener.h"
#include "SoundRoute.h"
#include "TransportPlayHead.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The audio device's callback in the standalone app: for every block the
// device delivers it takes the transport's position (the app's own, or the
// JACK transport's when following it), hands it to the processor through
// the play head, renders the block and advances the app's transport by the
// block's samples. The block's notes go where the sound route says: to the
// drum kit, which plays them into the device's outputs (silent otherwise),
// and to the MIDI outputs: the JACK MIDI port in the same cycle, and the
// queue of the chosen ALSA output. Note-offs go everywhere, so a route
// changed while notes sound leaves none hanging. Takes no lock, allocates
// nothing and makes no system call while rendering.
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
    // The kit may be null: the notes then go only to the MIDI outputs.
    ProcessorRunner (juce::AudioProcessor& processor, AppTransport& transport, JackTransportFollower& follower,
                     juce::AudioDeviceManager& devices, DrumKit* kit = nullptr, RenderedMidiListener* listener = nullptr);
    ~ProcessorRunner() override;

    // Any thread: follow the JACK transport instead of the app's own while the
    // device is JACK's and the follower is connected.
    void setFollowingJack (bool shouldFollow) noexcept { followJack.store (shouldFollow); }
    bool isFollowingJack() const noexcept { return followJack.load(); }

    // Any thread: where the notes go from the next block on.
    void setSoundRoute (SoundRoute route) noexcept { soundRoute.store (route); }
    SoundRoute getSoundRoute() const noexcept { return soundRoute.load(); }

    // Any thread: as of the last block rendered.
    Display getDisplay() const noexcept;
    // Any thread: blocks rendered since the device started (tests, status).
    std::int64_t getBlocksRendered() const noexcept { return blocksRendered.load(); }

    // Message thread, before the first block: what audioDeviceAboutToStart
    // does with the device's numbers, its MIDI output and the device's own
    // MIDI port, if any (tests drive the runner without a device).
    void prepare (double sampleRate, int blockSize, bool deviceIsJack, MidiOutputSender::Send sendMidi,
                  CycleMidiOutput* cycleMidi = nullptr);

    // The device's calls.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

    // The largest MIDI buffer a block needs, reserved before playing.
    static constexpr int midiBufferBytes = 64 * 1024;

private:
    void route (float* const* outputs, int numOutputs, int numSamples) noexcept;
    void publish (const TransportSnapshot& block, bool following) noexcept;

    juce::AudioProcessor& processor;
    AppTransport& transport;
    JackTransportFollower& follower;
    juce::AudioDeviceManager& devices;
    DrumKit* const kit;
    RenderedMidiListener* const listener;

    TransportPlayHead playHead;
    MidiOutputSender sender;
    juce::MidiBuffer midi, noteOffs;
    std::atomic<bool> followJack { false };
    std::atomic<SoundRoute> soundRoute { SoundRoute::kit };

    // Set before the device's first block.
    double sampleRate = 0.0;
    bool jackDevice = false;
    CycleMidiOutput* cycleOutput = nullptr;
    std::int64_t deviceSamples = 0;

    // For the display: the position packed into one word, so it never tears.
    std::atomic<std::uint64_t> shownPosition { 0 };
    std::atomic<double> shownBpm { 0.0 };
    std::atomic<int> shownFlags { 0 };
    std::atomic<std::int64_t> blocksRendered { 0 };
};
