#pragma once

#include "DrumCorpus.h"
#include "FeelTable.h"

#include <vector>

// How a model's feel plays against real takes, per voice and bar position:
// the mean and spread (standard deviation) of the offsets, in sixteenths,
// and of the velocities, of the real hits and of the hits the plug-in plays
// at the default settings, on the grid (Feel 0) and with the feel (Feel 100).
// Played hits take their velocity class by the generator's shares at the
// position, then one draw from the table, as playback does.
namespace FeelReport
{
    struct Moments
    {
        double mean = 0.0, spread = 0.0;
    };

    struct Cell
    {
        int voice = 0, position = 0, realHits = 0;
        Moments realOffset, realVelocity;
        Moments gridOffset, gridVelocity; // as the plug-in plays without feel
        Moments feelOffset, feelVelocity; // with the feel at full
    };

    // Cells with at least minHits real hits, by voice and position; the real
    // moments weigh each player's hits together the same (TimedHit::player).
    std::vector<Cell> measure (const FeelTable& feel, const std::vector<DrumCorpus::TimedHit>& real, int minHits);

    // The goals: a mean offset within 0.1 of a sixteenth of the real one, a
    // mean velocity within 10 % of the real one, a spread within 25 % of the real one.
    bool offsetMeanMet (const Moments& played, const Moments& real) noexcept;
    bool velocityMeanMet (const Moments& played, const Moments& real) noexcept;
    bool spreadMet (const Moments& played, const Moments& real) noexcept;
}
