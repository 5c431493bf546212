/*
 * Lays out the transport controls in one row and keeps them in step with the StandaloneHost. The
 * constructor wires each control's callback to a host setter. refresh reads the host back into
 * every control; it runs on each change message from the host and refreshHz times a second. Play
 * without a running device shows a notice instead of starting, and the sound drop-down then
 * retries the device instead of opening. Both pop-up menus run asynchronously and reach the bar
 * through a SafePointer, so a result that arrives after the bar is gone is ignored.
 */
#include "TransportBar.h"

namespace
{
    constexpr int margin = 8;
    constexpr int controlHeight = 28;
    constexpr int menuWidth = 28;

    // Widths of the controls; a window narrower than the wide set gets the compact one.
    struct Widths
    {
        int gap, play, position, tempo, sync, sound, volume;
        // The total counts the menu button and six gaps between the seven controls: the wide set
        // comes to 778 pixels and the compact set to 578.
        int total() const noexcept { return play + position + tempo + sync + sound + volume + menuWidth + 6 * gap; }
    };
    constexpr Widths wide { 8, 44, 104, 148, 184, 118, 104 };
    constexpr Widths compact { 6, 40, 88, 112, 90, 100, 84 };
    constexpr const char* compactSyncText = "JACK sync";

    juce::String fileName (const juce::String& path)
    {
        return juce::File (path).getFileName();
    }
}

TransportBar::TransportBar (StandaloneHost& hostToControl) : host (hostToControl)
{
    // Children inherit this look, so the theme set on it reaches all of them; the destructor
    // clears it before the look member is destroyed.
    setLookAndFeel (&look);
    setOpaque (true);

    playButton.setTooltip ("Play or stop (space bar)");
    playButton.onClick = [this] { togglePlayback(); };

    // User changes go straight to the host; setValue here only shows the host's tempo and does not
    // call onChange back.
    tempo.onChange = [this] (double bpm) { host.setTempo (bpm); };
    tempo.setValue (host.getTempo());

    syncButton.onClick = [this] { host.setSyncToJack (! host.isSyncToJackChosen()); };
    sound.setTriggeredOnMouseDown (true);
    sound.onClick = [this] { showSoundMenu(); };
    volume.onChange = [this] (double decibels) { host.setKitVolumeDb (decibels); };
    volume.setValue (host.getKitVolumeDb());
    menuButton.setTooltip ("Settings and saved states");
    menuButton.setTriggeredOnMouseDown (true);
    menuButton.onClick = [this] { showMenu(); };

    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &position, &tempo, &syncButton, &sound, &volume, &menuButton })
        addAndMakeVisible (c);

    // The first refresh fills the controls before the first timer tick or change message arrives.
    host.addChangeListener (this);
    refresh();
    startTimerHz (refreshHz);
}

TransportBar::~TransportBar()
{
    host.removeChangeListener (this);
    // An open settings window is deleted together with the bar.
    if (settingsWindow != nullptr)
        delete settingsWindow.getComponent();
    setLookAndFeel (nullptr);
}

void TransportBar::togglePlayback()
{
    // Stopping always goes through; only starting needs a running device, and without one playback
    // stays as it is.
    if (! host.hasRunningDevice() && ! host.isPlaying())
    {
        showNotice (noDeviceNotice (host.getAudioState(), host.getWantedDeviceType() == JackAudioDevice::typeName));
        refresh();
        return;
    }
    host.togglePlaying();
    refresh();
}

juce::String TransportBar::noDeviceButtonText (AudioDeviceKeeper::State state, bool jack)
{
    // Stopped gets a text naming the kind of device. Waiting gets its own text only for JACK;
    // waiting for another device, and every other state, reads "No audio device".
    if (state == AudioDeviceKeeper::State::stopped)
        return jack ? jackStoppedText : deviceStoppedText;
    if (state == AudioDeviceKeeper::State::waiting && jack)
        return noJackText;
    return noDeviceText;
}

