#include "TransportBar.h"

namespace
{
    constexpr int margin = 8;
    constexpr int controlHeight = 28;
    constexpr int menuWidth = 28;
    constexpr int minMidiOutputWidth = 120;
    constexpr int maxMidiOutputWidth = 220;

    // Widths of the controls; a window narrower than the wide set gets the compact one.
    struct Widths
    {
        int gap, play, position, tempo, sync;
        int total() const noexcept { return play + position + tempo + sync + menuWidth + 4 * gap; }
    };
    constexpr Widths wide { 8, 44, 104, 148, 184 };
    constexpr Widths compact { 6, 40, 88, 112, 90 };
    constexpr const char* compactSyncText = "JACK sync";
}

TransportBar::TransportBar (StandaloneHost& hostToControl) : host (hostToControl)
{
    setLookAndFeel (&look);
    setOpaque (true);

    playButton.setTooltip ("Play or stop (space bar)");
    playButton.onClick = [this] { togglePlayback(); };

    tempo.onChange = [this] (double bpm) { host.setTempo (bpm); };
    tempo.setValue (host.getTempo());

    syncButton.onClick = [this] { host.setSyncToJack (! host.isSyncToJackChosen()); };
    midiOutput.setTooltip ("The MIDI output the notes go to: choose it in the settings");
    midiOutput.onClick = [this] { host.showAudioSettings(); };
    menuButton.setTooltip ("Settings and saved states");
    menuButton.setTriggeredOnMouseDown (true);
    menuButton.onClick = [this] { showMenu(); };

    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &position, &tempo, &syncButton, &midiOutput, &menuButton })
        addAndMakeVisible (c);

    host.addChangeListener (this);
    refresh();
    startTimerHz (refreshHz);
}

TransportBar::~TransportBar()
{
    host.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void TransportBar::togglePlayback()
{
    host.togglePlaying();
    refresh();
}

void TransportBar::setTheme (const BarTheme& theme)
{
    look.setTheme (theme);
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
    position.setPosition (running ? display.position : BarBeatStep {});

    // A timebase master sets the tempo for every JACK client.
    const auto masterTempo = following && display.followingJack && display.tempoFromJack;
    tempo.setEnabled (! masterTempo);
    tempo.setValue (masterTempo ? display.bpm : host.getTempo());
    tempo.setTooltip (masterTempo ? "The JACK timebase master sets the tempo" : juce::String());

    const auto whyNot = host.whySyncIsUnavailable();
    syncButton.setEnabled (whyNot.isEmpty());
    syncButton.setToggleState (following, juce::dontSendNotification);
    syncButton.setTooltip (whyNot.isNotEmpty() ? syncText + juce::String (": ") + whyNot
                                               : syncText + juce::String (": play, position and tempo from JACK"));

    const auto outputName = host.getMidiOutputName();
    midiOutput.setButtonText (! running ? noDeviceText : outputName.isEmpty() ? noMidiOutputText
                                                                              : "MIDI to " + outputName);
}

void TransportBar::paint (juce::Graphics& g)
{
    const auto& theme = look.getTheme();
    g.fillAll (theme.background);
    g.setColour (theme.border);
    g.fillRect (getLocalBounds().removeFromBottom (1));
}

void TransportBar::resized()
{
    auto row = getLocalBounds().withSizeKeepingCentre (getWidth() - 2 * margin, controlHeight);

    // A narrow window gets smaller controls and no MIDI output name.
    const auto isWide = row.getWidth() >= wide.total();
    const auto& widths = isWide ? wide : compact;
    syncButton.setButtonText (isWide ? syncText : compactSyncText);

    playButton.setBounds (row.removeFromLeft (widths.play));
    row.removeFromLeft (widths.gap);
    position.setBounds (row.removeFromLeft (widths.position));
    row.removeFromLeft (widths.gap);
    tempo.setBounds (row.removeFromLeft (widths.tempo));
    row.removeFromLeft (widths.gap);
    syncButton.setBounds (row.removeFromLeft (widths.sync));

    menuButton.setBounds (row.removeFromRight (menuWidth));
    row.removeFromRight (widths.gap);
    row.removeFromLeft (widths.gap);
    midiOutput.setVisible (row.getWidth() >= minMidiOutputWidth);
    midiOutput.setBounds (row.removeFromRight (juce::jmin (maxMidiOutputWidth, row.getWidth())));
}

void TransportBar::showMenu()
{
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
                                safe->host.showAudioSettings();
                            else if (result == saveState)
                                safe->host.askToSaveState();
                            else if (result == loadState)
                                safe->host.askToLoadState();
                        });
}
