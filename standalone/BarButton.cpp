/*
 * Draws each kind of bar button by hand. paintButton insets the bounds by half the border width so
 * the stroke stays inside them, and shrinks them a little more while the button is pressed. It
 * dims a disabled button and hands the area to one painter for each kind. Every painter fetches
 * its colours from the button's look at each paint, so a new theme set on that look shows at the
 * next repaint. The attention flag changes only the drop-down's text colour.
 */
#include "BarButton.h"

BarButton::BarButton (Kind kindToDraw, const juce::String& buttonText) : juce::Button (buttonText), kind (kindToDraw)
{
    // Clicks neither take the focus nor flip the toggle state: the state changes only when it is
    // set explicitly, and paintPlay and paintToggle only draw it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setClickingTogglesState (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BarButton::setAttention (bool shouldDraw)
{
    // Repaints only when the flag really changes, so repeated calls with the same value cost
    // nothing.
    if (attention == shouldDraw)
        return;
    attention = shouldDraw;
    repaint();
}

const BarTheme& BarButton::theme() const
{
    // A button that has no bar look, or has another look, draws in the dark theme. The static is
    // built once, on first use, and outlives every button, so the returned reference stays valid.
    static const auto fallback = BarTheme::forDarkMode (true);
    if (auto* look = dynamic_cast<BarLookAndFeel*> (&getLookAndFeel()))
        return look->getTheme();
    return fallback;
}

void BarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat().reduced (BarLookAndFeel::borderWidth * 0.5f);
    if (down)
        area = area.reduced (0.5f);
    // Dimmed to 40% as one layer, so overlapping fills and strokes do not show through each other.
    // It is ended after the switch, which every case reaches.
    if (! isEnabled())
        g.beginTransparencyLayer (0.4f);

    switch (kind)
    {
        case Kind::play: paintPlay (g, area, highlighted); break;
        case Kind::toggle: paintToggle (g, area, highlighted); break;
        case Kind::menu: paintMenu (g, area, highlighted); break;
        case Kind::link: paintLink (g, area, highlighted); break;
        case Kind::dropDown: paintDropDown (g, area, highlighted); break;
    }

    if (! isEnabled())
        g.endTransparencyLayer();
}

void BarButton::paintPlay (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& t = theme();
    const auto playing = getToggleState();
    auto fill = playing ? t.accent : t.control;
    if (highlighted)
        fill = fill.brighter (0.12f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    g.setColour (playing ? t.accent.darker (0.2f) : t.border);
    g.drawRoundedRectangle (area, BarLookAndFeel::cornerRadius, BarLookAndFeel::borderWidth);

    // A 12-pixel square centred in the button holds either icon: a white rounded square while
    // playing, otherwise a triangle.
    const auto icon = area.withSizeKeepingCentre (12.0f, 12.0f);
    if (playing)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (icon.reduced (0.5f), 1.5f);
        return;
    }

    juce::Path triangle;
    // The triangle points right and is shifted one pixel to the right, so its tip lies one pixel
    // past the square.
    triangle.addTriangle (icon.getX() + 1.0f, icon.getY(), icon.getX() + 1.0f, icon.getBottom(), icon.getRight() + 1.0f, icon.getCentreY());
    g.setColour (t.text);
    g.fillPath (triangle);
}

void BarButton::paintToggle (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& t = theme();
    auto fill = getToggleState() ? t.toggleOn : t.toggleOff;
    // Unlike play, a disabled switch does not brighten under the mouse.
    if (highlighted && isEnabled())
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    g.setColour (getToggleState() ? t.textOnToggle : t.textOnToggleOff);
    g.setFont (BarLookAndFeel::font (13.0f));
    // The text is inset 8 pixels on each side, kept to one line and squeezed to as little as 80%
    // of its width before it is cut.
    g.drawFittedText (getButtonText(), area.reduced (8.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

void BarButton::paintMenu (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& t = theme();
    if (highlighted)
    {
        g.setColour (t.control);
        g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    }

    g.setColour (t.text);
    // Three bars, 2 pixels high and 14 wide, at 0, 4.5 and 9 pixels into an 11-pixel box, so the
    // last bar ends exactly at its bottom.
    const auto lines = area.withSizeKeepingCentre (14.0f, 11.0f);
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle (lines.getX(), lines.getY() + 4.5f * static_cast<float> (i), lines.getWidth(), 2.0f, 1.0f);
}

void BarButton::paintLink (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& t = theme();
    g.setColour (highlighted ? t.text : t.textSecondary);
    g.setFont (BarLookAndFeel::font (13.0f));
    // Link text sits against the right edge of the button.
    g.drawFittedText (getButtonText(), area.toNearestInt(), juce::Justification::centredRight, 1, 0.8f);
}

void BarButton::paintDropDown (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted)
{
    const auto& t = theme();
    g.setColour (highlighted ? t.control.brighter (0.08f) : t.control);
    g.fillRoundedRectangle (area, BarLookAndFeel::cornerRadius);
    g.setColour (t.border);
    g.drawRoundedRectangle (area, BarLookAndFeel::cornerRadius, BarLookAndFeel::borderWidth);

    // Ten pixels of padding on each side. The rightmost 9 pixels of what is left hold a 9 by 6
    // downward arrow, and the text gets the rest less a 6-pixel gap.
    auto inner = area.reduced (10.0f, 0.0f);
    const auto arrow = inner.removeFromRight (9.0f).withSizeKeepingCentre (9.0f, 6.0f);
    juce::Path triangle;
    triangle.addTriangle (arrow.getX(), arrow.getY(), arrow.getRight(), arrow.getY(), arrow.getCentreX(), arrow.getBottom());
    g.setColour (t.text);
    g.fillPath (triangle);

    // The attention colour applies to the text only, not to the arrow.
    g.setColour (attention ? t.toggleOn : t.text);
    g.setFont (BarLookAndFeel::font (13.0f, true));
    g.drawFittedText (getButtonText(), inner.withTrimmedRight (6.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}
