#pragma once

#include "TransportSnapshot.h"

// Hears each block's MIDI as the processor rendered it, with the transport
// position the block started at. The standalone needs none; tests listen
// here, since this machine may have no MIDI device to listen at.
class RenderedMidiListener
{
public:
    virtual ~RenderedMidiListener() = default;

    // Audio thread: must not lock, allocate or make a system call.
    virtual void midiRendered (const juce::MidiBuffer& midi, const TransportSnapshot& block, int numSamples) noexcept = 0;
};
