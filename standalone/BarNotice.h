#pragma once

#include "BarLookAndFeel.h"

// A short message below one of the bar's controls (why play does nothing),
// in a window of its own, since the page's window covers everything below
// the bar, and in the bar's colours. It goes after a while or at a click.
// Message thread only.
class BarNotice : public juce::Component, private juce::Timer
{
public:
    static constexpr float maxTextWidth = 320.0f;

    explicit BarNotice (const BarLookAndFeel& look);
    ~BarNotice() override;

    void show (juce::Component& below, const juce::String& message, int milliseconds);
    void dismiss();
    // The message while it is shown, else empty.
    juce::String getMessage() const { return isShowing() ? message : juce::String(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override { dismiss(); }

private:
    void timerCallback() override { dismiss(); }

    const BarLookAndFeel& look;
    juce::String message;
    juce::TextLayout layout;
};
