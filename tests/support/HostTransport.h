#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host's transport at 120 BPM, as the processor reads it in a block: rolling
// or stopped, at a sample of the timeline. Set by whoever processes the block.
// Needs no test framework: the benchmarks use it too.
class HostTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (time);
        info.setBpm (120.0);
        return info;
    }

    bool playing = true;
    juce::int64 time = 0;
};
