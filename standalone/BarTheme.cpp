/*
 * Builds either of the two themes: the accent and the on-switch colour are the same in both, while
 * the greys and text colours differ.
 */
#include "BarTheme.h"

BarTheme BarTheme::forDarkMode (bool dark) noexcept
{
    // The page's theme colours and accents (orvo.css).
    BarTheme theme;
    theme.dark = dark;
    theme.accent = juce::Colour (0xff3b82f6);
    theme.toggleOn = juce::Colour (0xfff59e0b);

    if (dark)
    {
        theme.background = juce::Colour (0xff282828);
        theme.control = juce::Colour (0xff373737);
        theme.border = juce::Colour (0xff484848);
        theme.text = juce::Colour (0xffe0e0e0);
        theme.textSecondary = juce::Colour (0xffb0b0b0);
        theme.textOnToggle = juce::Colour (0xff1a1a1a);
    }
    else
    {
        theme.background = juce::Colour (0xfff0f0f0);
        theme.control = juce::Colour (0xffd9d9d9);
        theme.border = juce::Colour (0xffb3b3b3);
        theme.text = juce::Colour (0xff333333);
        theme.textSecondary = juce::Colour (0xff666666);
        theme.textOnToggle = juce::Colour (0xff333333);
    }
    // Derived after the branch so that both themes get them: an off switch is filled in the
    // secondary text grey, with the background colour as its text.
    theme.toggleOff = theme.textSecondary;
    theme.textOnToggleOff = theme.background;
    return theme;
}
