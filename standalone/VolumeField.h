#pragma once

#include "BarLookAndFeel.h"

#include <functional>

// The drum kit's volume, drawn as the tempo is: a bar filled in proportion
// across the range, "Kit" on its left and the decibels on its right. Drag to
// the right or up for louder, turn the wheel, double-click for 0 dB. The
// lowest value is silence. Takes no keyboard focus: the space bar stays play.
class VolumeField : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr double pixelsPerDb = 2.0;

    VolumeField (double minDb, double maxDb);

    // Message thread: shows decibels, limited to the range.
    void setValue (double decibels);
    double getValue() const noexcept { return value; }

    // Message thread: the user set a new volume.
    std::function<void (double decibels)> onChange;

    juce::String toText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void change (double decibels);

    const double minimum, maximum;
    double value = 0.0;
    double dragStart = 0.0;
};
