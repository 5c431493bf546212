#pragma once

#include "BarLookAndFeel.h"
#include "TransportSnapshot.h"

// The transport's position as bar.beat.step, each number in a cell of its own
// width, so the read-out does not shift as the digits change.
class PositionDisplay : public juce::Component
{
public:
    PositionDisplay();

    // Message thread: repaints only when the position changes.
    void setPosition (const BarBeatStep& position);
    const BarBeatStep& getPosition() const noexcept { return shown; }

    void paint (juce::Graphics& g) override;

private:
    BarBeatStep shown;
};
