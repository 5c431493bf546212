#pragma once

#include <cstdint>

// The MIDI that playback sends and the export writes: drum notes on channel 10.
namespace DrumMidi
{
    static constexpr int channel = 10;
    static constexpr std::uint8_t noteOnStatus = 0x90 | (channel - 1); // 0x99
    static constexpr std::uint8_t noteOffStatus = 0x80 | (channel - 1); // 0x89
    static constexpr int maxDataValue = 127; // note numbers and velocities

    constexpr std::uint8_t noteNumber (int note) noexcept { return static_cast<std::uint8_t> (note & 0x7F); }

    // The tempo playback assumes when the host reports none: 120 BPM.
    static constexpr double defaultBeatsPerSecond = 2.0;

    // A played note lasts a thirty-second note less this many samples, so that
    // its note-off comes before the next note-on of the same key.
    static constexpr double noteOffLeadSamples = 5.0;
}
