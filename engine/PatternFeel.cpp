#include "PatternFeel.h"
#include "DrumMidi.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    // SplitMix64: a small stream of its own, the same on every machine.
    struct FeelStream
    {
        std::uint64_t state;

        std::uint64_t next() noexcept
        {
            auto z = (state += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            return z ^ (z >> 31);
        }

        double uniform() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; } // [0, 1)
    };

    constexpr std::uint64_t fnvPrime = 0x100000001B3ULL;

    // fnvPrime^k: k zero bytes hashed at once, since each multiplies by the prime.
    constexpr auto primePowers = [] {
        std::array<std::uint64_t, 9> powers {};
        powers[0] = 1;
        for (std::size_t k = 1; k < powers.size(); ++k)
            powers[k] = powers[k - 1] * fnvPrime;
        return powers;
    }();

    // FNV-1a over value's eight little-endian bytes: the significant ones in
    // turn, then its high zero bytes in one multiplication. The values hashed
    // are mostly a byte or two, and the chain of multiplications is what a
    // hash waits on.
    void mix (std::uint64_t& hash, std::int64_t value) noexcept
    {
        const auto bits = static_cast<std::uint64_t> (value);
        if (bits < 0x100) // positions and classes: one byte, then seven zero ones
        {
            hash = (hash ^ bits) * primePowers[8];
            return;
        }

        const auto significant = static_cast<std::size_t> (std::bit_width (bits) + 7) / 8;
        for (std::size_t byte = 0; byte < significant; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= fnvPrime;
        }
        hash *= primePowers[8 - significant];
    }
}

std::array<std::uint64_t, Pattern::numVariations> PatternFeel::variationSeeds (const PatternSnapshot& pattern) noexcept
{
    // FNV-1a over what each variation stores, the variation first, then its
    // steps' hits, positions and classes; the variations side by side, as
    // their chains do not wait on each other.
    std::array<std::uint64_t, Pattern::numVariations> hashes {};
    for (std::size_t v = 0; v < hashes.size(); ++v)
    {
        hashes[v] = 0xCBF29CE484222325ULL;
        mix (hashes[v], static_cast<std::int64_t> (v));
    }

    for (int s = 0; s < Pattern::numSteps; ++s)
    {
        for (int v = 0; v < Pattern::numVariations; ++v)
        {
            const auto& step = pattern.step (v, s);
            auto& hash = hashes[static_cast<std::size_t> (v)];
            mix (hash, step.hits);
            mix (hash, step.position);
            for (int voice = 0; voice < Voices::count; ++voice)
                mix (hash, step.velocityClass (voice));
        }
    }

    return hashes;
}

void PatternFeel::drawFor (const PatternSnapshot& pattern, const FeelTable& table, PatternFeel& out) noexcept
{
    out.earlyLead = 0.0;

    // Filled in place: a table's draws below overwrite every cell anyway.
    if (table.isEmpty())
    {
        for (auto& variation : out.draws)
            for (auto& step : variation)
                step.fill (FeelDraw {});
        return;
    }

    out.earlyLead = std::clamp (table.largestEarlyOffset(), 0.0, FeelTable::maxOffset);

    const auto seeds = variationSeeds (pattern);

    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        FeelStream stream { seeds[static_cast<std::size_t> (v)] };

        for (int s = 0; s < Pattern::numSteps; ++s)
        {
            const auto& step = pattern.step (v, s);
            for (int voice = 0; voice < Voices::count; ++voice)
            {
                // Both uniforms drawn for every cell, so one cell's draw never
                // depends on whether another holds a hit.
                const auto uOffset = stream.uniform();
                const auto uVelocity = stream.uniform();
                auto d = table.draw (voice, s % Pattern::barPositions, step.velocityClass (voice), uOffset, uVelocity);
                d.offset = std::clamp (d.offset, -out.earlyLead, FeelTable::maxOffset);
                d.velocityRatio = std::isfinite (d.velocityRatio) ? std::clamp (d.velocityRatio, 0.0, 2.0) : 1.0;
                out.draws[static_cast<std::size_t> (v)][static_cast<std::size_t> (s)][static_cast<std::size_t> (voice)] = d;
            }
        }
    }
}

const FeelDraw& PatternFeel::draw (int variation, int storedStep, int voice) const noexcept
{
    static constexpr FeelDraw neutral {};
    if (variation < 0 || variation >= Pattern::numVariations || storedStep < 0 || storedStep >= Pattern::numSteps
        || voice < 0 || voice >= Voices::count)
        return neutral;

    return draws[static_cast<std::size_t> (variation)][static_cast<std::size_t> (storedStep)][static_cast<std::size_t> (voice)];
}

MidiStep PatternFeel::apply (MidiStep sound, int percent, const FeelDraw& draw) noexcept
{
    // A voice turned down to nothing stays silent.
    if (percent <= 0 || sound.valid <= 0 || sound.velocity <= 0)
        return sound;

    const auto f = std::min (percent, 100) / 100.0;
    sound.offset = f * draw.offset;

    const auto velocity = static_cast<double> (sound.velocity) * (1.0 + f * (draw.velocityRatio - 1.0));
    sound.velocity = static_cast<int> (std::round (std::clamp (velocity, 1.0, static_cast<double> (DrumMidi::maxDataValue))));
    return sound;
}

double PatternFeel::leadAt (int percent) const noexcept
{
    return percent <= 0 ? 0.0 : std::min (percent, 100) / 100.0 * earlyLead;
}
