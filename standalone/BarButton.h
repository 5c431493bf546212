#pragma once

#include "BarLookAndFeel.h"

// The transport bar's buttons, drawn as the page draws its own: play/stop
// (blue while playing), a switch (orange when on, grey when off, like the
// page's 4/4, SD and OH), the menu, and a plain text link. None takes the
// keyboard focus, so the space bar keeps working wherever it was.
class BarButton : public juce::Button
{
public:
    enum class Kind
    {
        play,
        toggle,
        menu,
        link
    };

    BarButton (Kind kind, const juce::String& buttonText);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const BarTheme& theme() const;
    void paintPlay (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintToggle (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintMenu (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);
    void paintLink (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted);

    const Kind kind;
};
