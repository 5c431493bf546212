#include "PatternFeel.h"
#include "DrumMidi.h"

#include <algorithm>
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

    // FNV-1a over what a variation stores: its hits, positions and classes.
    std::uint64_t variationSeed (const PatternSnapshot& pattern, int variation) noexcept
    {
        std::uint64_t hash = 0xCBF29CE484222325ULL;
        const auto mix = [&hash] (std::int64_t value) {
            for (int byte = 0; byte < 8; ++byte)
            {
                hash ^= static_cast<std::uint64_t> (value >> (8 * byte)) & 0xFFu;
                hash *= 0x100000001B3ULL;
            }
        };

        mix (variation);
        for (const auto& step : pattern.steps[static_cast<std::size_t> (variation)])
        {
            mix (step.hits);
            mix (step.position);
            for (int voice = 0; voice < Voices::count; ++voice)
                mix (step.velocityClass (voice));
        }
        return hash;
    }
}

void PatternFeel::drawFor (const PatternSnapshot& pattern, const FeelTable& table, PatternFeel& out) noexcept
{
    out.draws = {};
    out.earlyLead = 0.0;

    if (table.isEmpty())
        return;

    out.earlyLead = std::clamp (table.largestEarlyOffset(), 0.0, FeelTable::maxOffset);

    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        FeelStream stream { variationSeed (pattern, v) };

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