juce::String TransportBar::noDeviceTooltip (AudioDeviceKeeper::State state, bool jack)
{
    const juce::String tryNow = "Click to try now, or to choose another device.";
    switch (state)
    {
        case AudioDeviceKeeper::State::stopped:
            return jack ? "The JACK server stopped.\nThe app connects again as soon as a server runs.\n" + tryNow
                        : "The audio device stopped.\nThe app opens it again as soon as it is back.\n" + tryNow;
        case AudioDeviceKeeper::State::waiting:
            return jack ? "JACK is the chosen audio device, but no JACK server runs.\nThe app connects as soon as one starts.\n" + tryNow
                        : "The chosen audio device is not there.\nThe app opens it as soon as it is.\n" + tryNow;
        // Running and none fall through to the plain text below.
        case AudioDeviceKeeper::State::running:
        case AudioDeviceKeeper::State::none: break;
    }
    return "No audio device: click to choose one in the Audio/MIDI settings";
}

juce::String TransportBar::noDeviceNotice (AudioDeviceKeeper::State state, bool jack)
{
    // For JACK in any state but none, the notice asks only for a server. Otherwise it points to
    // the settings and quotes the drop-down's current text, such as "No audio device".
    if (jack && state != AudioDeviceKeeper::State::none)
        return "Nothing plays until a JACK server runs: the app connects as soon as one does. "
               "To play on another device, choose it in Audio/MIDI Settings (the menu at the right).";
    return "Nothing plays without an audio device. Choose one in Audio/MIDI Settings "
           "(the menu at the right, or a click on \""
         + noDeviceButtonText (state, jack) + "\").";
}

void TransportBar::showNotice (const juce::String& text)
{
    notice.show (playButton, text, noticeMs);
}

void TransportBar::setTheme (const BarTheme& theme)
{
    look.setTheme (theme);
    // sendLookAndFeelChange makes the children pick up the new colours.
    sendLookAndFeelChange();
    repaint();
}

void TransportBar::refresh()
{
    const auto display = host.getRunner().getDisplay();
    const auto following = host.followsJackNow();

    playButton.setToggleState (host.isPlaying(), juce::dontSendNotification);
    playButton.setButtonText (playButton.getToggleState() ? "Stop" : "Play");

    const auto running = host.hasRunningDevice();
    // Without a running device the position shows the default BarBeatStep.
    position.setPosition (running ? display.position : BarBeatStep {});

    // A timebase master sets the tempo for every JACK client.
    const auto masterTempo = following && display.followingJack && display.tempoFromJack;
    // Disabling the field also closes any open text entry without applying it; the field then
    // shows the JACK tempo instead of the host's own.
    tempo.setEnabled (! masterTempo);
    tempo.setValue (masterTempo ? display.bpm : host.getTempo());
    tempo.setTooltip (masterTempo ? "The JACK timebase master sets the tempo" : juce::String());

    const auto whyNot = host.whySyncIsUnavailable();
    // An empty reason means sync can be chosen; otherwise the button is disabled and the tooltip
    // gives the reason.
    syncButton.setEnabled (whyNot.isEmpty());
    syncButton.setToggleState (following, juce::dontSendNotification);
    syncButton.setTooltip (whyNot.isNotEmpty() ? syncText + juce::String (": ") + whyNot
                                               : syncText + juce::String (": play, position and tempo from JACK"));

    const auto kitState = host.getKit().getState();
    const auto kitMissing = kitState == DrumKit::State::missing || kitState == DrumKit::State::failed;
    const auto jack = host.getWantedDeviceType() == JackAudioDevice::typeName;
    // Precedence: no running device first, then a missing kit only when the route plays the kit,
    // else the route's name.
    sound.setButtonText (! running                                                 ? noDeviceButtonText (host.getAudioState(), jack)
                         : kitMissing && SoundRoutes::toKit (host.getSoundRoute()) ? noKitText
                                                                                   : routeText (host.getSoundRoute()));
    // The notice goes away as soon as a device runs, because play then works.
    if (running && notice.isVisible())
        notice.dismiss();
    // The button is highlighted in the same two problem cases that change its text.
    sound.setAttention (! running || (kitMissing && SoundRoutes::toKit (host.getSoundRoute())));
    sound.setTooltip (soundTooltip());

    // A loading kit counts as present, so the volume stays enabled while it loads.
    const auto kitHeard = ! kitMissing && SoundRoutes::toKit (host.getSoundRoute());
    volume.setEnabled (kitHeard);
    volume.setValue (host.getKitVolumeDb());
    volume.setTooltip (kitHeard ? "Drum kit volume: drag or scroll, double-click for 0 dB" : "Drum kit volume: the kit does not play now");
}

