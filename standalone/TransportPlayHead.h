#pragma once

#include "TransportSnapshot.h"

// The play head the processor reads in each block: the snapshot the
// standalone's renderer took for that block. Written and read on the audio
// thread only, between blocks and inside them.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    // Audio thread: the block about to be rendered starts at block.
    void setBlock (const TransportSnapshot& block, double sampleRate) noexcept
    {
        current = block;
        rate = sampleRate;
    }

    // Audio thread, from inside the processor's block.
    juce::Optional<PositionInfo> getPosition() const override { return current.toPositionInfo (rate); }

private:
    TransportSnapshot current;
    double rate = 0.0;
};
