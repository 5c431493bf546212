/*
 * Measures the weighted mean and spread of real offsets and velocities, per voice and bar position
 * with enough real hits, against what the table yields. The grid side weighs each class's fixed
 * velocity by its share. The feel side sweeps evenly spaced uniforms through the table for every
 * class, with the same weights. The goal checks then compare played moments with real ones.
 */
#include "FeelReport.h"
#include "FeelLearning.h"
#include "VelocityTables.h"

#include <cmath>

namespace
{
    struct Sum
    {
        double weight = 0.0, sum = 0.0, squares = 0.0;

        void add (double x, double w = 1.0)
        {
            weight += w;
            sum += w * x;
            squares += w * x * x;
        }

        FeelReport::Moments moments() const
        {
            if (weight <= 0.0)
                return {};
            const auto mean = sum / weight;
            // Population variance as E[x²] minus the squared mean; rounding can leave it slightly
            // negative, hence the floor at 0. A weightless sum gives zeros.
            return { mean, std::sqrt (std::max (0.0, squares / weight - mean * mean)) };
        }
    };

    // Draws sit at midpoints (i + 0.5) / 256, so the first is near 0.002 and none falls at 0 or 1.
    constexpr int sweep = 256; // draws per class, at evenly spaced uniforms
}

std::vector<FeelReport::Cell> FeelReport::measure (const FeelTable& feel, const std::vector<DrumCorpus::TimedHit>& real, int minHits)
{
    std::vector<Cell> cells;
    // Each player's hits together weigh the same, as the feel learns them (all 1 with one player).
    const auto weights = FeelLearning::playerWeights (real);
    for (int voice = 0; voice < Voices::count; ++voice)
    {
        for (int position = 0; position < Pattern::barPositions; ++position)
        {
            Sum realOffset, realVelocity;
            // This is a raw count compared with minHits, while the moments use the player weights.
            int hits = 0;
            for (std::size_t i = 0; i < real.size(); ++i)
            {
                const auto& h = real[i];
                if (h.voice != voice || h.position != position)
                    continue;
                realOffset.add (h.offset, weights[i]);
                realVelocity.add (h.velocity, weights[i]);
                ++hits;
            }
            // The hits == 0 test skips empty cells even when minHits is 0 or less.
            if (hits < minHits || hits == 0)
                continue;

            Sum gridOffset, gridVelocity, feelOffset, feelVelocity;
            const auto& shares = Velocity::velocityProbabilities[(std::size_t) voice][(std::size_t) position];
            for (int c = 0; c < FeelTable::numClasses; ++c)
            {
                const auto share = shares[(std::size_t) c];
                const auto velocity = FeelLearning::classVelocities[(std::size_t) c];
                gridOffset.add (0.0, share);
                // Shares 0.2, 0.5 and 0.3 give a grid mean velocity of 12.8 + 50 + 38.1 = 100.9.
                gridVelocity.add (velocity, share);
                for (int i = 0; i < sweep; ++i)
                {
                    const auto u = (i + 0.5) / sweep;
                    const auto d = feel.draw (voice, position, c, u, u);
                    // Offset and velocity are drawn apart; each is swept on its own.
                    feelOffset.add (d.offset, share / sweep);
                    // Each draw weighs share / sweep, so a class's whole sweep weighs its share.
                    feelVelocity.add (std::min (127.0, std::round (velocity * d.velocityRatio)), share / sweep);
                }
            }

            Cell cell;
            cell.voice = voice;
            cell.position = position;
            cell.realHits = hits;
            cell.realOffset = realOffset.moments();
            cell.realVelocity = realVelocity.moments();
            cell.gridOffset = gridOffset.moments();
            cell.gridVelocity = gridVelocity.moments();
            cell.feelOffset = feelOffset.moments();
            cell.feelVelocity = feelVelocity.moments();
            cells.push_back (cell);
        }
    }
    return cells;
}

bool FeelReport::offsetMeanMet (const Moments& played, const Moments& real) noexcept
{
    return std::abs (played.mean - real.mean) <= 0.1;
}

bool FeelReport::velocityMeanMet (const Moments& played, const Moments& real) noexcept
{
    // The bound is relative to the real mean: a real mean of 90 accepts 81 to 99.
    return std::abs (played.mean - real.mean) <= 0.1 * real.mean;
}

bool FeelReport::spreadMet (const Moments& played, const Moments& real) noexcept
{
    // A real spread of 0 accepts only an equal spread.
    return std::abs (played.spread - real.spread) <= 0.25 * real.spread;
}
