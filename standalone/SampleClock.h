#pragma once

#include <cstdint>

// Maps the audio device's sample count onto the system's millisecond clock,
// so that MIDI rendered in one block goes out as far apart as it was
// rendered, not all at once. The device renders block after block at its
// own pace; whoever looks sees how many samples have been rendered by then.
// The earliest of these sightings, per sample, comes closest to when the
// rendering happened; keeping the earliest of the last two windows follows
// the slow drift between the sound card's clock and the system's. Not
// thread-safe: the MIDI output thread owns it.
class SampleClock
{
public:
    static constexpr double windowMs = 1000.0;

    // Forgets every sighting: a device (re)started at sampleRate, counting from 0.
    void reset (double sampleRate) noexcept;

    // By nowMs the device had rendered renderedSamples.
    void observe (std::int64_t renderedSamples, double nowMs) noexcept;

    // Whether a sighting has been made since the reset.
    bool isKnown() const noexcept { return known; }

    // When the device's count passed sample, on the millisecond clock, at
    // the earliest. A block's samples all appear when it has been rendered, so
    // its first sample maps one block before that: whoever sends by this
    // clock waits a block on top.
    double timeOf (std::int64_t sample) const noexcept;

private:
    double rate = 48000.0;
    bool known = false;
    double windowStart = 0.0;
    double currentBest = 0.0;
    double previousBest = 0.0;
};
