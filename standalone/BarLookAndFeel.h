#pragma once

#include "BarTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The transport bar's look: the page's theme colours and its typeface, Inter
// (medium, and semibold for bold text), embedded from the same npm package as
// the page's. Also colours the bar's menu, tooltips and text entry.
class BarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BarLookAndFeel();

    // Message thread.
    void setTheme (const BarTheme& theme);
    const BarTheme& getTheme() const noexcept { return theme; }

    // Inter at a height, semibold or medium; the default sans-serif face
    // where the embedded font cannot be read.
    static juce::Font font (float height, bool semiBold = false);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& f) override;
    juce::Font getPopupMenuFont() override { return font (14.0f); }
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    // Square: a tooltip is a window of its own, whose corners nothing shows through.
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The page's compact size: 6 and 2 pixels scaled by 0.85.
    static constexpr float cornerRadius = 5.0f;
    static constexpr float borderWidth = 1.5f;

    // A value field of the bar as the page draws its sliders: filled up to
    // proportion, the label on the left and the value on the right (no text
    // while an editor covers it), dimmed when disabled. In the field's theme,
    // or the dark one where it has none of this look.
    static void drawValueField (juce::Graphics& g, const juce::Component& field, double proportion, bool focused,
                                const juce::String& label, const juce::String& valueText);

private:
    BarTheme theme;
};
