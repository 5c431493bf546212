/*
 * Holds the last theme seen and checks it again on every timer tick and every desktop dark-mode
 * change. update calls onChange only when the answer differs from the stored one. A theme stored
 * in the settings wins over the desktop setting.
 */
#include "ThemeWatcher.h"

#include "SettingsStore.h"

ThemeWatcher::ThemeWatcher (juce::File settingsFolder) : folder (std::move (settingsFolder)), dark (prefersDark (folder))
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    startTimer (intervalMs);
}

ThemeWatcher::~ThemeWatcher()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

bool ThemeWatcher::prefersDark (const juce::File& settingsFolder)
{
    juce::var theme;
    if (SettingsStore (settingsFolder).load ("theme", theme))
        return theme.toString() == "dark";
    return juce::Desktop::getInstance().isDarkModeActive();
}

void ThemeWatcher::update()
{
    const auto now = prefersDark (folder);
    if (now == dark)
        return;

    dark = now;
    if (onChange != nullptr)
        onChange (dark);
}
