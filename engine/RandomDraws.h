#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Several draws of the framework's random generator at once. Its nextInt is
// a 48-bit linear congruential step, seed = (seed * a + c) mod 2^48, giving
// seed >> 16; the k-th seed after s is (a^k s + c (a^(k-1) + ... + 1)) mod 2^48,
// so k draws need k independent multiplications instead of a chain of k.
// The generator is left exactly where k calls of nextInt would leave it.
// Any thread that owns the generator.
namespace RandomDraws
{
    static constexpr int maxDraws = 16;

    namespace detail
    {
        static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
        static constexpr std::uint64_t increment = 11;
        static constexpr std::uint64_t mask = (1ULL << 48) - 1;

        struct Step
        {
            std::uint64_t multiplier;
            std::uint64_t increment;
        };

        // steps[k]: the map from a seed to the seed k + 1 draws later.
        static constexpr auto steps = [] {
            std::array<Step, maxDraws> result {};
            Step step { 1, 0 };
            for (auto& s : result)
            {
                step = { (step.multiplier * multiplier) & mask, (step.increment * multiplier + increment) & mask };
                s = step;
            }
            return result;
        }();
    }

    // The same on a seed held outside the generator: the next count (at most
    // maxDraws) values nextInt() would give from seed, as unsigned 32-bit
    // draws; returns the seed they leave. A caller drawing many times keeps
    // the seed in a register and hands it back to the generator once.
    inline std::uint64_t nextInts (std::uint64_t seed, std::uint32_t* draws, int count) noexcept
    {
        if (count <= 0)
            return seed;

        std::uint64_t last = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto& step = detail::steps[static_cast<std::size_t> (k)];
            last = (step.multiplier * seed + step.increment) & detail::mask;
            draws[k] = static_cast<std::uint32_t> (last >> 16);
        }

        return last;
    }

    // The next count (at most maxDraws) values of random.nextInt(), as
    // unsigned 32-bit draws.
    inline void nextInts (juce::Random& random, std::uint32_t* draws, int count) noexcept
    {
        if (count > 0)
            random.setSeed (static_cast<juce::int64> (nextInts (static_cast<std::uint64_t> (random.getSeed()), draws, count)));
    }
}
