/*
 * Holds a decibel value limited to the field's range and draws it as a proportionally filled bar.
 * Dragging, double-clicking and the wheel all go through change, which rounds to whole decibels
 * and calls onChange only when the value moves. setValue updates without calling onChange, and
 * each new value also becomes the accessible description.
 */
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
    // Anything at or below the bottom of the range reads Off rather than a number.
    if (value <= minimum)
        return "Off";
    const auto rounded = std::round (value);
    return (rounded > 0.0 ? "+" : "") + juce::String (static_cast<int> (rounded)) + " dB";
}

void VolumeField::setValue (double decibels)
{
    const auto limited = juce::jlimit (minimum, maximum, decibels);
    // An unchanged value returns early, so no description update or repaint follows.
    if (limited == value)
        return;
    value = limited;
    setDescription (toText());
    repaint();
}

void VolumeField::change (double decibels)
{
    const auto rounded = std::round (juce::jlimit (minimum, maximum, decibels));
    // Comparing after rounding means a drag that stays within one decibel does not call onChange
    // again.
    if (rounded == value)
        return;
    setValue (rounded);
    if (onChange != nullptr)
        onChange (value);
}

void VolumeField::paint (juce::Graphics& g)
{
    BarLookAndFeel::drawValueField (g, *this, (value - minimum) / (maximum - minimum), false, "Kit", toText());
}

void VolumeField::mouseDown (const juce::MouseEvent&)
{
    dragStart = value;
}

void VolumeField::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Screen Y grows downward, so it is subtracted and up counts as louder: 10 px right and 4 px
    // up give 14 px, which is 7 dB at 2 px per dB.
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
    // Vertical movement wins over horizontal, and each wheel event moves exactly one decibel,
    // however large its delta.
    const auto direction = (wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX) * (wheel.isReversed ? -1.0f : 1.0f);
    if (direction != 0.0f)
        change (value + (direction > 0.0f ? 1.0 : -1.0));
}
