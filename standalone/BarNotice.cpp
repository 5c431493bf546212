/*
 * Shows a message in a temporary window of its own that ignores keys. show lays the text out,
 * sizes the window to it and places it just under a control on screen. It keeps the window within
 * that display's usable area and starts the timer. The timer or a click calls dismiss, which hides
 * the window and takes it off the desktop. Calling show again while the notice is shown replaces
 * the text and restarts the timer.
 */
#include "BarNotice.h"

namespace
{
    constexpr int padding = 10;
    constexpr int gap = 6;
}

BarNotice::BarNotice (const BarLookAndFeel& lookToUse) : look (lookToUse)
{
    setOpaque (true);
    setAlwaysOnTop (true);
}

BarNotice::~BarNotice()
{
    // Stops the timer before the component goes.
    stopTimer();
}

void BarNotice::show (juce::Component& below, const juce::String& text, int milliseconds)
{
    message = text;
    juce::AttributedString attributed;
    attributed.append (text, BarLookAndFeel::font (14.0f), look.getTheme().text);
    attributed.setWordWrap (juce::AttributedString::byWord);
    layout.createLayoutWithBalancedLineLengths (attributed, maxTextWidth);

    const auto target = below.getScreenBounds();
    // The layout's size, rounded up, plus 10 pixels on every side, left-aligned with the control
    // and 6 pixels below it.
    juce::Rectangle<int> bounds (target.getX(), target.getBottom() + gap, juce::roundToInt (std::ceil (layout.getWidth())) + 2 * padding,
                                 juce::roundToInt (std::ceil (layout.getHeight())) + 2 * padding);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (target))
        bounds = bounds.constrainedWithin (display->userArea);

    setBounds (bounds);
    // The window is added only once and is reused by later calls.
    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (milliseconds);
}

void BarNotice::dismiss()
{
    stopTimer();
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
}

void BarNotice::paint (juce::Graphics& g)
{
    const auto& theme = look.getTheme();
    g.fillAll (theme.control);
    g.setColour (theme.toggleOn);
    g.drawRect (getLocalBounds(), 2);
    layout.draw (g, getLocalBounds().reduced (padding).toFloat());
}
