// The trainer learns each model's feel: real hits timed against their
// sixteenth in the file's own musical time, their loudness against the
// velocity class they will play in, and sparse positions leaning on the
// voice's feel.
#include "EngineTestSupport.h"
#include "DrumCorpus.h"
#include "FeelLearning.h"
#include "VelocityTables.h"

#include <cmath>
#include <numeric>

using namespace testing_support;

namespace
{
    struct Note
    {
        double tick;
        int pitch;
        int velocity;
    };

    juce::MidiFile takeOf (int ticksPerQuarter, const std::vector<Note>& notes, const std::vector<std::pair<double, std::pair<int, int>>>& signatures = {})
    {
        juce::MidiMessageSequence track;
        // Tempo changes leave musical time as it is.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        track.addEvent (juce::MidiMessage::tempoMetaEvent (300000), ticksPerQuarter * 2.0);
        for (const auto& [tick, sig] : signatures)
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (sig.first, sig.second), tick);
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (10, n.pitch, (juce::uint8) n.velocity), n.tick);
            track.addEvent (juce::MidiMessage::noteOff (10, n.pitch), n.tick + 5);
        }
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (track);
        return file;
    }

    // Mean and standard deviation of the distribution a row of quantiles
    // draws from (straight lines between them), by a fine sweep of u.
    std::pair<double, double> moments (const std::function<double (double)>& drawAt)
    {
        constexpr int n = 4000;
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto x = drawAt ((i + 0.5) / n);
            sum += x;
            squares += x * x;
        }
        const auto mean = sum / n;
        return { mean, std::sqrt (std::max (0.0, squares / n - mean * mean)) };
    }

    std::pair<double, double> moments (const std::vector<double>& values)
    {
        const auto mean = std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
        double squares = 0.0;
        for (auto v : values)
            squares += (v - mean) * (v - mean);
        return { mean, std::sqrt (squares / (double) values.size()) };
    }

    // Velocity as playback gives it: the class by its share, then the class's velocity times the drawn ratio.
    double playedVelocity (const FeelTable& table, int voice, int position, double uClass, double uVelocity)
    {
        const auto& shares = Velocity::velocityProbabilities[(std::size_t) voice][(std::size_t) position];
        const auto c = Velocity::classForDraw (uClass, shares);
        return FeelLearning::classVelocities[(std::size_t) c] * table.draw (voice, position, c, 0.5, uVelocity).velocityRatio;
    }
}

TEST (FeelLearning, TimesEachHitAgainstItsSixteenthInTheFilesOwnTime)
{
    // The same take at two resolutions, with a tempo change, a bar of 3/4
    // (left out) and 4/4 again from its end: offsets in sixteenths, positions
    // from the 4/4 part's own bar lines.
    for (const auto tpq : { 96, 480 })
    {
        SCOPED_TRACE (tpq);
        const auto s = tpq / 4.0; // ticks a sixteenth
        const auto restart = 8 * 4 * s + 12 * s; // two 4/4 bars, then one of 3/4
        const auto take = takeOf (tpq,
                                  {
                                      { 0.125 * s, 36, 100 }, // kick a little late on the one
                                      { 4 * s - 0.25 * s, 38, 90 }, // snare early on two
                                      { 6 * s + 0.1 * s, 42, 50 }, // two hats on one step: the louder is timed
                                      { 6 * s - 0.2 * s, 42, 80 },
                                      { 16 * s + 15 * s + 0.55 * s, 42, 70 }, // nearest the next bar's one, early
                                      { 8 * 4 * s + 2 * s, 38, 100 }, // in the 3/4 bar: left out
                                      { restart + 5 * s + 0.3 * s, 38, 110 },
                                  },
                                  { { 0.0, { 4, 4 } }, { 8 * 4 * s, { 3, 4 } }, { restart, { 4, 4 } } });
        const auto result = DrumCorpus::readMidi (take, DrumCorpus::defaultVoiceMap());

        struct Expected
        {
            int voice, position;
            double offset;
            int velocity;
        };
        const std::vector<Expected> expected { { BD, 0, 0.125, 100 }, { SD, 4, -0.25, 90 }, { CH, 6, -0.2, 80 }, { CH, 0, -0.45, 70 }, { SD, 5, 0.3, 110 } };
        ASSERT_EQ (result.timedHits.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& hit = result.timedHits[i];
            const auto& want = expected[i];
            EXPECT_EQ (hit.voice, want.voice) << i;
            EXPECT_EQ (hit.position, want.position) << i;
            EXPECT_EQ (hit.velocity, want.velocity) << i;
            EXPECT_NEAR (hit.offset, want.offset, 1e-9) << i;
        }
    }
}

