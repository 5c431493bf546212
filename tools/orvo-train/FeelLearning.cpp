#include "FeelLearning.h"
#include "VelocityTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Quantiles = std::array<double, FeelTable::numQuantiles>;

    struct Pool
    {
        std::vector<double> values;
        Quantiles learned {};

        // Learns this pool's quantiles, leaning toward parent's by the pseudo-count.
        void learnToward (const Quantiles& parent, double pseudoCount)
        {
            const auto n = static_cast<double> (values.size());
            const auto own = FeelLearning::quantiles (values);
            for (std::size_t i = 0; i < learned.size(); ++i)
                learned[i] = (n * own[i] + pseudoCount * parent[i]) / (n + pseudoCount);
        }
    };

    constexpr int beatPlaces = 4; // positions mod 4: on the beat, e, and, a
    constexpr int classes = FeelTable::numClasses;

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

FeelTable FeelLearning::learn (const std::vector<DrumCorpus::TimedHit>& hits, const Options& options)
{
    constexpr auto voices = static_cast<std::size_t> (Voices::count);
    constexpr auto positions = static_cast<std::size_t> (Pattern::barPositions);

    // Hits by voice and position, softest first, to be split into classes.
    std::vector<std::vector<DrumCorpus::TimedHit>> byCell (voices * positions);
    for (const auto& h : hits)
        if (h.voice >= 0 && h.voice < Voices::count && h.position >= 0 && h.position < Pattern::barPositions)
            byCell[static_cast<std::size_t> (h.voice) * positions + static_cast<std::size_t> (h.position)].push_back (h);

    // Offsets: voice > place in the beat > position > position and class.
    std::vector<Pool> voiceOffsets (voices), placeOffsets (voices * beatPlaces), positionOffsets (voices * positions),
        cellOffsets (voices * positions * classes);
    // Ratios: voice and class > place in the beat and class > position and class.
    std::vector<Pool> voiceRatios (voices * classes), placeRatios (voices * beatPlaces * classes), cellRatios (voices * positions * classes);

    for (std::size_t v = 0; v < voices; ++v)
    {
        for (std::size_t p = 0; p < positions; ++p)
        {
            auto& cell = byCell[v * positions + p];
            std::stable_sort (cell.begin(), cell.end(), [] (const auto& a, const auto& b) { return a.velocity < b.velocity; });
            const auto place = p % beatPlaces;
            for (std::size_t r = 0; r < cell.size(); ++r)
            {
                const auto c = static_cast<std::size_t> (classOfRank (static_cast<int> (r), static_cast<int> (cell.size()), static_cast<int> (v), static_cast<int> (p)));
                const auto offset = std::clamp (cell[r].offset, -FeelTable::maxOffset, FeelTable::maxOffset);
                const auto ratio = std::clamp (cell[r].velocity / classVelocities[c], 0.0, FeelTable::maxVelocityRatio);

                voiceOffsets[v].values.push_back (offset);
                placeOffsets[v * beatPlaces + place].values.push_back (offset);
                positionOffsets[v * positions + p].values.push_back (offset);
                cellOffsets[(v * positions + p) * classes + c].values.push_back (offset);

                voiceRatios[v * classes + c].values.push_back (ratio);
                placeRatios[(v * beatPlaces + place) * classes + c].values.push_back (ratio);
                cellRatios[(v * positions + p) * classes + c].values.push_back (ratio);
            }
        }
    }

    const auto k = options.pseudoCount;
    FeelTable table;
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
            auto& position = positionOffsets[v * positions + p];
            position.learnToward (placeOffsets[v * beatPlaces + p % beatPlaces].learned, k);
            for (std::size_t c = 0; c < classes; ++c)
            {
                const auto i = (v * positions + p) * classes + c;
                cellOffsets[i].learnToward (position.learned, k);
                cellRatios[i].learnToward (placeRatios[(v * beatPlaces + p % beatPlaces) * classes + c].learned, k);

                FeelTable::Distribution d;
                d.count = static_cast<std::uint32_t> (cellOffsets[i].values.size());
                d.offset = toFloats (cellOffsets[i].learned, -FeelTable::maxOffset, FeelTable::maxOffset);
                d.velocityRatio = toFloats (cellRatios[i].learned, 0.0, FeelTable::maxVelocityRatio);
                table.set (static_cast<int> (v), static_cast<int> (p), static_cast<int> (c), d);
            }
        }
    }
    return table;
}
