#pragma once

#include "PatternSnapshot.h"

// A change made by hand to the stored pattern: one voice's hit at one stored
// step of one variation, set with a velocity class or cleared.
struct PatternEdit
{
    int variation = 0;
    int voice = 0;
    int step = 0; // the stored step, 0-31, before any shift
    bool hit = true;
    int velocityClass = 1; // 0, 1 or 2: the set hit's class

    bool operator== (const PatternEdit&) const = default;
};

namespace PatternEdits
{
    // Every index in range and a class of 0, 1 or 2.
    bool isValid (const PatternEdit& edit) noexcept;

    // Any thread, without allocating. Sets or clears the hit; false, leaving
    // the step as it was, when the edit is invalid or the step already holds
    // it. A cleared hit keeps its class: the force switches still play it.
    bool apply (PatternSnapshot& pattern, const PatternEdit& edit) noexcept;
}
