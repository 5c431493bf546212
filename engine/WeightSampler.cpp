#include "WeightSampler.h"
#include "FastPower.h"
#include "ModelIndex.h"
#include "PortablePower.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr double unitRoundoff = 0x1p-53;

    // The margin around every boundary for n weights off by a relative
    // errorBound (see decide).
    double marginFor (int count, double errorBound) noexcept
    {
        return 4.0 * errorBound + (8.0 * count + 32.0) * unitRoundoff + 0x1p-1000;
    }

    // The first of the count non-decreasing values that is at least (or,
    // with strictly, above) value; count when none is. The halving moves by
    // arithmetic, not branches: the values searched for are as good as random.
    template<bool strictly>
    std::size_t firstReaching (const double* values, std::size_t count, double value) noexcept
    {
        if (count == 0)
            return 0;

        std::size_t first = 0;
        for (auto length = count; length > 1;)
        {
            const auto half = length / 2;
            const auto x = values[first + half - 1];
            first += half * static_cast<std::size_t> (strictly ? ! (x > value) : x < value);
            length -= half;
        }

        const auto x = values[first];
        return first + static_cast<std::size_t> (strictly ? ! (x > value) : x < value);
    }

    // The same for values whose answer mostly lies among the first few (the
    // entries are stored by weight, the heaviest first): the first eight
    // compared at once, halving only past them. Reads eight values even when
    // count is smaller (the index keeps the running sums readable that far).
    template<bool strictly>
    std::size_t firstReachingFromStart (const double* values, std::size_t count, double value) noexcept
    {
        constexpr std::size_t atOnce = ModelIndex::runningSumsReadAhead;
        unsigned reached = 0;

#if defined(__x86_64__)
        const auto v = _mm_set1_pd (value);
        for (std::size_t i = 0; i < atOnce; i += 2)
        {
            const auto x = _mm_loadu_pd (values + i);
            const auto hit = strictly ? _mm_cmpgt_pd (x, v) : _mm_cmpnlt_pd (x, v); // as firstReaching compares
            reached |= static_cast<unsigned> (_mm_movemask_pd (hit)) << i;
        }
#else
        for (std::size_t i = 0; i < atOnce; ++i)
            reached |= static_cast<unsigned> (strictly ? values[i] > value : ! (values[i] < value)) << i;
#endif

        if (count < atOnce)
            reached |= 1u << count; // none reaching within count answers count; what lies past it is not looked at
        if (reached != 0)
            return static_cast<std::size_t> (std::countr_zero (reached));

        return atOnce + firstReaching<strictly> (values + atOnce, count - atOnce, value);
    }
}

double WeightSampler::exactWeight (float x, double exponent) noexcept
{
    const auto weight = static_cast<double> (x);
    return exponent == 1.0 ? weight : PortablePower::pow (weight, exponent);
}

double WeightSampler::approximateWeights (const ModelFile& model, const ModelFile::TrieNode& node, double exponent,
                                          double& errorBound) noexcept
{
    const auto count = static_cast<std::size_t> (node.entryCount);
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    const auto* index = model.getIndex();

    if (exponent == 1.0)
    {
        // The weights themselves: exact, no bound needed for them.
        errorBound = 0.0;

        if (const auto* indexed = index != nullptr ? index->weights (node.offset) : nullptr)
            return FastPower::widen (indexed, weights.data(), count);

        const auto first = node.offset + ModelFile::nodeHeaderSize;
        double partial[4] {};
        auto unusable = false;

        for (std::size_t i = 0; i < count; ++i)
        {
            const auto x = model.floatAt (first + ModelFile::entrySize * i);
            unusable |= ! (x >= 0.0f && x <= std::numeric_limits<float>::max());
            weights[i] = static_cast<double> (x);
            partial[i % 4] += weights[i];
        }

        return unusable ? nan : (partial[0] + partial[1]) + (partial[2] + partial[3]);
    }

    // The logs come from the index when it has them.
    const double* logs = index != nullptr ? index->log2Weights (node.offset) : nullptr;

    if (logs == nullptr)
    {
        for (std::size_t i = 0; i < count; ++i)
            logWeights[i] = std::log2 (static_cast<double> (model.entry (node, static_cast<int> (i)).weight));
        logs = logWeights.data();
    }

    errorBound = FastPower::relativeError;
    return FastPower::powersOfTwo (logs, exponent, weights.data(), count);
}

