#include "FeelLearning.h"
#include "VelocityTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace
{
    using Quantiles = std::array<double, FeelTable::numQuantiles>;
    using FeelLearning::Weighted;

    struct Pool
    {
        std::vector<Weighted> values;
        Quantiles learned {};

        // Weighted hits count for shrinking as many equal ones as they carry information of.
        double effectiveCount() const
        {
            double sum = 0.0, squares = 0.0;
            for (const auto& v : values)
            {
                sum += v.weight;
                squares += v.weight * v.weight;
            }
            return squares > 0.0 ? sum * sum / squares : 0.0;
        }

        // Learns this pool's quantiles, leaning toward parent's by the
        // pseudo-count against count (by default its own effective count).
        void learnToward (const Quantiles& parent, double pseudoCount, std::optional<double> count = std::nullopt)
        {
            // An empty pool has nothing of its own to weigh, whatever count says.
            const auto n = values.empty() ? 0.0 : count.value_or (effectiveCount());
            const auto own = FeelLearning::weightedQuantiles (values);
            for (std::size_t i = 0; i < learned.size(); ++i)
                learned[i] = (n * own[i] + pseudoCount * parent[i]) / (n + pseudoCount);
        }
    };

    constexpr int beatPlaces = 4; // positions mod 4: on the beat, e, and, a
    constexpr int classes = FeelTable::numClasses;
    constexpr auto voices = static_cast<std::size_t> (Voices::count);
    constexpr auto positions = static_cast<std::size_t> (Pattern::barPositions);

    Quantiles constant (double value)
    {
        Quantiles q;
        q.fill (value);
        return q;
    }

    std::array<float, FeelTable::numQuantiles> toFloats (const Quantiles& q, double low, double high)
    {
        std::array<float, FeelTable::numQuantiles> out {};
        for (std::size_t i = 0; i < q.size(); ++i)
            out[i] = static_cast<float> (std::clamp (q[i], low, high));
        // Rounding to float keeps the order, the clamp too; this only makes sure.
        for (std::size_t i = 1; i < out.size(); ++i)
            out[i] = std::max (out[i], out[i - 1]);
        return out;
    }

    // What the learning found, level by level, for the table and for a
    // style that leans on these takes.
    struct Levels
    {
        std::vector<Pool> positionOffsets = std::vector<Pool> (voices * positions);
        std::vector<Pool> cellOffsets = std::vector<Pool> (voices * positions * classes);
        std::vector<Pool> cellRatios = std::vector<Pool> (voices * positions * classes);
    };

    Levels learnLevels (const std::vector<DrumCorpus::TimedHit>& hits, double k, const Levels* wider)
    {
        const auto weights = FeelLearning::playerWeights (hits);

        // Hits by voice and position, softest first, to be split into classes.
        std::vector<std::vector<std::size_t>> byCell (voices * positions);
        for (std::size_t i = 0; i < hits.size(); ++i)
        {
            const auto& h = hits[i];
            if (h.voice >= 0 && h.voice < Voices::count && h.position >= 0 && h.position < Pattern::barPositions)
                byCell[static_cast<std::size_t> (h.voice) * positions + static_cast<std::size_t> (h.position)].push_back (i);
        }

        // Offsets: voice > place in the beat > position > position and class.
        std::vector<Pool> voiceOffsets (voices), placeOffsets (voices * beatPlaces);
        // Ratios: voice and class > place in the beat and class > position and class.
        std::vector<Pool> voiceRatios (voices * classes), placeRatios (voices * beatPlaces * classes);
        Levels levels;

        for (std::size_t v = 0; v < voices; ++v)
        {
            for (std::size_t p = 0; p < positions; ++p)
            {
                auto& cell = byCell[v * positions + p];
                std::stable_sort (cell.begin(), cell.end(), [&hits] (auto a, auto b) { return hits[a].velocity < hits[b].velocity; });
                double total = 0.0;
                for (const auto i : cell)
                    total += weights[i];

                const auto place = p % beatPlaces;
                double below = 0.0;
                for (const auto i : cell)
                {
                    // The middle of the hit's share of the weighted ranks, against the classes' shares.
                    const auto& shares = Velocity::velocityProbabilities[v][p];
                    const auto u = (below + 0.5 * weights[i]) / total;
                    below += weights[i];
                    const auto c = static_cast<std::size_t> (u <= shares[0] ? 0 : (u <= shares[0] + shares[1] ? 1 : 2));

                    const auto w = weights[i];
                    const Weighted offset { std::clamp (hits[i].offset, -FeelTable::maxOffset, FeelTable::maxOffset), w };
                    const Weighted ratio { std::clamp (hits[i].velocity / FeelLearning::classVelocities[c], 0.0, FeelTable::maxVelocityRatio), w };

                    voiceOffsets[v].values.push_back (offset);
                    placeOffsets[v * beatPlaces + place].values.push_back (offset);
                    levels.positionOffsets[v * positions + p].values.push_back (offset);
                    levels.cellOffsets[(v * positions + p) * classes + c].values.push_back (offset);

                    voiceRatios[v * classes + c].values.push_back (ratio);
                    placeRatios[(v * beatPlaces + place) * classes + c].values.push_back (ratio);
                    levels.cellRatios[(v * positions + p) * classes + c].values.push_back (ratio);
                }
            }
        }

        for (std::size_t v = 0; v < voices; ++v)
        {
            // The voice's own pools lean toward the grid only when empty.
            voiceOffsets[v].learnToward (constant (0.0), voiceOffsets[v].values.empty() ? 1.0 : 0.0);
            for (std::size_t c = 0; c < classes; ++c)
                voiceRatios[v * classes + c].learnToward (constant (1.0), voiceRatios[v * classes + c].values.empty() ? 1.0 : 0.0);

            for (std::size_t place = 0; place < beatPlaces; ++place)
            {
                placeOffsets[v * beatPlaces + place].learnToward (voiceOffsets[v].learned, k);
                for (std::size_t c = 0; c < classes; ++c)
                    placeRatios[(v * beatPlaces + place) * classes + c].learnToward (voiceRatios[v * classes + c].learned, k);
            }

            for (std::size_t p = 0; p < positions; ++p)
            {
                auto& position = levels.positionOffsets[v * positions + p];
                position.learnToward (wider != nullptr ? wider->positionOffsets[v * positions + p].learned : placeOffsets[v * beatPlaces + p % beatPlaces].learned, k);
                for (std::size_t c = 0; c < classes; ++c)
                {
                    const auto i = (v * positions + p) * classes + c;
                    levels.cellOffsets[i].learnToward (position.learned, k);
                    // A class is a slice of the position's hits by loudness:
                    // its ratios lean as much as the position's velocities
                    // would, or a rare class of a well-played position (the
                    // kick's softest on the one) would take another's loudness.
                    levels.cellRatios[i].learnToward (wider != nullptr ? wider->cellRatios[i].learned : placeRatios[(v * beatPlaces + p % beatPlaces) * classes + c].learned, k,
                                                      position.effectiveCount());
                }
            }
        }
        return levels;
    }
}