juce::String TransportBar::routeText (SoundRoute route)
{
    // Any route other than kit or midi reads "Kit + MIDI".
    return route == SoundRoute::kit ? "Drum kit" : route == SoundRoute::midi ? "MIDI out"
                                                                             : "Kit + MIDI";
}

juce::String TransportBar::soundTooltip() const
{
    if (! host.hasRunningDevice())
        return noDeviceTooltip (host.getAudioState(), host.getWantedDeviceType() == JackAudioDevice::typeName);

    juce::StringArray lines;
    const auto& kit = host.getKit();
    // The tooltip lists the kit's state first, then the JACK port with all of its connections when
    // there is a port, then the ALSA output.
    switch (kit.getState())
    {
        case DrumKit::State::loading: lines.add ("Drum kit: loading"); break;
        case DrumKit::State::ready: lines.add ("Drum kit: " + fileName (kit.getSoundFont())); break;
        case DrumKit::State::missing:
            lines.add ("No drum kit installed (" + juce::String (DrumKit::soundFontPackage) + "): the notes go to MIDI");
            break;
        case DrumKit::State::failed: lines.add ("The drum kit cannot be read: the notes go to MIDI"); break;
    }

    const auto port = host.getJackMidiPortName();
    if (port.isNotEmpty())
    {
        const auto connections = host.getJackMidiConnections();
        lines.add ("JACK MIDI: " + port + (connections.isEmpty() ? " (not connected)" : " to " + connections.joinIntoString (", ")));
    }
    const auto alsa = host.getMidiOutputName();
    lines.add (alsa.isEmpty() ? "No ALSA MIDI output" : "ALSA MIDI: " + alsa);
    return lines.joinIntoString ("\n");
}

juce::PopupMenu TransportBar::createSoundMenu()
{
    const auto route = host.getSoundRoute();
    const auto kitState = host.getKit().getState();
    const auto kitMissing = kitState == DrumKit::State::missing || kitState == DrumKit::State::failed;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Play the notes on");
    // A missing kit greys out the two items that use it and marks them; the MIDI item stays
    // enabled.
    const auto kitSuffix = kitMissing ? juce::String (" (not installed)") : juce::String();
    menu.addItem (kitItem, "The built-in drum kit" + kitSuffix, ! kitMissing, route == SoundRoute::kit);
    menu.addItem (midiItem, "The MIDI outputs", true, route == SoundRoute::midi);
    menu.addItem (bothItem, "Both" + kitSuffix, ! kitMissing, route == SoundRoute::both);
    menu.addSeparator();

    const auto port = host.getJackMidiPortName();
    if (port.isNotEmpty())
    {
        const auto connections = host.getJackMidiConnections();
        // The information items have negative ids and are disabled, so they cannot be chosen;
        // unlike the tooltip, they list only the first JACK connection.
        menu.addItem (-1, "JACK MIDI: " + port + (connections.isEmpty() ? " (not connected)" : " to " + connections[0]), false);
    }
    const auto alsa = host.getMidiOutputName();
    menu.addItem (-2, alsa.isEmpty() ? "ALSA MIDI: none chosen" : "ALSA MIDI: " + alsa, false);
    menu.addItem (settingsItem, "Audio/MIDI Settings...");
    return menu;
}

void TransportBar::soundMenuChosen (int item)
{
    if (item == kitItem)
        host.setSoundRoute (SoundRoute::kit);
    else if (item == midiItem)
        host.setSoundRoute (SoundRoute::midi);
    else if (item == bothItem)
        host.setSoundRoute (SoundRoute::both);
    else if (item == settingsItem)
        showAudioSettings();
    // refresh runs after any result, including an item that matches nothing.
    refresh();
}

