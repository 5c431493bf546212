#include "StepClock.h"

#include <algorithm>
#include <cmath>

int StepClock::findBoundaries (double t, int numSamples, double sixteenth, Boundaries& out) noexcept
{
    if (numSamples <= 0 || ! (sixteenth > 0.0) || ! std::isfinite (t))
        return 0;

    // Membership is decided by the one expression below alone, so that a
    // boundary on the edge between two blocks falls into exactly one of them.
    const auto timeOf = [sixteenth] (std::int64_t k) { return sixteenth * static_cast<double> (k); };
    auto first = static_cast<std::int64_t> (std::ceil (t / sixteenth));
    while (timeOf (first - 1) >= t)
        --first;
    while (timeOf (first) < t)
        ++first;

    const auto end = t + numSamples;
    int count = 0;

    for (auto k = first; count < maxBoundariesPerBlock; ++k)
    {
        const auto time = timeOf (k);
        if (time >= end)
            break;

        const auto offset = static_cast<int> (std::round (time - t)); // halves away from zero
        out[static_cast<std::size_t> (count++)] = { k, std::clamp (offset, 0, numSamples - 1) };
    }

    return count;
}
