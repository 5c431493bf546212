/*
 * Converts between sample counts, quarter-note positions and a bar.beat.step display, and limits
 * tempos. Bad inputs fall back to defaults instead of dividing by zero: a NaN tempo, non-positive
 * rates or tempos, non-positive or non-finite positions, and non-positive meter values. snapshotAt
 * ties these functions together for 4/4.
 */
#include "TransportMath.h"

#include <cmath>

namespace
{
    // A position computed as exactly a bar line may land a hair below it.
    constexpr double gridTolerance = 1.0e-9;

    double quartersPerBeat (int denominator) noexcept
    {
        // A beat is 4/denominator quarters, so 1 in 4/4 and 0.5 in 6/8; a denominator of zero or
        // less counts as 4.
        return 4.0 / static_cast<double> (denominator > 0 ? denominator : 4);
    }
}

double TransportMath::limitTempo (double bpm) noexcept
{
    if (std::isnan (bpm))
        return defaultTempo;
    return juce::jlimit (minTempo, maxTempo, bpm);
}

double TransportMath::ppqAt (std::int64_t samples, double bpm, double sampleRate) noexcept
{
    // The negated test also sends a NaN rate to 0. At 120 BPM and 48000 Hz, 96000 samples give
    // 96000 * 120 / 2880000 = 4 quarters.
    if (! (sampleRate > 0.0))
        return 0.0;
    return static_cast<double> (samples) * bpm / (60.0 * sampleRate);
}

std::int64_t TransportMath::keepPositionAcrossTempo (std::int64_t samples, double fromBpm, double toBpm) noexcept
{
    if (! (fromBpm > 0.0) || ! (toBpm > 0.0))
        return samples;
    // Scaling by fromBpm/toBpm keeps the quarter position: 96000 samples at 120 BPM become 192000
    // at 60 BPM.
    return static_cast<std::int64_t> (std::llround (static_cast<double> (samples) * fromBpm / toBpm));
}

std::int64_t TransportMath::keepPositionAcrossRate (std::int64_t samples, double fromRate, double toRate) noexcept
{
    if (! (fromRate > 0.0) || ! (toRate > 0.0))
        return samples;
    // Scaling by toRate/fromRate keeps the time in seconds: 48000 samples at 48000 Hz become 96000
    // at 96000 Hz.
    return static_cast<std::int64_t> (std::llround (static_cast<double> (samples) * toRate / fromRate));
}

double TransportMath::barStartAt (double ppq, int numerator, int denominator) noexcept
{
    const auto barLength = quartersPerBeat (denominator) * static_cast<double> (numerator > 0 ? numerator : 4);
    if (! (ppq > 0.0) || ! std::isfinite (ppq))
        return 0.0;
    // With the tolerance, a ppq of 7.9999999999 in 4/4 gives bar start 8 rather than 4.
    return std::floor (ppq / barLength + gridTolerance) * barLength;
}

BarBeatStep TransportMath::barBeatStepAt (double ppq, int numerator, int denominator) noexcept
{
    if (! (ppq > 0.0) || ! std::isfinite (ppq))
        return {};

    const auto beats = numerator > 0 ? numerator : 4;
    const auto beatLength = quartersPerBeat (denominator);
    const auto barLength = beatLength * static_cast<double> (beats);

    const auto bar = std::floor (ppq / barLength + gridTolerance);
    const auto inBar = juce::jmax (0.0, ppq - bar * barLength);
    // Beat and step are clamped so that rounding cannot push either past the last one in the bar
    // or beat. In 6/8 a bar is 3 quarters and a beat 0.5, so ppq 3.75 is bar 2, 0.75 into it,
    // which is beat 2.
    const auto beat = juce::jlimit (0.0, static_cast<double> (beats - 1), std::floor (inBar / beatLength + gridTolerance));
    const auto inBeat = juce::jmax (0.0, inBar - beat * beatLength);
    const auto stepsPerBeat = juce::jmax (1.0, std::round (beatLength * sixteenthsPerQuarter));
    const auto step = juce::jlimit (0.0, stepsPerBeat - 1.0, std::floor (inBeat * sixteenthsPerQuarter + gridTolerance));

    // Beyond what an int counts, the bar number stops growing.
    const auto barNumber = bar < 2.0e9 ? static_cast<int> (bar) + 1 : 2000000000;
    return { barNumber, static_cast<int> (beat) + 1, static_cast<int> (step) + 1 };
}

TransportSnapshot TransportMath::snapshotAt (bool playing, std::int64_t samples, double bpm, double sampleRate) noexcept
{
    TransportSnapshot snapshot;
    snapshot.playing = playing;
    snapshot.timeInSamples = samples;
    snapshot.bpm = bpm;
    snapshot.ppqPosition = ppqAt (samples, bpm, sampleRate);
    // The snapshot always uses a 4/4 meter, whatever the host plays.
    snapshot.ppqOfBarStart = barStartAt (snapshot.ppqPosition, 4, 4);
    snapshot.barBeatStep = barBeatStepAt (snapshot.ppqPosition, 4, 4);
    return snapshot;
}

juce::String TransportMath::toText (const BarBeatStep& position)
{
    // Dotted with no padding, such as "3.2.1".
    return juce::String (position.bar) + "." + juce::String (position.beat) + "." + juce::String (position.step);
}
