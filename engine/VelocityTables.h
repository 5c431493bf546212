#pragma once

#include "StepToken.h"

#include <array>
#include <cstdint>

namespace Thinning
{
    // Per voice, the priority of each bar position; priority 0 is thinned out last.
    extern const std::array<std::array<int, Pattern::barPositions>, Voices::count> priorities;
}

namespace Velocity
{
    // [voice][position in bar][class]: probabilities of velocity classes 0, 1 and 2.
    using Table = std::array<std::array<std::array<double, 3>, Pattern::barPositions>, Voices::count>;
    extern const Table velocityProbabilities;

    // Class for a uniform draw u in [0, 1), subtracting the class shares in turn.
    int classForDraw (double u, const std::array<double, 3>& probabilities) noexcept;

    // The same classes for the 32-bit draw d behind u = d / 2^32: each
    // subtraction's sign is monotonic in d, so each becomes the largest d for
    // which it is at most 0 (-1 for none), found once from classForDraw's own
    // arithmetic. The limits never decrease, the shares being positive.
    using DrawLimits = std::array<std::int64_t, 3>;
    extern const std::array<std::array<DrawLimits, Pattern::barPositions>, Voices::count> drawLimits;

    // Without branches: the classes are as good as random, so branches on
    // them would mostly be mispredicted.
    inline int classForDraw (std::uint32_t d, const DrawLimits& limits) noexcept
    {
        const auto draw = static_cast<std::int64_t> (d);
        return static_cast<int> (draw > limits[0]) + static_cast<int> (draw > limits[1]) - static_cast<int> (draw > limits[2]);
    }

    // The same limits on the framework generator's 48-bit state instead of
    // its draw d = state >> 16: d > limit exactly when state >= (limit + 1)
    // * 2^16. Saves the shift where the state is at hand. [position][voice].
    using StateThresholds = std::array<std::int64_t, 3>;
    extern const std::array<std::array<StateThresholds, Voices::count>, Pattern::barPositions> stateThresholds;

    inline int classForState (std::uint64_t state, const StateThresholds& thresholds) noexcept
    {
        const auto s = static_cast<std::int64_t> (state);
        return static_cast<int> (s >= thresholds[0]) + static_cast<int> (s >= thresholds[1]) - static_cast<int> (s >= thresholds[2]);
    }
}
