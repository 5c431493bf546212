#pragma once

#include <cstddef>
#include <cstdint>

// A step's velocity classes when every voice is drawn: the k-th of eleven
// draws of the framework's generator from seed for voice k, each class
// decided on the generator's state (Velocity::classForState). Written once
// for one voice at a time and once for four voices a vector, which the
// processor runs where it has AVX2; both give the same classes. Any thread
// that owns the seed; allocates nothing.
namespace VelocityDraws
{
    // classes[0..10] for bar position 0-15; returns the seed the draws leave.
    std::uint64_t allVoices (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept;

    // The same, with the way and its tables found once for many steps (a
    // generation's) rather than at every step.
    class AllVoices
    {
    public:
        AllVoices() noexcept;

        std::uint64_t operator() (std::uint64_t seed, std::size_t position, std::int8_t* classes) const noexcept
        {
            return draw (tables, seed, position, classes);
        }

    private:
        using Draw = std::uint64_t (*) (const void*, std::uint64_t, std::size_t, std::int8_t*) noexcept;
        Draw draw;
        const void* tables;
    };

    // The two ways, for tests: one voice at a time, and four a vector (only
    // where hasFourLanes()).
    std::uint64_t allVoicesOneByOne (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept;
    std::uint64_t allVoicesFourLanes (std::uint64_t seed, std::size_t position, std::int8_t* classes) noexcept;
    bool hasFourLanes() noexcept;
}
