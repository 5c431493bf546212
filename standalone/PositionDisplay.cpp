/*
 * Draws the transport position inside a rounded box as bold digits in fixed cells, separated by
 * dimmer dots. It also keeps the component's description set to the same bar.beat.step text.
 * setPosition stores the value and repaints; paint draws only from that stored value.
 */
#include "PositionDisplay.h"

PositionDisplay::PositionDisplay()
{
    // Neither this component nor any child takes clicks, so they go to the parent.
    setInterceptsMouseClicks (false, false);
    setTitle ("Position");
}

void PositionDisplay::setPosition (const BarBeatStep& position)
{
    // An equal position causes no repaint and no description change.
    if (position == shown)
        return;
    shown = position;
    setDescription (juce::String (shown.bar) + "." + juce::String (shown.beat) + "." + juce::String (shown.step));
    repaint();
}

void PositionDisplay::paint (juce::Graphics& g)
{
    const auto* look = dynamic_cast<BarLookAndFeel*> (&getLookAndFeel());
    // Any other look-and-feel falls back to the dark theme.
    const auto theme = look != nullptr ? look->getTheme() : BarTheme::forDarkMode (true);
    // The inset is half the border width because the stroke is centred on the edge; without it,
    // half the stroke would fall outside the bounds.
    auto area = getLocalBounds().toFloat().reduced (BarLookAndFeel::borderWidth * 0.5f);

    g.setColour (theme.control);
    g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    g.setColour (theme.border);
    g.drawRoundedRectangle (area, BarLookAndFeel::cornerRadius, BarLookAndFeel::borderWidth);

    const auto digits = BarLookAndFeel::font (17.0f, true);
    const auto dots = BarLookAndFeel::font (17.0f);
    const auto digitWidth = digits.getStringWidthFloat ("0");
    const auto dotWidth = dots.getStringWidthFloat (".") + 4.0f;

    // Bars up to 9999 keep their cell; beyond, the cell grows with them.
    const auto barText = juce::String (shown.bar);
    // Bar 7 still takes three digit widths and bar 12345 takes five, so short bar numbers leave
    // the dots where they were.
    const auto barWidth = digitWidth * static_cast<float> (juce::jmax (3, barText.length()));
    const auto beatWidth = digitWidth * static_cast<float> (juce::jmax (1, juce::String (shown.beat).length()));
    const auto stepWidth = digitWidth * static_cast<float> (juce::jmax (1, juce::String (shown.step).length()));
    const auto total = barWidth + beatWidth + stepWidth + 2.0f * dotWidth;

    // When total exceeds the box, the line is clamped to the box width and removeFromLeft gives
    // the last cells less than they asked for.
    auto line = area.withSizeKeepingCentre (juce::jmin (total, area.getWidth()), area.getHeight());
    // The cells are cut from the left in the order of the drawText calls below, so those calls
    // must stay in reading order.
    auto cell = [&] (float width) { return line.removeFromLeft (width).toNearestInt(); };

    g.setColour (theme.text);
    g.setFont (digits);
    // Right-justified so a short bar number sits against its dot.
    g.drawText (barText, cell (barWidth), juce::Justification::centredRight, false);
    g.setColour (theme.textSecondary);
    g.setFont (dots);
    g.drawText (".", cell (dotWidth), juce::Justification::centred, false);
    g.setColour (theme.text);
    g.setFont (digits);
    g.drawText (juce::String (shown.beat), cell (beatWidth), juce::Justification::centred, false);
    g.setColour (theme.textSecondary);
    g.setFont (dots);
    g.drawText (".", cell (dotWidth), juce::Justification::centred, false);
    g.setColour (theme.text);
    g.setFont (digits);
    g.drawText (juce::String (shown.step), cell (stepWidth), juce::Justification::centred, false);
}
