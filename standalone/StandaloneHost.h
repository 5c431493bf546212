#pragma once

#include "AppTransport.h"
#include "JackTransportFollower.h"
#include "ProcessorRunner.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

// What a host does for the processor when the app runs on its own: opens the
// audio device (JACK's when a JACK server runs and nothing else was chosen),
// runs the processor on it with the app's transport or the JACK transport,
// sends its MIDI to the MIDI output chosen in the settings, and keeps the
// processor's state, the device set-up (with the MIDI output), the tempo and
// the sync choice in the standalone's properties file between runs. Tells
// its listeners, on the message thread, when the device or the sync changes.
class StandaloneHost : public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    // Keys in the standalone's properties file; the first three are the
    // framework's standalone wrapper's, so earlier settings still apply.
    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* processorStateKey = "filterState";
    static constexpr const char* lastStateFileKey = "lastStateFile";
    static constexpr const char* tempoKey = "tempo";
    static constexpr const char* syncKey = "syncToJackTransport";
    // The MIDI output last chosen, also while it is not plugged in (the device
    // manager's set-up forgets an output it cannot open).
    static constexpr const char* midiOutputNameKey = "midiOutputName";
    static constexpr const char* midiOutputIdKey = "midiOutputIdentifier";

    // The processor makes no sound; two silent outputs keep the device, and
    // with it the clock, running.
    static constexpr int numOutputChannels = 2;
    // A saved state is a few dozen kilobytes; a file this large is none.
    static constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024;

    static constexpr const char* syncUnavailableReason = "Needs the JACK audio device (choose it in the settings)";
    static constexpr const char* jackUnreachableReason = "The JACK server does not answer";

    // Message thread: restores the processor's state and the transport's
    // settings, then opens the audio device. listener hears every rendered
    // block (tests).
    StandaloneHost (std::unique_ptr<juce::AudioProcessor> processor, juce::PropertySet& settings,
                    RenderedMidiListener* listener = nullptr);
    // Message thread: stops the device and saves the settings.
    ~StandaloneHost() override;

    // Message thread.
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    const ProcessorRunner& getRunner() const noexcept { return runner; }

    // Message thread: start or stop; the JACK transport, for every JACK
    // client, while following it.
    void setPlaying (bool shouldPlay);
    void togglePlaying();
    // Message thread: the JACK transport rolls as of the last block while
    // following it; else the app's own transport is asked to play.
    bool isPlaying() const;

    // Message thread: the app's own tempo, remembered.
    void setTempo (double bpm);
    double getTempo() const noexcept { return transport.getTempo(); }

    // Message thread: the user's choice to follow the JACK transport, remembered.
    void setSyncToJack (bool shouldSync);
    bool isSyncToJackChosen() const noexcept { return runner.isFollowingJack(); }
    // Message thread: empty when following the JACK transport is possible now,
    // else why not.
    juce::String whySyncIsUnavailable() const;
    // Message thread: the JACK transport is chosen and can be followed.
    bool followsJackNow() const;

    // Message thread.
    bool hasRunningDevice() const;
    // Message thread: the MIDI output the notes go to, or empty.
    juce::String getMidiOutputName() const;
    // Message thread: the MIDI output chosen last, also when it is missing now.
    juce::String getChosenMidiOutputName() const { return settings.getValue (midiOutputNameKey); }

    // Message thread: the device and MIDI output settings, in a window of their
    // own; the content alone for tests.
    void showAudioSettings();
    std::unique_ptr<juce::Component> createAudioSettingsContent();

    // Message thread: the processor's state to and from a file the user picks.
    void askToSaveState();
    void askToLoadState();

    // Message thread: the processor's state, the device set-up, the tempo and
    // the sync choice into the properties.
    void saveSettings();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void restoreSettings();
    void openAudioDevice();
    void reopenChosenMidiOutput();
    void deviceChanged();
    bool deviceIsJack() const;
    juce::File lastStateFile() const;

    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    AppTransport transport;
    JackTransportFollower follower;
    ProcessorRunner runner;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String lastMidiOutputId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHost)
};
