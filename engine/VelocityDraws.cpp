#include "VelocityDraws.h"
#include "RandomDraws.h"
#include "VelocityTables.h"

#include <array>

std::uint64_t VelocityDraws::allVoicesOneByOne (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
{
    const auto& thresholds = Velocity::stateThresholds[position];
    std::uint64_t state = 0;

#pragma GCC unroll 11
    for (std::size_t i = 0; i < Voices::count; ++i)
    {
        const auto& jump = RandomDraws::detail::steps[i];
        state = (jump.multiplier * seed + jump.increment) & RandomDraws::detail::mask;
        classes[i] = static_cast<std::int8_t> (Velocity::classForState (state, thresholds[i]));
    }

    return state;
}

#if defined(__x86_64__)
namespace
{
    using Words4 = std::uint64_t __attribute__ ((vector_size (32)));
    using Longs4 = std::int64_t __attribute__ ((vector_size (32)));

    constexpr std::size_t blocks = 3; // of four voices; the twelfth lane is padding

    struct Lanes
    {
        std::array<Words4, blocks> multipliers;
        std::array<Words4, blocks> increments;
        // [position][block][class limit]; the padding lane's is never reached.
        std::array<std::array<std::array<Longs4, 3>, blocks>, Pattern::barPositions> thresholds;
    };

    // Built on first use: the thresholds are another file's, built at its start.
    const Lanes& lanes() noexcept
    {
        static const Lanes built = [] {
            Lanes result {};
            for (std::size_t b = 0; b < blocks; ++b)
            {
                for (std::size_t j = 0; j < 4; ++j)
                {
                    const auto voice = 4 * b + j;
                    const auto& jump = RandomDraws::detail::steps[voice];
                    result.multipliers[b][j] = jump.multiplier;
                    result.increments[b][j] = jump.increment;

                    for (std::size_t position = 0; position < Pattern::barPositions; ++position)
                        for (std::size_t k = 0; k < 3; ++k)
                            result.thresholds[position][b][k][j] = voice < Voices::count
                                                                     ? Velocity::stateThresholds[position][voice][k]
                                                                     : std::int64_t { 1 } << 62;
                }
            }
            return result;
        }();
        return built;
    }

    [[gnu::target ("avx2")]] std::uint64_t fourLanes (const Lanes& l, std::uint64_t seed, std::size_t position,
                                                      std::int8_t* classes) noexcept
    {
        const Words4 seeds = { seed, seed, seed, seed };
        const auto& thresholds = l.thresholds[position];
        std::uint64_t last = 0;

        for (std::size_t b = 0; b < blocks; ++b)
        {
            const auto states = (Longs4) ((l.multipliers[b] * seeds + l.increments[b]) & RandomDraws::detail::mask);
            // A comparison is -1 where it holds.
            const auto found = (states >= thresholds[b][2]) - (states >= thresholds[b][0]) - (states >= thresholds[b][1]);

            for (std::size_t j = 0; j < 4 && 4 * b + j < Voices::count; ++j)
                classes[4 * b + j] = static_cast<std::int8_t> (found[j]);

            if (b == blocks - 1)
                last = static_cast<std::uint64_t> (states[(Voices::count - 1) % 4]);
        }

        return last;
    }

    const bool avx2 = [] {
        __builtin_cpu_init(); // this may run before the constructor that sets the features up
        return __builtin_cpu_supports ("avx2") != 0;
    }();
}

bool VelocityDraws::hasFourLanes() noexcept
{
    return avx2;
}

std::uint64_t VelocityDraws::allVoicesFourLanes (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
{
    return fourLanes (lanes(), seed, position, classes);
}
#else
bool VelocityDraws::hasFourLanes() noexcept
{
    return false;
}

std::uint64_t VelocityDraws::allVoicesFourLanes (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
{
    return allVoicesOneByOne (seed, position, classes);
}
#endif

std::uint64_t VelocityDraws::allVoices (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
{
    return hasFourLanes() ? allVoicesFourLanes (seed, position, classes) : allVoicesOneByOne (seed, position, classes);
}
