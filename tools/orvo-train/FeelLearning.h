#pragma once

#include "DrumCorpus.h"
#include "FeelTable.h"

#include <array>
#include <vector>

// A model's feel learned from the takes it is trained on: per voice, bar
// position and velocity class, quantiles of how far real hits fall from
// their sixteenth and of how loud they are against their class's velocity.
//
// Classes: the generator gives each hit a velocity class by fixed shares per
// voice and position, played at 64, the voice's velocity (100 by default)
// and 127. The real hits at a voice and position are split by loudness in
// those same shares (the softest share is class 0, the loudest class 2), so
// that drawing a class by its share and then a ratio from its quantiles
// gives back the real hits' velocities there.
//
// Players: each hit carries the player whose take it is, and every player's
// hits together weigh as much as any other player's, so that one prolific
// drummer does not set the feel of a style several drummers play. Quantiles
// and class splits are of the weighted hits; a pool's count of hits for
// shrinking is its effective count, (sum of weights)^2 / (sum of squares).
// With one player every hit weighs 1.
//
// Shrinking: where a cell has few hits, its quantiles lean toward those of
// a wider pool of the same voice, by a pseudo-count blend of the quantile
// functions, q = (n q_cell + k q_pool) / (n + k). Offsets pool from the
// cell to its position (all classes), to the positions of the same place in
// the beat (position mod 4), to the whole voice; ratios, which mean something
// only within a class, from the cell to the same place in the beat and class,
// to the voice's class. A cell's ratios lean by its position's count of hits,
// not its own: a class is a slice of the position's hits by loudness, so the
// classes lean together as the position's velocities would, and a class with
// a small share of a well-played position keeps its own loudness. A pool
// with no hits at all is the grid (offset 0, ratio 1).
//
// Wider takes (a style's background: the other styles) change where a small
// style leans: its positions' offsets lean toward how all the takes, its
// own and the wider, play that very position, and its cells' ratios toward
// theirs, rather than toward the style's own average over the beat.
namespace FeelLearning
{
    // The velocity a class plays at with the voice at its default velocity.
    static constexpr std::array<double, FeelTable::numClasses> classVelocities { 64.0, 100.0, 127.0 };

    struct Options
    {
        double pseudoCount = 20.0; // k: the hits a cell needs to weigh as much as its pool
    };

    // Class of the hit ranked r (0 the softest) of n at a voice and position.
    int classOfRank (int rank, int count, int voice, int position) noexcept;

    // What each stored quantile is of the real hits: eighths, but the ends are
    // the 2nd and 98th percentiles rather than the extremes, so that one stray
    // hit among many does not stretch an eighth of every draw toward it.
    static constexpr std::array<double, FeelTable::numQuantiles> quantileProbabilities { 0.02, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.98 };

    // Quantiles at those probabilities, linear between sorted values; empty input gives zeros.
    std::array<double, FeelTable::numQuantiles> quantiles (std::vector<double> values);

    struct Weighted
    {
        double value = 0.0, weight = 1.0; // weight > 0
    };

    // Quantiles of weighted values: sorted, each value sits at the middle of
    // its weight's share of the whole, scaled so that the first and last sit
    // at 0 and 1, linear between. Equal weights give quantiles (values).
    std::array<double, FeelTable::numQuantiles> weightedQuantiles (std::vector<Weighted> values);

    // Each hit's weight: every player's hits together weigh the same, and all
    // of them together as many as there are hits.
    std::vector<double> playerWeights (const std::vector<DrumCorpus::TimedHit>& hits);

    // wider: the takes small cells lean toward besides the style's own (none: the voice's feel).
    FeelTable learn (const std::vector<DrumCorpus::TimedHit>& hits, const Options& options = {},
                     const std::vector<DrumCorpus::TimedHit>& wider = {});
}
