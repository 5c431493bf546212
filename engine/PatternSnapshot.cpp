/*
 * Derives each variation's thinning ranks from its stored hits. For every voice, the bar positions
 * it hits within the pattern length are numbered 0, 1, 2 ... in the voice's priority order. Every
 * other position gets -1.
 */
#include "PatternSnapshot.h"
#include "VelocityTables.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
    // Per voice, the bar positions from the highest priority (0) down.
    const auto positionsByPriority = [] {
        // This inverts Thinning::priorities. priorities[voice][position] is that position's
        // priority, so order[voice][priority] is the position holding it.
        std::array<std::array<std::uint8_t, Pattern::barPositions>, Voices::count> order {};
        for (std::size_t voice = 0; voice < order.size(); ++voice)
            for (std::size_t position = 0; position < Pattern::barPositions; ++position)
                order[voice][static_cast<std::size_t> (Thinning::priorities[voice][position])] = static_cast<std::uint8_t> (position);
        return order;
    }();
}

void PatternRanks::rebuild (PatternSnapshot& pattern, int patternLength) noexcept
{
    // Out-of-range lengths are clamped, and a length of 0 leaves every rank -1.
    const auto length = std::clamp (patternLength, 0, Pattern::numSteps);

    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        // Bit p of a voice's mask: the voice hits at bar position p somewhere in the length.
        std::array<std::uint32_t, Voices::count> hitPositions {};
        for (int k = 0; k < length; ++k)
        {
            const auto position = static_cast<std::uint32_t> (k % Pattern::barPositions);
            // Walks the set bits lowest first: hits &= hits - 1 clears the lowest bit, and
            // countr_zero names its voice. Hits 0b101 mark voices 0 and 2. Bits outside
            // Tokens::hitMask are ignored.
            for (auto hits = static_cast<std::uint32_t> (pattern.step (v, k).hits) & Tokens::hitMask; hits != 0; hits &= hits - 1)
                hitPositions[static_cast<std::size_t> (std::countr_zero (hits))] |= 1u << position;
        }

        for (std::size_t voice = 0; voice < hitPositions.size(); ++voice)
        {
            auto& ranks = pattern.thinningRanks[static_cast<std::size_t> (v)][voice];
            ranks.fill (-1);

            std::int32_t rank = 0;
            // If a voice hits positions 0 and 4 and position 4 comes first in its priority order,
            // position 4 gets rank 0 and position 0 gets rank 1.
            for (const auto position : positionsByPriority[voice])
                if ((hitPositions[voice] >> position) & 1u)
                    ranks[position] = rank++;
        }
    }
}
