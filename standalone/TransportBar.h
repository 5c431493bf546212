#pragma once

#include "BarButton.h"
#include "BarLookAndFeel.h"
#include "BarNotice.h"
#include "PositionDisplay.h"
#include "StandaloneHost.h"
#include "TempoField.h"
#include "VolumeField.h"

// The slim bar above the processor's window in the standalone app: play and
// stop, the position as bar.beat.step, the tempo, "Sync to JACK transport",
// where the notes go (the built-in drum kit, the MIDI outputs or both, a
// drop-down that also tells where the MIDI goes), the kit's volume, and a
// menu with the audio and MIDI settings and the state files. Message thread
// only.
class TransportBar : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    static constexpr int height = 44;
    static constexpr int refreshHz = 30;
    static constexpr const char* syncText = "Sync to JACK transport";
    static constexpr const char* noDeviceText = "No audio device";
    static constexpr const char* noKitText = "No drum kit";
    static constexpr const char* jackStoppedText = "JACK stopped";
    static constexpr const char* noJackText = "No JACK server";
    static constexpr const char* deviceStoppedText = "Device stopped";
    static constexpr const char* settingsTitle = "Audio/MIDI Settings";
    // How long the bar's notice stays up.
    static constexpr int noticeMs = 6000;

    explicit TransportBar (StandaloneHost& host);
    ~TransportBar() override;

    // Message thread: starts or stops, as the play button and the space bar
    // do. The editor side may call it for a space bar its page left unhandled.
    // Without an audio device nothing starts, and a notice says why.
    void togglePlayback();

    // Message thread: the audio and MIDI settings in a window of their own
    // (brought to the front when open already).
    void showAudioSettings();
    juce::DialogWindow* getSettingsWindow() const noexcept { return settingsWindow.getComponent(); }

    // Message thread: the notice (why play does nothing) while it is shown.
    juce::String getNotice() const { return notice.getMessage(); }

    // Message thread: the page's theme.
    void setTheme (const BarTheme& theme);

    // The controls, for tests and for the window's keyboard handling.
    juce::Button& getPlayButton() noexcept { return playButton; }
    juce::Button& getSyncButton() noexcept { return syncButton; }
    TempoField& getTempoField() noexcept { return tempo; }
    VolumeField& getVolumeField() noexcept { return volume; }
    BarButton& getSoundButton() noexcept { return sound; }
    const PositionDisplay& getPositionDisplay() const noexcept { return position; }
    juce::String getStatusText() const { return sound.getButtonText(); }

    // The sound drop-down's items, with their texts (tests, the menu).
    enum SoundItem
    {
        kitItem = 1,
        midiItem,
        bothItem,
        settingsItem
    };
    juce::PopupMenu createSoundMenu();
    void soundMenuChosen (int item);
    // What the drop-down shows for a route.
    static juce::String routeText (SoundRoute route);
    // What the drop-down and its tooltip say while no device runs, and the
    // notice for play then.
    static juce::String noDeviceButtonText (AudioDeviceKeeper::State state, bool jack);
    static juce::String noDeviceTooltip (AudioDeviceKeeper::State state, bool jack);
    static juce::String noDeviceNotice (AudioDeviceKeeper::State state, bool jack);

    // Message thread: the controls show the host's state now (the timer does
    // it refreshHz times a second).
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { refresh(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void showMenu();
    void showSoundMenu();
    void showNotice (const juce::String& text);
    juce::String soundTooltip() const;

    StandaloneHost& host;
    BarLookAndFeel look;
    BarButton playButton { BarButton::Kind::play, "Play" };
    PositionDisplay position;
    TempoField tempo;
    BarButton syncButton { BarButton::Kind::toggle, syncText };
    BarButton sound { BarButton::Kind::dropDown, "Drum kit" };
    VolumeField volume { StandaloneHost::minKitVolumeDb, StandaloneHost::maxKitVolumeDb };
    BarButton menuButton { BarButton::Kind::menu, "Menu" };
    BarNotice notice { look };
    juce::Component::SafePointer<juce::DialogWindow> settingsWindow;
};
