#pragma once

#include "FeelTable.h"
#include "PatternSnapshot.h"
#include "StepRenderer.h"

#include <array>
#include <cstdint>

// How one published pattern is played with feel: one draw per variation,
// stored step and voice from the model's feel, fixed with the pattern. The
// draws come from a random stream of their own, seeded from each variation's
// stored steps, so the generator's draws are untouched, the same pattern
// always gets the same draws (after a project reopens too) and a changed
// variation draws anew.
struct PatternFeel
{
    using Draws = std::array<std::array<std::array<FeelDraw, Voices::count>, Pattern::numSteps>, Pattern::numVariations>;

    Draws draws {};
    double earlyLead = 0.0; // the table's largest early offset, in sixteenths: how far ahead playback renders

    // Any thread but the audio thread: the draws for pattern from table; all
    // neutral for an empty table.
    static void drawFor (const PatternSnapshot& pattern, const FeelTable& table, PatternFeel& out) noexcept;

    // The seed of each variation's draws: FNV-1a over the variation's number
    // and each stored step's hits, position and classes, each as eight
    // little-endian bytes.
    static std::array<std::uint64_t, Pattern::numVariations> variationSeeds (const PatternSnapshot& pattern) noexcept;

    // Any thread, without allocating: out-of-range indices give the neutral draw.
    const FeelDraw& draw (int variation, int storedStep, int voice) const noexcept;

    // Any thread, without allocating: sound as it plays at feel percent
    // (0-100) with its draw: offset by percent of the draw's offset, its
    // velocity moved towards the draw's by as much. At 0 sound is unchanged.
    static MidiStep apply (MidiStep sound, int percent, const FeelDraw& draw) noexcept;

    // The lead playback renders ahead at feel percent, in sixteenths.
    double leadAt (int percent) const noexcept;
};