TEST (FeelLearning, LearnsBackKnownOffsetsAndVelocities)
{
    // Snares on two and four a tenth late, spread evenly over a fifth of a
    // sixteenth; hats on the off-beat eighths early by 0.05 to 0.15; each
    // a fixed velocity, plenty of hits.
    std::vector<DrumCorpus::TimedHit> hits;
    std::vector<double> snareOffsets, hatOffsets, hatVelocities;
    for (int take = 0; take < 10; ++take)
        for (int a = 0; a <= 40; ++a)
            for (const auto position : { 4, 12 })
            {
                hits.push_back ({ SD, position, 0.2 * a / 40.0, 110 });
                snareOffsets.push_back (0.2 * a / 40.0);
            }
    // Every hat velocity from 40 to 120 at every offset: timing and loudness independent.
    for (int a = 0; a <= 20; ++a)
        for (int b = 0; b <= 80; ++b)
            for (const auto position : { 2, 6, 10, 14 })
            {
                hits.push_back ({ CH, position, -0.15 + 0.1 * a / 20.0, 40 + b });
                hatOffsets.push_back (-0.15 + 0.1 * a / 20.0);
                hatVelocities.push_back (40 + b);
            }
    const auto table = FeelLearning::learn (hits);

    const auto [snareMean, snareSpread] = moments (snareOffsets);
    const auto [hatMean, hatSpread] = moments (hatOffsets);
    struct Case
    {
        int voice, position;
        double mean, spread;
    };
    for (const auto& c : { Case { SD, 4, snareMean, snareSpread }, Case { SD, 12, snareMean, snareSpread }, Case { CH, 6, hatMean, hatSpread } })
    {
        SCOPED_TRACE (testing::Message() << Voices::codes[(std::size_t) c.voice] << " at " << c.position);
        for (int velocityClass = 0; velocityClass < 3; ++velocityClass)
        {
            if (table.distribution (c.voice, c.position, velocityClass).count < 20)
                continue; // a class with few hits leans on the position's offsets: checked below
            const auto [mean, spread] = moments ([&] (double u) { return table.draw (c.voice, c.position, velocityClass, u, 0.5).offset; });
            EXPECT_NEAR (mean, c.mean, 0.01) << velocityClass;
            EXPECT_NEAR (spread, c.spread, 0.1 * c.spread) << velocityClass;
        }
    }

    // A snare always at 110: whichever class the generator gives it, it plays at 110.
    for (int velocityClass = 0; velocityClass < 3; ++velocityClass)
        for (const auto u : { 0.0, 0.3, 0.99 })
            EXPECT_NEAR (FeelLearning::classVelocities[(std::size_t) velocityClass] * table.draw (SD, 4, velocityClass, 0.5, u).velocityRatio, 110.0, 1e-3);

    // Hats from 40 to 120: the classes split them by loudness in the
    // generator's shares, so drawing a class and then a ratio plays them back.
    std::vector<double> played;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 20; ++j)
            played.push_back (playedVelocity (table, CH, 6, (i + 0.5) / 200, (j + 0.5) / 20));
    const auto [realMean, realSpread] = moments (hatVelocities);
    const auto [playedMean, playedSpread] = moments (played);
    EXPECT_NEAR (playedMean, realMean, 2.0);
    EXPECT_NEAR (playedSpread, realSpread, 0.1 * realSpread);

    // The counts say how many real hits each class had.
    std::uint32_t counted = 0;
    for (int velocityClass = 0; velocityClass < 3; ++velocityClass)
        counted += table.distribution (SD, 4, velocityClass).count;
    EXPECT_EQ (counted, 410u);
}

