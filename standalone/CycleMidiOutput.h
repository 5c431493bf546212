#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A MIDI output that an audio device offers its callback for the cycle it is
// in: the events written go out in that very cycle, each at its frame. The
// app's JACK device is one (its MIDI port).
class CycleMidiOutput
{
public:
    virtual ~CycleMidiOutput() = default;

    // Audio thread, inside the device's callback: the block's events, at
    // their sample positions in the cycle.
    virtual void writeCycleMidi (const juce::MidiBuffer& midi) noexcept = 0;
    // Audio thread, inside the device's callback: the device's frame at the
    // start of the cycle (JACK's frame time).
    virtual std::int64_t getCycleStartFrame() const noexcept = 0;
};
