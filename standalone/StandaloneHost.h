#pragma once

#include "AppTransport.h"
#include "AudioDeviceKeeper.h"
#include "DrumKit.h"
#include "JackAudioDevice.h"
#include "JackConnectionMemory.h"
#include "JackTransportFollower.h"
#include "ProcessorRunner.h"
#include "StateFiles.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

// What a host does for the processor when the app runs on its own: opens the
// audio device (the app's JACK device when a JACK server runs and nothing
// else was chosen), runs the processor on it with the app's transport or the
// JACK transport, plays its notes on the built-in drum kit and sends them to
// the JACK MIDI port and the MIDI output chosen in the settings, as the sound
// route says, and keeps the processor's state, the device set-up (with the
// MIDI output), the tempo, the sync choice, the sound route, the kit's
// volume and the JACK ports' connections in the standalone's properties file
// between runs. Tells its listeners, on the message thread, when the device,
// the sync or the route changes.
class StandaloneHost : public juce::ChangeBroadcaster, private juce::ChangeListener, private juce::Timer
{
public:
    // Keys in the standalone's properties file; the first two are the
    // framework's standalone wrapper's, so earlier settings still apply.
    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* processorStateKey = "filterState";
    static constexpr const char* tempoKey = "tempo";
    static constexpr const char* syncKey = "syncToJackTransport";
    // The MIDI output last chosen, also while it is not plugged in (the device
    // manager's set-up forgets an output it cannot open).
    static constexpr const char* midiOutputNameKey = "midiOutputName";
    static constexpr const char* midiOutputIdKey = "midiOutputIdentifier";
    static constexpr const char* soundRouteKey = "soundRoute";
    static constexpr const char* kitVolumeKey = "kitVolume";
    static constexpr const char* jackConnectionsKey = "jackConnections";

    // The drum kit's stereo output; silent while the notes go only to MIDI.
    static constexpr int numOutputChannels = 2;
    // The kit's volume in decibels; the lowest is silence.
    static constexpr double minKitVolumeDb = -48.0;
    static constexpr double maxKitVolumeDb = 6.0;

    static constexpr const char* syncUnavailableReason = "Needs the JACK audio device (choose it in the settings)";
    static constexpr const char* jackUnreachableReason = "The JACK server does not answer";

    // Message thread: restores the processor's state and the transport's
    // settings, opens the audio device and starts loading the drum kit from
    // the first of soundFonts that is there. listener hears every rendered
    // block (tests).
    StandaloneHost (std::unique_ptr<juce::AudioProcessor> processor, juce::PropertySet& settings,
                    RenderedMidiListener* listener = nullptr, juce::StringArray soundFonts = DrumKit::installedSoundFonts());
    // Message thread: stops the device and saves the settings.
    ~StandaloneHost() override;

    // Message thread.
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    const ProcessorRunner& getRunner() const noexcept { return runner; }

    // Message thread: start or stop; the JACK transport, for every JACK
    // client, while following it. Nothing starts without an audio device.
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

    // Message thread: whether an audio device runs, and if not, whether the
    // wanted one is awaited (never there yet, or stopped under the app) or
    // none is wanted. A wanted device is opened as soon as it is there.
    bool hasRunningDevice() const;
    AudioDeviceKeeper::State getAudioState() const { return keeper.getState(); }
    // Message thread: the type of the device awaited or running ("JACK").
    juce::String getWantedDeviceType() const { return keeper.getWantedType(); }
    // Message thread: looks for the wanted device now; true when one runs.
    bool retryAudioDevice() { return keeper.retry(); }
    // Message thread: called when the audio state changes (a device stopped
    // or came back), after the change.
    std::function<void()> onAudioStateChanged;
    // Message thread: the MIDI output the notes go to, or empty.
    juce::String getMidiOutputName() const;
    // Message thread: the MIDI output chosen last, also when it is missing now.
    juce::String getChosenMidiOutputName() const { return settings.getValue (midiOutputNameKey); }

    // Message thread: where the notes go, remembered. Until one is chosen the
    // kit plays, unless a MIDI output was chosen before.
    void setSoundRoute (SoundRoute route);
    SoundRoute getSoundRoute() const noexcept { return runner.getSoundRoute(); }

    // Message thread: the kit's volume in decibels, remembered.
    void setKitVolumeDb (double decibels);
    double getKitVolumeDb() const noexcept { return kitVolumeDb; }

    // Any thread.
    const DrumKit& getKit() const noexcept { return kit; }
    DrumKit& getKit() noexcept { return kit; }

    // Message thread: the app's JACK MIDI port ("Orvo Vuded:midi_out") while on
    // the JACK device, else empty; and the ports it is connected to.
    juce::String getJackMidiPortName() const;
    juce::StringArray getJackMidiConnections() const;

    // Message thread: the device and MIDI output settings, for a window, at a
    // size of their own that stays.
    std::unique_ptr<juce::Component> createAudioSettingsContent();

    // Message thread: the processor's state to and from a file the user picks.
    void askToSaveState() { stateFiles.askToSave(); }
    void askToLoadState() { stateFiles.askToLoad(); }
    StateFiles& getStateFiles() noexcept { return stateFiles; }

    // Message thread: the processor's state, the device set-up, the tempo and
    // the sync choice into the properties.
    void saveSettings();

    // Message thread: one line on where the app plays, for a terminal.
    juce::String describeAudio() const;
    // Message thread: one line on the kit once it is loaded or known missing
    // (empty while loading).
    juce::String describeKit() const;
    // Message thread: called once the kit is loaded or known missing.
    std::function<void()> onKitKnown;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void restoreSettings();
    void openAudioDevice();
    void reportAudioState();
    void reopenChosenMidiOutput();
    void deviceChanged();
    bool deviceIsJack() const;
    JackAudioDevice* jackDevice() const;
    void jackGraphChanged();
    void applyKitVolume();

    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    AppDeviceManager deviceManager;
    AudioDeviceKeeper keeper { deviceManager, numOutputChannels };
    AudioDeviceKeeper::State reportedState = AudioDeviceKeeper::State::none;
    AppTransport transport;
    JackTransportFollower follower;
    DrumKit kit;
    ProcessorRunner runner;
    double kitVolumeDb = 0.0;
    // Remembered connections of the JACK ports; none kept yet when empty.
    std::optional<JackConnectionMemory::Connections> jackConnections;
    // Remembered destinations that were not on the server when last looked at.
    juce::StringArray awayPorts;
    StateFiles stateFiles;
    juce::String lastMidiOutputId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHost)
};