int FeelLearning::classOfRank (int rank, int count, int voice, int position) noexcept
{
    const auto& shares = Velocity::velocityProbabilities[static_cast<std::size_t> (voice)][static_cast<std::size_t> (position)];
    // The middle of the hit's share of the ranks, against the classes' shares
    // taken in turn, as the generator draws them.
    const auto u = (rank + 0.5) / count;
    if (u <= shares[0])
        return 0;
    return u <= shares[0] + shares[1] ? 1 : 2;
}

std::array<double, FeelTable::numQuantiles> FeelLearning::quantiles (std::vector<double> values)
{
    Quantiles q {};
    if (values.empty())
        return q;

    std::sort (values.begin(), values.end());
    const auto last = static_cast<double> (values.size() - 1);
    for (std::size_t i = 0; i < q.size(); ++i)
    {
        const auto x = last * quantileProbabilities[i];
        const auto below = static_cast<std::size_t> (std::floor (x));
        const auto above = std::min (below + 1, values.size() - 1);
        q[i] = values[below] + (x - static_cast<double> (below)) * (values[above] - values[below]);
    }
    return q;
}

std::array<double, FeelTable::numQuantiles> FeelLearning::weightedQuantiles (std::vector<Weighted> values)
{
    Quantiles q {};
    if (values.empty())
        return q;

    std::stable_sort (values.begin(), values.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
    if (values.size() == 1)
        return constant (values.front().value);

    // Where each value sits: the middle of its weight, the first at 0 and the last at 1.
    std::vector<double> at (values.size());
    double before = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        at[i] = before + 0.5 * values[i].weight;
        before += values[i].weight;
    }
    const auto first = at.front(), span = at.back() - at.front();
    for (auto& a : at)
        a = (a - first) / span;

    std::size_t below = 0;
    for (std::size_t i = 0; i < q.size(); ++i)
    {
        const auto p = quantileProbabilities[i];
        while (below + 2 < at.size() && at[below + 1] <= p)
            ++below;
        const auto width = at[below + 1] - at[below];
        const auto t = width > 0.0 ? std::clamp ((p - at[below]) / width, 0.0, 1.0) : 0.0;
        q[i] = values[below].value + t * (values[below + 1].value - values[below].value);
    }
    return q;
}

std::vector<double> FeelLearning::playerWeights (const std::vector<DrumCorpus::TimedHit>& hits)
{
    std::map<int, double> perPlayer;
    for (const auto& h : hits)
        perPlayer[h.player] += 1.0;

    std::vector<double> weights;
    weights.reserve (hits.size());
    const auto share = static_cast<double> (hits.size()) / static_cast<double> (perPlayer.size());
    for (const auto& h : hits)
        weights.push_back (share / perPlayer[h.player]);
    return weights;
}

FeelTable FeelLearning::learn (const std::vector<DrumCorpus::TimedHit>& hits, const Options& options, const std::vector<DrumCorpus::TimedHit>& wider)
{
    const auto k = options.pseudoCount;
    std::optional<Levels> widerLevels;
    if (! wider.empty())
    {
        // The wider takes with the style's own: how all of them play.
        auto all = hits;
        all.insert (all.end(), wider.begin(), wider.end());
        widerLevels = learnLevels (all, k, nullptr);
    }
    const auto levels = learnLevels (hits, k, widerLevels ? &*widerLevels : nullptr);

    FeelTable table;
    for (std::size_t v = 0; v < voices; ++v)
        for (std::size_t p = 0; p < positions; ++p)
            for (std::size_t c = 0; c < classes; ++c)
            {
                const auto i = (v * positions + p) * classes + c;
                FeelTable::Distribution d;
                d.count = static_cast<std::uint32_t> (levels.cellOffsets[i].values.size());
                d.offset = toFloats (levels.cellOffsets[i].learned, -FeelTable::maxOffset, FeelTable::maxOffset);
                d.velocityRatio = toFloats (levels.cellRatios[i].learned, 0.0, FeelTable::maxVelocityRatio);
                table.set (static_cast<int> (v), static_cast<int> (p), static_cast<int> (c), d);
            }
    return table;
}
