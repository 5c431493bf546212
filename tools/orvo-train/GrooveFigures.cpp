/*
 * Turns bars of hit words into shares of bars with each figure. Bars come either from corpus
 * sequences, cut into consecutive bars of Pattern::barPositions steps, or from repeated seeded
 * generations, one bar per variation. measure ORs each bar's words into a mask of the voices it
 * sounds, tallies every figure per bar, then divides all tallies by the bar count.
 */
#include "GrooveFigures.h"

#include <algorithm>

bool GrooveFigures::hasBackbeat (const Bar& bar) noexcept
{
    // Step 0 is the one and steps 4 and 12 are beats 2 and 4 of a sixteen-step bar: the kick must
    // be on the one, and any backbeat voice will do on each of the others.
    return (bar[0] & (1 << BD)) != 0 && (bar[4] & backbeatVoices) != 0 && (bar[12] & backbeatVoices) != 0;
}

bool GrooveFigures::keepsEighths (const Bar& bar) noexcept
{
    // The even steps are the eight eighths; each needs some time-keeping voice, so a bar that
    // moves between hats and ride still counts.
    for (std::size_t s = 0; s < bar.size(); s += 2)
        if ((bar[s] & timeKeepingVoices) == 0)
            return false;
    return true;
}

bool GrooveFigures::keepsBeats (const Bar& bar) noexcept
{
    for (std::size_t s = 0; s < bar.size(); s += 4)
        if ((bar[s] & timeKeepingVoices) == 0)
            return false;
    return true;
}

int GrooveFigures::hitsOf (const Bar& bar, int voices) noexcept
{
    // Counts steps, not voices: a step with both hats counts once.
    return static_cast<int> (std::count_if (bar.begin(), bar.end(), [voices] (int word) { return (word & voices) != 0; }));
}

GrooveFigures::Figures GrooveFigures::measure (const std::vector<Bar>& bars, const std::set<Bar>* training)
{
    Figures f;
    f.bars = static_cast<std::int64_t> (bars.size());
    // An empty list gives all shares as 0 and avoids dividing by zero below.
    if (bars.empty())
        return f;

    std::int64_t sounding = 0, found = 0;
    for (const auto& bar : bars)
    {
        int voices = 0;
        for (const auto word : bar)
            voices |= word;

        f.backbeat += hasBackbeat (bar) ? 1.0 : 0.0;
        f.eighths += keepsEighths (bar) ? 1.0 : 0.0;
        f.beats += keepsBeats (bar) ? 1.0 : 0.0;
        f.silent += voices == 0 ? 1.0 : 0.0;
        for (int v = 0; v < Voices::count; ++v)
            f.voices[static_cast<std::size_t> (v)] += (voices >> v) & 1;
        const auto rides = hitsOf (bar, rideVoice);
        f.rideKeepsTime += rides >= keepsTime ? 1.0 : 0.0;
        const auto hatsKeep = hitsOf (bar, hatVoices) >= keepsTime;
        f.hatsKeepTime += hatsKeep ? 1.0 : 0.0;
        // A bar with 3 ride steps and 3 hat steps reaches keepsTime on neither, so it counts as no
        // hand.
        f.noHand += ! hatsKeep && rides < keepsTime ? 1.0 : 0.0;
        // Three ride steps make neither a stray nor time-keeping.
        const auto stray = rides >= 1 && rides <= mostStrayHits;
        f.strayRide += stray ? 1.0 : 0.0;
        f.strayRideAfterTheOne += stray && (bar[0] & rideVoice) == 0 ? 1.0 : 0.0;
        f.rideHits += rides;

        // Silent bars are left out of the verbatim share's denominator.
        if (training != nullptr && voices != 0)
        {
            ++sounding;
            found += training->count (bar) > 0 ? 1 : 0;
        }
    }

    const auto n = static_cast<double> (bars.size());
    f.backbeat /= n;
    f.eighths /= n;
    f.beats /= n;
    f.silent /= n;
    for (auto& v : f.voices)
        v /= n;
    f.rideKeepsTime /= n;
    f.hatsKeepTime /= n;
    f.noHand /= n;
    f.strayRide /= n;
    f.strayRideAfterTheOne /= n;
    f.rideHits /= n;
    f.verbatim = sounding > 0 ? static_cast<double> (found) / static_cast<double> (sounding) : 0.0;
    return f;
}

std::vector<GrooveFigures::Bar> GrooveFigures::barsOf (const std::vector<DrumCorpus::Sequence>& sequences)
{
    std::vector<Bar> bars;
    for (const auto& sequence : sequences)
        for (std::size_t start = 0; start + Pattern::barPositions <= sequence.tokens.size(); start += Pattern::barPositions)
        {
            Bar bar {};
            for (std::size_t s = 0; s < bar.size(); ++s)
                bar[s] = sequence.tokens[start + s] & Tokens::hitMask;
            bars.push_back (bar);
        }
    return bars;
}

std::vector<GrooveFigures::Bar> GrooveFigures::generate (const ModelFile& model, const GeneratorSettings& settings, int generations,
                                                         std::int64_t seed)
{
    VariationGenerator generator;
    generator.seed (seed, seed + 1);

    std::vector<Bar> bars;
    bars.reserve (static_cast<std::size_t> (generations) * Pattern::numVariations);
    PatternSnapshot pattern;
    for (int g = 0; g < generations; ++g)
    {
        // The pattern is filled again on each pass, and each variation's bar is copied out, giving
        // generations × numVariations bars.
        generator.generate (model, settings, -1, false, pattern);
        for (int v = 0; v < Pattern::numVariations; ++v)
        {
            Bar bar {};
            for (int s = 0; s < Pattern::barPositions; ++s)
                bar[static_cast<std::size_t> (s)] = pattern.step (v, s).hits & Tokens::hitMask;
            bars.push_back (bar);
        }
    }
    return bars;
}