TEST (FeelLearning, SparsePositionsLeanOnTheVoicesFeelAndOffsetsStayWithinAThird)
{
    std::vector<DrumCorpus::TimedHit> hits;
    // The kick on the one and three, many times, a little late.
    for (int i = 0; i < 500; ++i)
        for (const auto position : { 0, 8 })
            hits.push_back ({ BD, position, 0.05, 100 });
    // Twice on the "and" of two, far late; once on the "e" of three, far early (past a third: clamped).
    hits.push_back ({ BD, 6, 0.3, 100 });
    hits.push_back ({ BD, 6, 0.3, 100 });
    hits.push_back ({ BD, 9, -0.45, 100 });
    // A lone tom with plenty of hits: its feel is its own.
    for (int i = 0; i < 200; ++i)
        hits.push_back ({ LT, 13, 0.2, 100 });
    const auto table = FeelLearning::learn (hits);

    auto meanOffset = [&] (int voice, int position) {
        double sum = 0.0;
        std::uint32_t n = 0;
        for (int c = 0; c < 3; ++c)
        {
            const auto& d = table.distribution (voice, position, c);
            sum += std::accumulate (d.offset.begin(), d.offset.end(), 0.0) / 9.0;
            ++n;
        }
        return sum / n;
    };

    EXPECT_NEAR (meanOffset (BD, 0), 0.05, 1e-3); // plenty: its own
    const auto sparse = meanOffset (BD, 6);
    EXPECT_GT (sparse, 0.05); // pulled late by its own hits,
    EXPECT_LT (sparse, 0.15); // but mostly the voice's
    const auto clamped = meanOffset (BD, 9);
    EXPECT_LT (clamped, 0.05);
    EXPECT_GT (clamped, -0.1);
    EXPECT_NEAR (meanOffset (BD, 3), 0.05 + 0.0, 0.03); // never played: the voice's feel, nearly
    EXPECT_NEAR (meanOffset (LT, 13), 0.2, 1e-3);
    EXPECT_NEAR (meanOffset (LT, 1), 0.2, 1e-3); // the tom's only feel is the one it has

    // A voice never played, or nothing at all, stays on the grid.
    EXPECT_EQ (table.draw (CY, 0, 1, 0.1, 0.9), FeelDraw {});
    const auto nothing = FeelLearning::learn ({});
    EXPECT_EQ (nothing.draw (SD, 4, 1, 0.0, 1.0), FeelDraw {});
    EXPECT_EQ (nothing.largestEarlyOffset(), 0.0);

    // Every quantile within a third of a sixteenth, and the table writes and reads back.
    EXPECT_LE (table.largestEarlyOffset(), FeelTable::maxOffset);
    EXPECT_GT (table.largestEarlyOffset(), 0.0);
    juce::String error;
    EXPECT_TRUE (FeelTable::read (table.write(), error) == table) << error;
}

TEST (FeelLearning, ClassesSplitTheHitsByLoudnessInTheGeneratorsShares)
{
    struct Case
    {
        int voice, position;
    };
    for (const auto& c : { Case { SD, 4 }, Case { CP, 1 }, Case { BD, 0 } })
    {
        const auto& shares = Velocity::velocityProbabilities[(std::size_t) c.voice][(std::size_t) c.position];
        constexpr int n = 1000;
        std::array<int, 3> counts {};
        int previous = 0;
        for (int r = 0; r < n; ++r)
        {
            const auto k = FeelLearning::classOfRank (r, n, c.voice, c.position);
            EXPECT_GE (k, previous); // louder never in a softer class
            previous = k;
            ++counts[(std::size_t) k];
        }
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR (counts[k] / (double) n, shares[k], 1.5 / n) << k;
    }

    // Quantiles of a known sample, linear between sorted values, the ends
    // at the 2nd and 98th percentiles.
    std::vector<double> hundred;
    for (int i = 100; i >= 0; --i)
        hundred.push_back (i);
    const auto q = FeelLearning::quantiles (hundred);
    const std::array<double, 9> expected { 2.0, 12.5, 25.0, 37.5, 50.0, 62.5, 75.0, 87.5, 98.0 };
    for (std::size_t i = 0; i < q.size(); ++i)
        EXPECT_NEAR (q[i], expected[i], 1e-9) << i;
    EXPECT_EQ (FeelLearning::quantiles ({ 3.0 }), (std::array<double, 9> { 3, 3, 3, 3, 3, 3, 3, 3, 3 }));
}

