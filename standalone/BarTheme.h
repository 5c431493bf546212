#pragma once

#include <juce_graphics/juce_graphics.h>

// The page's two colour themes, for what the standalone draws around it: the
// same greys, text colours and accents, so the bar reads as part of the page.
struct BarTheme
{
    juce::Colour background, control, border, text, textSecondary;
    juce::Colour accent; // the page's blue: playing, tempo fill
    juce::Colour toggleOn, textOnToggle; // a switch that is on: orange, dark text
    juce::Colour toggleOff, textOnToggleOff; // off: the secondary text's grey, background text
    bool dark = true;

    static BarTheme forDarkMode (bool dark) noexcept;
};
