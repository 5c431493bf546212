#pragma once

#include "StepToken.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// One hit's timing and weight as a drawn from a model's feel.
struct FeelDraw
{
    double offset = 0.0; // in sixteenths; negative is early; within +-FeelTable::maxOffset
    double velocityRatio = 1.0; // the hit's velocity over its velocity class's velocity

    bool operator== (const FeelDraw&) const = default;
};

// A model's feel: how its drummers place and weigh each hit, per voice
// (0..10), position in the bar (0..15) and velocity class (0..2), as
// quantiles of the offset from the nearest sixteenth and of the velocity
// over the class's velocity. Lives in its own file beside the model
// ("<model name>.feel"), so the model format is untouched and a model
// without one plays on the grid.
//
// The file, little-endian: "OVFL", version, then the sizes it was written
// with (voices, positions, classes, quantiles) as u32, then per voice,
// position and class: the count of real hits the quantiles came from (u32),
// the offset quantiles, then the velocity ratio quantiles (float32 each), at
// probabilities 0, 1/8, ..., 1.
class FeelTable
{
public:
    static constexpr double maxOffset = 1.0 / 3.0;
    static constexpr int numClasses = 3;
    static constexpr int numQuantiles = 9;
    // A hit at most twice its class's velocity: 127 over the soft class's 64.
    static constexpr double maxVelocityRatio = 2.0;
    static constexpr std::uint32_t version = 1;
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    struct Distribution
    {
        std::uint32_t count = 0; // real hits behind it, before shrinking toward the voice's feel
        std::array<float, numQuantiles> offset {}; // non-decreasing, within +-maxOffset
        std::array<float, numQuantiles> velocityRatio { 1, 1, 1, 1, 1, 1, 1, 1, 1 }; // non-decreasing, within [0, maxVelocityRatio]

        bool operator== (const Distribution&) const = default;
    };

    // Any thread, never blocks.
    bool isEmpty() const noexcept { return empty; } // a model without feel: plays as today
    double largestEarlyOffset() const noexcept { return largestEarly; } // >= 0, in sixteenths, <= maxOffset

    // Any thread, constant time, no allocation. One hit's draw from the
    // learned distributions, by inverse CDF of two uniforms in [0, 1) (the
    // quantiles joined by straight lines). Out-of-range arguments, or an
    // empty table, give the grid's draw.
    // Inline: every publication of a pattern draws for each of its cells.
    FeelDraw draw (int voice, int position, int velocityClass, double uOffset, double uVelocity) const noexcept
    {
        if (empty || voice < 0 || voice >= Voices::count || position < 0 || position >= Pattern::barPositions || velocityClass < 0
            || velocityClass >= numClasses)
            return {};

        const auto& cell = cells[static_cast<std::size_t> (cellIndex (voice, position, velocityClass))];
        // The quantiles were checked against these bounds; the clamps keep a
        // rounding step at the ends inside them too.
        return { std::clamp (interpolate (cell.offset, uOffset), -maxOffset, maxOffset),
                 std::clamp (interpolate (cell.velocityRatio, uVelocity), 0.0, maxVelocityRatio) };
    }

    // Any thread but the audio thread: the trainer fills the table this way.
    // The distribution must be valid (see read's checks); an invalid one is refused.
    bool set (int voice, int position, int velocityClass, const Distribution& distribution);
    const Distribution& distribution (int voice, int position, int velocityClass) const noexcept;

    // Untrusted bytes: a damaged file gives an empty table and a clear error, never a crash.
    static FeelTable read (const juce::MemoryBlock& bytes, juce::String& error);

    // The feel file of a model file: <model file name without extension>.feel beside it.
    static juce::File fileBeside (const juce::File& modelFile);

    // Any thread but the audio thread. A missing file is an empty table
    // without an error; anything else that cannot be read or is damaged is an
    // empty table with error completing "<feel file> ...".
    static FeelTable loadBeside (const juce::File& modelFile, juce::String& error);

    juce::MemoryBlock write() const;

    bool operator== (const FeelTable&) const = default;

private:
    static constexpr int numCells = Voices::count * Pattern::barPositions * numClasses;
    static int cellIndex (int voice, int position, int velocityClass) noexcept
    {
        return (voice * Pattern::barPositions + position) * numClasses + velocityClass;
    }

    static double interpolate (const std::array<float, numQuantiles>& q, double u) noexcept
    {
        // NaN and anything outside [0, 1) land on the ends.
        const auto x = std::isnan (u) ? 0.0 : std::clamp (u, 0.0, 1.0) * (numQuantiles - 1);
        const auto i = std::min (static_cast<int> (x), numQuantiles - 2);
        const auto t = x - i;
        const auto a = static_cast<double> (q[static_cast<std::size_t> (i)]);
        const auto b = static_cast<double> (q[static_cast<std::size_t> (i + 1)]);
        return a + t * (b - a);
    }
    static juce::String problemWith (const Distribution& distribution);

    std::array<Distribution, numCells> cells {};
    double largestEarly = 0.0;
    bool empty = true;
};