TEST (FeelLearning, EachPlayerWeighsTheSameHoweverManyHitsTheyPlayed)
{
    // Two drummers on the snare's two and four, one with nine times the hits
    // of the other: once apart in timing (late against early, at one
    // loudness), once in loudness (loud against soft, on the grid). Learned
    // with a player each, the feel is halfway between them; as one player,
    // the prolific drummer's, nearly.
    struct Case
    {
        const char* name;
        std::array<double, 2> offsets;
        std::array<int, 2> velocities;
        bool apart;
        double offset, velocity;
    };
    for (const auto& c : { Case { "timing, a player each", { 0.2, -0.1 }, { 100, 100 }, true, 0.05, 100.0 },
                           Case { "timing, one player", { 0.2, -0.1 }, { 100, 100 }, false, 0.17, 100.0 },
                           Case { "loudness, a player each", { 0.0, 0.0 }, { 120, 60 }, true, 0.0, 90.0 },
                           Case { "loudness, one player", { 0.0, 0.0 }, { 120, 60 }, false, 0.0, 114.0 } })
    {
        SCOPED_TRACE (c.name);
        std::vector<DrumCorpus::TimedHit> hits;
        // Interleaved, so that neither drummer comes first among equally loud hits.
        for (int i = 0; i < 1000; ++i)
        {
            const auto d = i % 10 == 0 ? 1 : 0;
            for (const auto position : { 4, 12 })
                hits.push_back ({ SD, position, c.offsets[(std::size_t) d], c.velocities[(std::size_t) d], c.apart ? d : 0 });
        }
        const auto table = FeelLearning::learn (hits);

        for (const auto position : { 4, 12 })
        {
            std::vector<double> offsets, velocities;
            for (int i = 0; i < 400; ++i)
                for (int j = 0; j < 40; ++j)
                {
                    const auto uClass = (i + 0.5) / 400, u = (j + 0.5) / 40;
                    const auto& shares = Velocity::velocityProbabilities[SD][(std::size_t) position];
                    offsets.push_back (table.draw (SD, position, Velocity::classForDraw (uClass, shares), u, 0.5).offset);
                    velocities.push_back (playedVelocity (table, SD, position, uClass, u));
                }
            EXPECT_NEAR (moments (offsets).first, c.offset, 0.02) << position;
            EXPECT_NEAR (moments (velocities).first, c.velocity, 4.0) << position;
        }
    }

    // Weights: every player's hits together weigh the same, all of them as many as there are hits.
    const std::vector<DrumCorpus::TimedHit> few { { SD, 4, 0.0, 100, 7 }, { SD, 4, 0.0, 100, 7 }, { SD, 4, 0.0, 100, 7 }, { BD, 0, 0.0, 100, 2 } };
    const auto weights = FeelLearning::playerWeights (few);
    const std::vector<double> expected { 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 };
    ASSERT_EQ (weights.size(), expected.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        EXPECT_NEAR (weights[i], expected[i], 1e-12) << i;
}

TEST (FeelLearning, WeightedQuantilesPlaceEachValueAtTheMiddleOfItsWeight)
{
    using W = FeelLearning::Weighted;
    // Equal weights: the plain quantiles, whatever the weight.
    std::vector<double> plain;
    std::vector<W> equal;
    for (int i = 0; i < 37; ++i)
    {
        plain.push_back (std::sin (i * 1.7));
        equal.push_back ({ std::sin (i * 1.7), 3.5 });
    }
    const auto a = FeelLearning::quantiles (plain), b = FeelLearning::weightedQuantiles (equal);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-12) << i;

    // Weights 1, 2 and 1 have their middles at 0.5, 2 and 3.5: at 0, 0.5
    // and 1 once the ends are at 0 and 1. Weights 3, 1 and 1: at 0, 2/3 and 1.
    struct Case
    {
        std::vector<W> values;
        double median, quarter;
    };
    for (const auto& c : { Case { { { 0.0, 1 }, { 10.0, 2 }, { 20.0, 1 } }, 10.0, 5.0 },
                           Case { { { 20.0, 1 }, { 0.0, 3 }, { 10.0, 1 } }, 7.5, 3.75 },
                           Case { { { 4.0, 1 } }, 4.0, 4.0 } })
    {
        const auto q = FeelLearning::weightedQuantiles (c.values);
        EXPECT_NEAR (q[4], c.median, 1e-9);
        EXPECT_NEAR (q[2], c.quarter, 1e-9);
        EXPECT_TRUE (std::is_sorted (q.begin(), q.end()));
    }
}

