#include "VelocityDraws.h"
#include "RandomDraws.h"
#include "VelocityTables.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace
{
    std::uint64_t oneByOne (const void*, std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
    {
        return VelocityDraws::allVoicesOneByOne (seed, position, classes);
    }
}

#if defined(__x86_64__)
namespace
{
    constexpr std::size_t blocks = 3; // of four voices; the twelfth lane is padding

    struct Lanes
    {
        // Each voice's jump multiplier in halves, as the vector multiplies
        // 32 by 32 bits, and its increment.
        std::array<std::array<std::uint32_t, 8>, blocks> multiplierLow;
        std::array<std::array<std::uint32_t, 8>, blocks> multiplierHigh;
        std::array<std::array<std::uint64_t, 4>, blocks> increments;
        // [position][block][class limit]: each threshold less one, so that a
        // greater-than compares as state >= threshold does. The padding
        // lane's is never reached.
        std::array<std::array<std::array<std::array<std::int64_t, 4>, 3>, blocks>, Pattern::barPositions> below;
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
                    result.multiplierLow[b][2 * j] = static_cast<std::uint32_t> (jump.multiplier);
                    result.multiplierHigh[b][2 * j] = static_cast<std::uint32_t> (jump.multiplier >> 32);
                    result.increments[b][j] = jump.increment;

                    for (std::size_t position = 0; position < Pattern::barPositions; ++position)
                        for (std::size_t k = 0; k < 3; ++k)
                            result.below[position][b][k][j] = (voice < Voices::count ? Velocity::stateThresholds[position][voice][k]
                                                                                     : std::int64_t { 1 } << 62)
                                                            - 1;
                }
            }
            return result;
        }();
        return built;
    }

    template<typename Array>
    [[gnu::target ("avx2")]] __m256i load (const Array& a) noexcept
    {
        return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a.data()));
    }

    // Four voices' states a vector: (a * seed + c) mod 2^48, the product
    // from three 32 by 32 bit multiplications (the high halves' product
    // lies above 2^64); then each class as three comparisons with the
    // thresholds, and the eleven classes gathered into bytes in voice order.
    [[gnu::target ("avx2")]] std::uint64_t fourLanes (const void* tables, std::uint64_t seed, std::size_t position,
                                                      std::int8_t* classes) noexcept
    {
        const auto& l = *static_cast<const Lanes*> (tables);
        const auto seedLow = _mm256_set1_epi64x (static_cast<std::int64_t> (seed & 0xFFFFFFFFu));
        const auto seedHigh = _mm256_set1_epi64x (static_cast<std::int64_t> (seed >> 32));
        const auto mask = _mm256_set1_epi64x (static_cast<std::int64_t> (RandomDraws::detail::mask));
        const auto& below = l.below[position];

        std::array<__m256i, blocks> found;
        __m256i states = _mm256_setzero_si256();

        for (std::size_t b = 0; b < blocks; ++b)
        {
            const auto low = load (l.multiplierLow[b]);
            const auto cross = _mm256_add_epi64 (_mm256_mul_epu32 (load (l.multiplierHigh[b]), seedLow), _mm256_mul_epu32 (low, seedHigh));
            const auto product = _mm256_add_epi64 (_mm256_mul_epu32 (low, seedLow), _mm256_slli_epi64 (cross, 32));
            states = _mm256_and_si256 (_mm256_add_epi64 (product, load (l.increments[b])), mask);

            // A comparison is -1 where it holds.
            const auto reached0 = _mm256_cmpgt_epi64 (states, load (below[b][0]));
            const auto reached1 = _mm256_cmpgt_epi64 (states, load (below[b][1]));
            const auto reached2 = _mm256_cmpgt_epi64 (states, load (below[b][2]));
            found[b] = _mm256_sub_epi64 (_mm256_sub_epi64 (reached2, reached0), reached1);
        }

        // Lane j holds voices j, 4 + j and 8 + j in its bytes 0 to 2; its low
        // halves to the low 128 bits, then the bytes into voice order.
        const auto merged = _mm256_or_si256 (found[0], _mm256_or_si256 (_mm256_slli_epi64 (found[1], 8), _mm256_slli_epi64 (found[2], 16)));
        const auto halves = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (merged, _mm256_setr_epi32 (0, 2, 4, 6, 0, 0, 0, 0)));
        const auto ordered = _mm_shuffle_epi8 (halves, _mm_setr_epi8 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, -1, -1, -1, -1, -1));

        // Voices 0 to 7, then 7 to 10: eleven bytes in two stores.
        const auto first = static_cast<std::uint64_t> (_mm_cvtsi128_si64 (ordered));
        const auto last = static_cast<std::uint32_t> (_mm_cvtsi128_si32 (_mm_srli_si128 (ordered, 7)));
        std::memcpy (classes, &first, sizeof (first));
        std::memcpy (classes + 7, &last, sizeof (last));

        return static_cast<std::uint64_t> (_mm256_extract_epi64 (states, (Voices::count - 1) % 4));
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
    return fourLanes (&lanes(), seed, position, classes);
}

VelocityDraws::AllVoices::AllVoices() noexcept
    : draw (hasFourLanes() ? fourLanes : oneByOne), tables (hasFourLanes() ? &lanes() : nullptr)
{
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

VelocityDraws::AllVoices::AllVoices() noexcept : draw (oneByOne), tables (nullptr)
{
}
#endif

std::uint64_t VelocityDraws::allVoices (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept
{
    static const AllVoices chosen;
    return chosen (seed, position, classes);
}
