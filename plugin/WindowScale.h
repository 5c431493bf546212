#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

// The window's scale: a user setting ("scale", in percent) that every instance
// shares, as the theme is. The page is laid out for the design's size at any
// scale; the window and the page's zoom follow it.
struct WindowScale
{
    static constexpr const char* settingName = "scale";
    static constexpr std::array<int, 4> choices { 75, 90, 100, 125 };
    static constexpr int standard = 100;

    // Any thread: a stored value as one of the choices (a number or its text,
    // as the page or a hand-edited file may hold it); anything else is the
    // standard scale, so a bad setting never leaves a window too small to use.
    static int fromSetting (const juce::var& stored) noexcept
    {
        juce::int64 percent = 0;
        if (stored.isInt() || stored.isInt64())
            percent = static_cast<juce::int64> (stored);
        else if (stored.isDouble())
        {
            const auto number = static_cast<double> (stored);
            percent = std::abs (number) < 1000.0 && number == std::floor (number) ? static_cast<juce::int64> (number) : 0;
        }
        else if (stored.isString())
        {
            const auto text = stored.toString().trim();
            percent = text.containsOnly ("0123456789") && text.length() <= 3 && ! text.startsWith ("0") ? text.getLargeIntValue() : 0;
        }

        return std::find (choices.begin(), choices.end(), percent) != choices.end() ? static_cast<int> (percent) : standard;
    }

    // Any thread: a length of the design at a scale, rounded up so that the
    // page never has less room than the design gives it.
    static int scaled (int length, int percent) noexcept
    {
        return static_cast<int> (std::ceil (static_cast<double> (length) * percent / 100.0 - 1.0e-9));
    }
};
