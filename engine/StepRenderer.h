#pragma once

#include "PatternSnapshot.h"

#include <array>

// What one voice plays on one step: all fields zero when it does not sound.
struct MidiStep
{
    int note = 0;
    int velocity = 0;
    int valid = 0;
    double swing = 0.0; // fraction of a thirty-second note

    bool operator== (const MidiStep&) const = default;
};

// The performance controls that shape a stored step, read once by the caller.
struct RenderSettings
{
    struct Voice
    {
        int pitch = 36;
        int velocity = 100;
        int density = 100;
        int shift = 0;
        bool enabled = true;

        bool operator== (const Voice&) const = default;
    };

    int patternLength = 16;
    int densityMain = 100;
    int velocityMain = 100;
    bool fourFloor = false;
    bool forceSnare = false;
    bool forceOpenHat = false;
    int swing = 50;
    std::array<Voice, Voices::count> voices {};

    bool operator== (const RenderSettings&) const = default;
};

// One voice on one step, with the reasons for what it plays: the stored step
// it reads after its shift, whether a hit is stored there, whether density
// thinning drops it and whether a force switch makes it sound.
struct RenderedStep
{
    MidiStep sound;
    int storedStep = 0;
    bool storedHit = false;
    bool thinned = false; // a stored hit that density drops
    bool forced = false;
    int velocityClass = 0; // of the stored step, for this voice
};

namespace StepRenderer
{
    // Constant time, no allocation, no locks: safe on the audio thread.
    MidiStep render (const RenderSettings& settings, const PatternSnapshot& pattern, int voice, int step, int variation) noexcept;

    // The same, with its reasons; an out-of-range voice or variation gives the empty result.
    RenderedStep describe (const RenderSettings& settings, const PatternSnapshot& pattern, int voice, int step, int variation) noexcept;

    // The stored step a voice plays at a step: a shift of n plays stored step i
    // at step i + 4n, wrapping at the pattern length.
    int storedStep (const RenderSettings& settings, int voice, int step) noexcept;
}