void TransportBar::showSoundMenu()
{
    // Without a device the one click looks for it again, and where it is
    // still not there, offers the settings to choose another.
    if (! host.hasRunningDevice())
    {
        // Either way, the refresh below shows the outcome.
        if (! host.retryAudioDevice())
            showAudioSettings();
        refresh();
        return;
    }
    createSoundMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sound),
                                     [safe = juce::Component::SafePointer<TransportBar> (this)] (int result) {
                                         // A result of 0 is the menu dismissed without a choice.
                                         if (safe != nullptr && result != 0)
                                             safe->soundMenuChosen (result);
                                     });
}

void TransportBar::paint (juce::Graphics& g)
{
    const auto& theme = look.getTheme();
    g.fillAll (theme.background);
    g.setColour (theme.border);
    // A one-pixel line along the bottom edge separates the bar from the window below.
    g.fillRect (getLocalBounds().removeFromBottom (1));
}

void TransportBar::resized()
{
    // The row is the width less 8 pixels at each side, 28 pixels high and centred vertically.
    auto row = getLocalBounds().withSizeKeepingCentre (getWidth() - 2 * margin, controlHeight);

    // A narrow window gets smaller controls and no MIDI output name.
    const auto isWide = row.getWidth() >= wide.total();
    // An 800-pixel bar leaves a 784-pixel row, at least the wide 778, so it gets the wide set; at
    // 780 the row is 764, so it gets the compact set and the short sync text.
    const auto& widths = isWide ? wide : compact;
    syncButton.setButtonText (isWide ? syncText : compactSyncText);

    // Play, position, tempo and sync fill from the left; menu, volume and sound fill from the
    // right.
    playButton.setBounds (row.removeFromLeft (widths.play));
    row.removeFromLeft (widths.gap);
    position.setBounds (row.removeFromLeft (widths.position));
    row.removeFromLeft (widths.gap);
    tempo.setBounds (row.removeFromLeft (widths.tempo));
    row.removeFromLeft (widths.gap);
    syncButton.setBounds (row.removeFromLeft (widths.sync));

    menuButton.setBounds (row.removeFromRight (menuWidth));
    row.removeFromRight (widths.gap);
    volume.setBounds (row.removeFromRight (widths.volume));
    row.removeFromRight (widths.gap);
    // Sound takes what is left after one more gap, at most its set width and never below zero. At
    // 600 pixels in the compact set, the row is 584, the left uses 348 and the right 124, which
    // leaves 112, so sound gets min(100, 106) = 100. At 560 it gets 66.
    sound.setBounds (row.removeFromRight (juce::jmax (0, juce::jmin (widths.sound, row.getWidth() - widths.gap))));
}

void TransportBar::showMenu()
{
    // The ids start at 1 because a result of 0 means the menu was dismissed.
    enum Item
    {
        audioSettings = 1,
        saveState,
        loadState
    };

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addItem (audioSettings, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (saveState, "Save current state...");
    menu.addItem (loadState, "Load a saved state...");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safe = juce::Component::SafePointer<TransportBar> (this)] (int result) {
                            if (safe == nullptr)
                                return;
                            if (result == audioSettings)
                                safe->showAudioSettings();
                            else if (result == saveState)
                                safe->host.askToSaveState();
                            else if (result == loadState)
                                safe->host.askToLoadState();
                        });
}

void TransportBar::showAudioSettings()
{
    // There is never more than one settings window; an open one is raised instead.
    if (auto* open = settingsWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    // The app's look, themed as the page is, reaches every component inside.
    juce::DialogWindow::LaunchOptions options;
    // The window owns the content; settingsWindow only watches the window and reads null once the
    // window is deleted.
    options.content.setOwned (host.createAudioSettingsContent().release());
    options.dialogTitle = settingsTitle;
    options.dialogBackgroundColour = look.getTheme().background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Centred over the app's top-level window.
    options.componentToCentreAround = getTopLevelComponent();
    settingsWindow = options.launchAsync();
}