TEST (FeelLearning, AStylesSparsePositionsLeanOnHowTheWiderTakesPlayThem)
{
    // The style: kicks on the one, on the grid, often; twice on the "and" of
    // two. The wider takes: the kick on the "and" of two late, often.
    std::vector<DrumCorpus::TimedHit> style, wider;
    for (int i = 0; i < 300; ++i)
    {
        style.push_back ({ BD, 0, 0.0, 100 });
        wider.push_back ({ BD, 0, 0.0, 100, 1 });
        wider.push_back ({ BD, 6, 0.25, 80, 1 });
    }
    style.push_back ({ BD, 6, 0.0, 100 });
    style.push_back ({ BD, 6, 0.0, 100 });

    auto meanOffset = [] (const FeelTable& table, int position) {
        return moments ([&] (double u) { return table.draw (BD, position, 1, u, 0.5).offset; }).first;
    };
    const auto alone = FeelLearning::learn (style), leaning = FeelLearning::learn (style, {}, wider);
    EXPECT_NEAR (meanOffset (alone, 6), 0.0, 1e-6); // the style's voice is on the grid
    EXPECT_GT (meanOffset (leaning, 6), 0.15); // most of the wider takes' lateness, little of its own
    EXPECT_LT (meanOffset (leaning, 6), 0.25);
    EXPECT_NEAR (meanOffset (leaning, 0), 0.0, 1e-3); // plenty of its own: its own
}

TEST (FeelLearning, EveryClassOfAWellPlayedPositionKeepsItsOwnLoudness)
{
    // The kick on the one, 300 times at 110: its softest class holds only
    // 2.5 % of those hits, but it is a slice of a well-played position and
    // must not take the softer loudness it would lean toward. Twice on the
    // "and" of two at 110: too few, so that one leans. What it leans toward
    // plays the kick at 50: the wider takes' same position, or (without
    // them) the voice's other positions on the beat.
    struct Case
    {
        const char* name;
        bool wider;
    };
    for (const auto& c : { Case { "wider takes", true }, Case { "own takes only", false } })
    {
        std::vector<DrumCorpus::TimedHit> style, wider;
        for (int i = 0; i < 300; ++i)
        {
            style.push_back ({ BD, 0, 0.0, 110 });
            (c.wider ? wider : style).push_back ({ BD, c.wider ? 0 : 4, 0.0, 50 });
            wider.push_back ({ BD, 6, 0.0, 50 });
            if (! c.wider)
                style.push_back ({ BD, 2, 0.0, 50 });
        }
        style.push_back ({ BD, 6, 0.0, 110 });
        style.push_back ({ BD, 6, 0.0, 110 });
        if (! c.wider)
            wider.clear();
        const auto table = FeelLearning::learn (style, {}, wider);

        auto classVelocity = [&] (int position, int velocityClass) {
            return moments ([&] (double u) { return FeelLearning::classVelocities[(std::size_t) velocityClass] * table.draw (BD, position, velocityClass, 0.5, u).velocityRatio; }).first;
        };
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (classVelocity (0, k), 110.0, 110.0 * 0.08) << c.name << ", class " << k;
        auto played = moments ([&] (double u) { return playedVelocity (table, BD, 0, u, std::fmod (u * 997.0, 1.0)); });
        EXPECT_NEAR (played.first, 110.0, 110.0 * 0.05) << c.name;
        EXPECT_LT (played.second, 8.0) << c.name; // one loudness: no spread worth the name

        if (c.wider)
        {
            const auto sparse = moments ([&] (double u) { return playedVelocity (table, BD, 6, u, std::fmod (u * 997.0, 1.0)); }).first;
            EXPECT_LT (sparse, 65.0) << "two hits lean on the wider takes' fifties";
            EXPECT_GT (sparse, 50.0);
        }
    }
}
