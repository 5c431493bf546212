#include "SampleClock.h"

#include <algorithm>

void SampleClock::reset (double sampleRate) noexcept
{
    // A rate of zero or below falls back to 48000.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    known = false;
}

void SampleClock::observe (std::int64_t renderedSamples, double nowMs) noexcept
{
    if (renderedSamples <= 0)
        return;

    // What the clock read at sample 0, if rendering kept pace exactly.
    const auto origin = nowMs - static_cast<double> (renderedSamples) * 1000.0 / rate;

    if (! known)
    {
        known = true;
        windowStart = nowMs;
        currentBest = previousBest = origin;
        return;
    }

    // After a full window the new window restarts from this sighting, and the finished one becomes
    // previousBest.
    if (nowMs - windowStart >= windowMs)
    {
        previousBest = currentBest;
        currentBest = origin;
        windowStart = nowMs;
        return;
    }

    currentBest = std::min (currentBest, origin);
}

double SampleClock::timeOf (std::int64_t sample) const noexcept
{
    // The earlier origin of the two windows wins.
    return std::min (currentBest, previousBest) + static_cast<double> (sample) * 1000.0 / rate;
}
