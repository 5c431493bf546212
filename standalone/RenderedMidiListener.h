#pragma once

#include "TransportSnapshot.h"

// Hears each block's MIDI as the processor rendered it, with the transport
// position the block started at. The standalone needs none; tests listen
// here, since this machine may have no MIDI device to listen at.
class RenderedMidiListener
{
public:
    virtual ~RenderedMidiListener() = default;

    // Audio thread: must not lock, allocate or make a system call. deviceFrame:
    // the device's frame at the block's start (JACK's frame time on JACK).
    virtual void midiRendered (const juce::MidiBuffer& midi, const TransportSnapshot& block, int numSamples,
                               std::int64_t deviceFrame) noexcept = 0;
};
