#pragma once

#include "TransportSnapshot.h"

#include <cstdint>

// The arithmetic of the app's own transport: tempo limits, musical position
// from a sample position, and the bar, beat and sixteenth a musician reads.
// Pure functions for any thread, without allocating.
namespace TransportMath
{
    static constexpr double minTempo = 20.0;
    static constexpr double maxTempo = 300.0;
    static constexpr double defaultTempo = 120.0;
    static constexpr int sixteenthsPerQuarter = 4;

    // A tempo the transport can play: limited to minTempo..maxTempo; anything
    // that is not a number gives the default.
    double limitTempo (double bpm) noexcept;

    // Quarter notes from sample 0 to samples at a steady tempo.
    double ppqAt (std::int64_t samples, double bpm, double sampleRate) noexcept;

    // The sample position at toBpm that holds the same musical position as
    // samples at fromBpm: a tempo change keeps the bar and beat.
    std::int64_t keepPositionAcrossTempo (std::int64_t samples, double fromBpm, double toBpm) noexcept;

    // The sample position at toRate that holds the same musical position as
    // samples at fromRate.
    std::int64_t keepPositionAcrossRate (std::int64_t samples, double fromRate, double toRate) noexcept;

    // Bar, beat and sixteenth of a position in quarter notes, in a meter of
    // numerator beats of 1/denominator notes; a position before bar 1 reads 1.1.1.
    BarBeatStep barBeatStepAt (double ppq, int numerator, int denominator) noexcept;

    // Quarter notes from bar 1 to the start of the bar that holds ppq.
    double barStartAt (double ppq, int numerator, int denominator) noexcept;

    // The app's own transport at samples: 4/4 at bpm.
    TransportSnapshot snapshotAt (bool playing, std::int64_t samples, double bpm, double sampleRate) noexcept;

    // "bar.beat.step", as the transport bar shows it.
    juce::String toText (const BarBeatStep& position);
}
