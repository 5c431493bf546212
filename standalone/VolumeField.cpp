#include "VolumeField.h"

#include <cmath>

VolumeField::VolumeField (double minDb, double maxDb) : minimum (minDb), maximum (maxDb)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setTitle ("Drum kit volume");
    setHelpText ("Drag or scroll; double-click for 0 dB");
}

juce::String VolumeField::toText() const
{
    if (value <= minimum)
        return "Off";
    const auto rounded = std::round (value);
    return (rounded > 0.0 ? "+" : "") + juce::String (static_cast<int> (rounded)) + " dB";
}

void VolumeField::setValue (double decibels)
{
    const auto limited = juce::jlimit (minimum, maximum, decibels);
    if (limited == value)
        return;
    value = limited;
    setDescription (toText());
    repaint();
}

void VolumeField::change (double decibels)
{
    const auto rounded = std::round (juce::jlimit (minimum, maximum, decibels));
    if (rounded == value)
        return;
    setValue (rounded);
    if (onChange != nullptr)
        onChange (value);
}

void VolumeField::paint (juce::Graphics& g)
{
    const auto* look = dynamic_cast<BarLookAndFeel*> (&getLookAndFeel());
    const auto theme = look != nullptr ? look->getTheme() : BarTheme::forDarkMode (true);
    const auto area = getLocalBounds().toFloat().reduced (BarLookAndFeel::borderWidth * 0.5f);

    if (! isEnabled())
        g.beginTransparencyLayer (0.55f);

    g.setColour (theme.control);
    g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);

    const auto proportion = (value - minimum) / (maximum - minimum);
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area.withWidth (static_cast<float> (area.getWidth() * proportion)).toNearestInt());
        g.setColour (theme.accent);
        g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    }

    g.setColour (theme.border);
    g.drawRoundedRectangle (area, BarLookAndFeel::cornerRadius, BarLookAndFeel::borderWidth);

    const auto text = area.reduced (10.0f, 0.0f).toNearestInt();
    g.setColour (theme.text);
    g.setFont (BarLookAndFeel::font (13.0f));
    g.drawText ("Kit", text, juce::Justification::centredLeft, false);
    g.setFont (BarLookAndFeel::font (13.0f, true));
    g.drawText (toText(), text, juce::Justification::centredRight, false);

    if (! isEnabled())
        g.endTransparencyLayer();
}

void VolumeField::mouseDown (const juce::MouseEvent&)
{
    dragStart = value;
}

void VolumeField::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const auto pixels = static_cast<double> (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY());
    change (dragStart + pixels / pixelsPerDb);
}

void VolumeField::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        change (0.0);
}

void VolumeField::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    const auto direction = (wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX) * (wheel.isReversed ? -1.0f : 1.0f);
    if (direction != 0.0f)
        change (value + (direction > 0.0f ? 1.0 : -1.0));
}