// Why the approximate weights decide as the exact ones do. With weights off
// by at most a relative eta, and n entries, every running share that either
// computation forms (a prefix of the weights over their total, or 1 less a
// suffix over it) is within 2 eta + (4n + 3) u of the real share of the exact
// weights (u = 2^-53, counting every rounding of the sums, the division and
// the subtraction), and so is the exact computation's draw after each entry
// once its product and subtractions are counted. delta below is twice that,
// plus a term for shares that fall below the smallest normal double. A cut
// is decided when no running share lies within delta of top-p; a draw when
// the drawn point, for every cut still possible, lies more than delta from
// the boundaries of the entry it falls in, and that entry is kept by every
// such cut. Anything closer goes to the exact computation.
std::optional<int> WeightSampler::decide (int count, double total, double topp, double draw, double errorBound) noexcept
{
    const auto n = static_cast<std::size_t> (count);
    const auto delta = marginFor (count, errorBound);

    if (! (total > 0.0) || ! std::isfinite (total) || ! std::isfinite (topp))
        return std::nullopt;

    const auto inverseTotal = 1.0 / total;

    // The cut k lies in [earliest, latest]; the kept mass c_k in [keptLow, keptHigh].
    std::size_t earliest = n;
    double keptLow = 0.0, keptHigh = 0.0;

    // Forward, or from the end for a top-p near 1, where few entries lie past the cut.
    if (topp < 0.99)
    {
        const auto possible = (topp - delta) * total;
        const auto certain = (topp + delta) * total;

        // Whole blocks of four while even their end stays below top-p: the
        // exact running shares never decrease, so none inside reaches it.
        double running = 0.0;
        std::size_t j = 0;
        while (j + 4 <= n)
        {
            const auto block = (weights[j] + weights[j + 1]) + (weights[j + 2] + weights[j + 3]);
            if (running + block >= possible)
                break;
            running += block;
            j += 4;
        }

        auto found = false;
        while (j < n)
        {
            running += weights[j++];

            if (! found && running >= possible)
            {
                found = true;
                earliest = j;
                keptLow = running;
            }

            if (running >= certain)
                break;
        }

        keptHigh = running; // at the certain cut, or the whole mass when none was reached
        if (! found)
            keptLow = running;

        keptLow *= inverseTotal;
        keptHigh *= inverseTotal;
    }
    else
    {
        // The share before entry j is 1 less the mass from j on.
        const auto possible = (1.0 - topp + delta) * total;
        const auto certain = (1.0 - topp - delta) * total;

        if (! (possible >= 0.0))
        {
            keptLow = keptHigh = 1.0; // top-p is never reached: everything is kept
        }
        else
        {
            double tail = 0.0, earliestTail = 0.0, certainTail = 0.0;

            for (auto j = n - 1; j >= 1; --j)
            {
                tail += weights[j];
                if (tail > possible)
                    break;

                earliest = j;
                earliestTail = tail;

                if (tail <= certain)
                    certainTail = tail;
            }

            keptLow = 1.0 - earliestTail * inverseTotal;
            keptHigh = certain >= 0.0 ? 1.0 - certainTail * inverseTotal : 1.0;
        }
    }

    const auto drawLow = ((keptLow - delta) * draw - delta) * total;
    const auto drawHigh = ((keptHigh + delta) * draw + delta) * total;

    double before = 0.0;
    double running = 0.0;
    for (std::size_t j = 0; j < earliest; ++j)
    {
        running += weights[j];

        if (running > drawHigh)
        {
            if (j > 0 && ! (before < drawLow))
                return std::nullopt;
            return static_cast<int> (j);
        }

        before = running;
    }

    return std::nullopt;
}

