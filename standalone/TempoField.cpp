/*
 * Keeps one tempo and turns drags, wheel turns, arrow and page keys and typed text into new
 * tempos. Every user change goes through change, which limits the value to the transport's range,
 * rounds it to tenths and calls onChange only when the result differs. setValue shows a value from
 * outside without calling onChange. The text entry is a child editor created on demand; while it
 * exists, drags and the wheel do nothing and paint leaves out the "Tempo" label.
 */
#include "TempoField.h"

#include "TransportMath.h"

#include <cmath>

TempoField::TempoField() : value (TransportMath::defaultTempo)
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    setTitle ("Tempo");
    setHelpText ("Drag, scroll or use the arrow keys; double-click to type a tempo");
}

TempoField::~TempoField() = default;

juce::String TempoField::toText (double bpm)
{
    // Rounds to tenths, then prints no decimal when the tenth is zero: 120.04 becomes "120" and
    // 120.06 becomes "120.1".
    const auto tenths = std::round (bpm * 10.0) / 10.0;
    return juce::String (tenths, std::fmod (tenths, 1.0) == 0.0 ? 0 : 1);
}

void TempoField::setValue (double bpm)
{
    // setValue limits but does not round, and an unchanged value skips the description update and
    // the repaint.
    const auto limited = TransportMath::limitTempo (bpm);
    if (limited == value)
        return;
    value = limited;
    setDescription (toText (value) + " BPM");
    repaint();
}

void TempoField::change (double bpm)
{
    // Limited and then rounded, so the comparison sees the number the field will show: at 120, a
    // request for 119.96 rounds to 120.0 and changes nothing.
    const auto rounded = std::round (TransportMath::limitTempo (bpm) * 10.0) / 10.0;
    if (rounded == value)
        return;
    // onChange then receives the limited, rounded value, not the raw request.
    setValue (rounded);
    if (onChange != nullptr)
        onChange (value);
}

void TempoField::paint (juce::Graphics& g)
{
    // The fill fraction is 0 at minTempo and 1 at maxTempo; the label is left out while the editor
    // covers the field.
    BarLookAndFeel::drawValueField (g, *this, (value - TransportMath::minTempo) / (TransportMath::maxTempo - TransportMath::minTempo),
                                    hasKeyboardFocus (false), entry == nullptr ? "Tempo" : "", toText (value) + " BPM");
}

void TempoField::resized()
{
    if (entry != nullptr)
        entry->setBounds (getLocalBounds().reduced (2));
}

void TempoField::mouseDown (const juce::MouseEvent&)
{
    // Each drag event sets dragStart plus the whole drag distance, not the last value plus a step.
    dragStart = value;
}

void TempoField::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || entry != nullptr)
        return;

    // Up and to the right is faster, as on a DAW's tempo field.
    const auto pixels = static_cast<double> (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY());
    // With pixelsPerBpm at 3, a drag 30 pixels right and 15 up gives pixels = 30 - (-15) = 45,
    // which adds 15 BPM, or 1.5 BPM with shift.
    const auto perPixel = e.mods.isShiftDown() ? 0.1 / pixelsPerBpm : 1.0 / pixelsPerBpm;
    const auto delta = e.mods.isShiftDown() ? std::round (pixels * perPixel * 10.0) / 10.0 : std::round (pixels * perPixel);
    change (dragStart + delta);
}

void TempoField::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        showTextEntry();
}

void TempoField::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || entry != nullptr)
        return;
    // Vertical movement wins over horizontal, and a reversed wheel flips the sign so a turn up
    // still means faster.
    const auto direction = (wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX) * (wheel.isReversed ? -1.0f : 1.0f);
    if (direction == 0.0f)
        return;
    // Only the sign counts: each wheel event moves exactly 1 BPM, or 0.1 with shift.
    change (value + (direction > 0.0f ? 1.0 : -1.0) * (e.mods.isShiftDown() ? 0.1 : 1.0));
}

bool TempoField::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves a disabled field's keys to its parents.
    if (! isEnabled())
        return false;

    const auto fine = key.getModifiers().isShiftDown() ? 0.1 : 1.0;
    const auto code = key.getKeyCode();
    // Up and right add, down and left subtract; any key not listed returns false, unhandled.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        change (value + fine);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        change (value - fine);
    else if (code == juce::KeyPress::pageUpKey)
        change (value + 10.0);
    else if (code == juce::KeyPress::pageDownKey)
        change (value - 10.0);
    else if (code == juce::KeyPress::returnKey)
        showTextEntry();
    else
        return false;
    return true;
}

void TempoField::enablementChanged()
{
    // Disabling the field drops an open entry without applying its text.
    if (! isEnabled())
        finishTextEntry (false);
    repaint();
}

void TempoField::showTextEntry()
{
    // A second call while the editor is open keeps the one already there.
    if (entry != nullptr)
        return;

    entry = std::make_unique<juce::TextEditor> ("tempo entry");
    entry->setFont (BarLookAndFeel::font (13.0f, true));
    entry->setJustification (juce::Justification::centred);
    // At most six characters of digits and points.
    entry->setInputRestrictions (6, "0123456789.");
    entry->setText (toText (value), false);
    entry->selectAll();
    entry->onReturnKey = [this] { finishTextEntry (true); };
    entry->onEscapeKey = [this] { finishTextEntry (false); };
    // Losing focus applies the text as Return does; only Escape discards it.
    entry->onFocusLost = [this] { finishTextEntry (true); };
    addAndMakeVisible (*entry);
    // resized places the new editor before it takes focus.
    resized();
    entry->grabKeyboardFocus();
    repaint();
}

void TempoField::finishTextEntry (bool apply)
{
    // Return, Escape, focus loss and disabling can each arrive here; all calls after the first
    // find no editor and return.
    if (entry == nullptr)
        return;

    const auto text = entry->getText().trim();
    // The text is read before the editor goes; the shared pointer lets the lambda below hold the
    // editor, and clearing onFocusLost stops its removal from calling this method again.
    std::shared_ptr<juce::TextEditor> old (entry.release());
    old->onFocusLost = nullptr;
    removeChildComponent (old.get());
    // The editor may be the one calling: it goes once its call is over.
    juce::MessageManager::callAsync ([old] {});
    // Text without any digit is ignored; otherwise change limits and rounds the parsed number.
    if (apply && text.containsAnyOf ("0123456789"))
        change (text.getDoubleValue());
    repaint();
}
