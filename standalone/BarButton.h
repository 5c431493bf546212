#pragma once

#include "BarLookAndFeel.h"

// The transport bar's buttons, drawn as the page draws its own: play/stop
// (blue while playing), a switch (orange when on, grey when off, like the
// page's 4/4, SD and OH), the menu, a plain text link, and a drop-down (like
// the page's model list). None takes the keyboard focus, so the space bar
// keeps working wherever it was.
class BarButton : public juce::Button
{
public:
    enum class Kind
    {
        play,
        toggle,
        menu,
        link,
        dropDown
    };

    BarButton (Kind kind, const juce::String& buttonText);

    // Message thread: the text in the toggle-on colour, for something amiss.
    void setAttention (bool shouldDraw);
    bool hasAttention() const noexcept { return attention; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const BarTheme& theme() const;
    void paintPlay (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintToggle (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintMenu (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintLink (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintDropDown (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);

    const Kind kind;
    bool attention = false;
};
