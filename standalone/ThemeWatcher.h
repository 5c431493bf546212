#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Follows the theme the page shows: the settings file's "theme" when it holds
// one ("dark" is dark, any other text light), else the desktop's dark mode.
// The page's theme switch writes the file from any instance at any time, so
// the file is looked at again every second. Message thread only.
class ThemeWatcher : private juce::Timer, private juce::DarkModeSettingListener
{
public:
    static constexpr int intervalMs = 1000;

    // settingsFolder: where the settings store lives (the user's application
    // data folder, or a test's).
    explicit ThemeWatcher (juce::File settingsFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    ~ThemeWatcher() override;

    bool isDark() const noexcept { return dark; }

    // Called on the message thread when the theme changes.
    std::function<void (bool dark)> onChange;

    // What the theme is now.
    static bool prefersDark (const juce::File& settingsFolder);

private:
    void timerCallback() override { update(); }
    void darkModeSettingChanged() override { update(); }
    void update();

    juce::File folder;
    bool dark;
};