// decide's forward cut and draw, on running sums formed in stored order as
// its own are: the exact weights at exponent 1 are the floats themselves, so
// the same margins hold with no error of the weights. The running sums never
// decrease, so the first to reach a value is found by halving.
std::optional<int> WeightSampler::decideOnRunning (const double* running, int count, double topp, double draw) noexcept
{
    const auto n = static_cast<std::size_t> (count);
    const auto total = n > 0 ? running[n - 1] : 0.0;
    const auto delta = marginFor (count, 0.0);

    if (! (total > 0.0) || ! std::isfinite (total) || ! std::isfinite (topp))
        return std::nullopt;

    const auto inverseTotal = 1.0 / total;

    // The cut lies from the first sum to reach top-p less the margin to the
    // first to reach it plus the margin (the whole mass when none does).
    const auto possible = firstReachingFromStart<false> (running, n, (topp - delta) * total);
    const auto certainAt = (topp + delta) * total;
    auto certain = possible;
    while (certain < n && running[certain] < certainAt) // mostly the same entry
        ++certain;
    const auto earliest = possible < n ? possible + 1 : n;
    const auto keptLow = (possible < n ? running[possible] : total) * inverseTotal;
    const auto keptHigh = (certain < n ? running[certain] : total) * inverseTotal;

    const auto drawLow = ((keptLow - delta) * draw - delta) * total;
    const auto drawHigh = ((keptHigh + delta) * draw + delta) * total;

    // The entry whose running sum first passes the highest point the draw
    // may be, if the lowest lies past the sum before it and every cut keeps it.
    const auto j = firstReachingFromStart<true> (running, earliest, drawHigh);
    if (j >= earliest || (j > 0 && ! (running[j - 1] < drawLow)))
        return std::nullopt;

    return static_cast<int> (j);
}

void WeightSampler::prefetch (const ModelFile& model, const ModelFile::TrieNode& node, double temperature) const noexcept
{
    const auto* index = model.getIndex();
    if (index == nullptr || node.entryCount == 0)
        return;

    const auto count = static_cast<std::size_t> (node.entryCount);

    // Every line the draw reads: the searches over the running sums wait on
    // each halving's load, so all of them are asked for at once beforehand.
    const void* read = nullptr;
    std::size_t bytes = 0;

    if (const auto* running = temperature == 1.0 ? index->runningSums (node.offset) : nullptr)
    {
        read = running;
        bytes = std::max (count, ModelIndex::runningSumsReadAhead) * sizeof (double);
    }
    else if (temperature == 1.0)
    {
        read = index->weights (node.offset);
        bytes = count * sizeof (float);
    }
    else
    {
        read = index->log2Weights (node.offset);
        bytes = count * sizeof (double);
    }

    constexpr std::size_t line = 64;
    if (read != nullptr)
        for (std::size_t at = 0; at < bytes + line - 1; at += line) // the last line too when the array straddles one more
            __builtin_prefetch (static_cast<const char*> (read) + std::min (at, bytes - 1));

    // The first entries, whose next steps are the ones most often drawn.
    __builtin_prefetch (model.data() + node.offset + ModelFile::nodeHeaderSize);
}

int WeightSampler::sampleExactly (const ModelFile& model, const ModelFile::TrieNode& node, double exponent, double topp,
                                  double draw) noexcept
{
    const auto n = node.entryCount;

    // The powers and their shares are computed once and shared by the sum, the
    // cut and the draw.
    double total = 0.0;
    for (int i = 0; i < n; ++i)
    {
        weights[static_cast<std::size_t> (i)] = exactWeight (model.entry (node, i).weight, exponent);
        total += weights[static_cast<std::size_t> (i)];
    }

    for (int i = 0; i < n; ++i)
        shares[static_cast<std::size_t> (i)] = weights[static_cast<std::size_t> (i)] / total;

    int kept = n;
    double cumulative = 0.0;
    for (int i = 0; i < n; ++i)
    {
        cumulative += shares[static_cast<std::size_t> (i)];

        if (cumulative >= topp)
        {
            kept = i + 1;
            break;
        }
    }

    auto r = cumulative * draw;

    for (int j = 0; j < kept; ++j)
    {
        r -= shares[static_cast<std::size_t> (j)];

        if (r <= 0.0)
            return j;
    }

    return -1;
}

int WeightSampler::sample (const ModelFile& model, const ModelFile::TrieNode& node, double temperature, double topp,
                           juce::Random& random) noexcept
{
    const auto exponent = 1.0 / temperature;

    if (const auto* index = exponent == 1.0 && node.entryCount > 0 ? model.getIndex() : nullptr)
    {
        if (const auto* running = index->runningSums (node.offset))
        {
            const auto draw = random.nextDouble();
            if (const auto pick = decideOnRunning (running, node.entryCount, topp, draw))
                return *pick;

            ++exactDecisions;
            return sampleExactly (model, node, exponent, topp, draw);
        }
    }

    double errorBound = 0.0;
    const auto total = node.entryCount > 0 ? approximateWeights (model, node, exponent, errorBound) : 0.0;
    const auto draw = random.nextDouble();

    if (const auto pick = decide (node.entryCount, total, topp, draw, errorBound))
        return *pick;

    ++exactDecisions;
    return sampleExactly (model, node, exponent, topp, draw);
}
