// The draws a pattern plays with: fixed with the pattern, taken from the
// model's feel, and how one draw moves a note at a feel amount.
#include "EngineTestSupport.h"
#include "FeelTestSupport.h"
#include "PatternFeel.h"

#include <set>

using namespace testing_support;

namespace
{
    FeelTable snareOnTwoTable()
    {
        FeelTable table;
        EXPECT_TRUE (table.set (SD, 4, 1, evenSpread (50)));
        return table;
    }

    PatternSnapshot snareOnTwo()
    {
        PatternSnapshot p;
        for (int v = 0; v < Pattern::numVariations; ++v)
            for (int s : { 4, 20 })
            {
                auto& step = p.step (v, s);
                step.hits = 1 << SD;
                step.position = s % 16;
                step.numVelocityClasses = Voices::count;
                step.velocityClasses[SD] = 1;
            }
        return p;
    }

    std::unique_ptr<PatternFeel> drawn (const PatternSnapshot& pattern, const FeelTable& table)
    {
        auto feel = std::make_unique<PatternFeel>();
        PatternFeel::drawFor (pattern, table, *feel);
        return feel;
    }
}

TEST (PatternFeel, DrawsAreFixedWithThePatternAndAChangedVariationDrawsAnew)
{
    const auto table = snareOnTwoTable();
    const auto pattern = snareOnTwo();
    const auto first = drawn (pattern, table);
    EXPECT_EQ (drawn (pattern, table)->draws, first->draws) << "the same pattern, the same draws";

    // An edit in variation 3 (a kick added) redraws variation 3 alone.
    auto edited = pattern;
    edited.step (3, 0).hits |= 1 << BD;
    const auto second = drawn (edited, table);
    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        const auto same = second->draws[(size_t) v] == first->draws[(size_t) v];
        EXPECT_EQ (same, v != 3) << "variation " << v;
    }
}

TEST (PatternFeel, DrawsComeFromTheModelsFeelForEachStoredStepsPlaceAndClass)
{
    const auto table = snareOnTwoTable();
    const auto feel = drawn (snareOnTwo(), table);
    EXPECT_DOUBLE_EQ (feel->earlyLead, table.largestEarlyOffset());
    EXPECT_NEAR (feel->earlyLead, 0.2, 1e-6);

    // The snare on the second beat of either bar draws from its learned spread,
    // and the sixteen draws are spread, not one value.
    std::set<double> offsets;
    for (int v = 0; v < Pattern::numVariations; ++v)
        for (int s : { 4, 20 })
        {
            const auto& d = feel->draw (v, s, SD);
            EXPECT_GE (d.offset, -0.2 - 1e-6);
            EXPECT_LE (d.offset, 0.2 + 1e-6);
            EXPECT_GE (d.velocityRatio, 0.6 - 1e-6);
            EXPECT_LE (d.velocityRatio, 1.4 + 1e-6);
            offsets.insert (d.offset);
        }
    EXPECT_EQ (offsets.size(), 16u);

    // A place the model knows nothing of stays on the grid, and so does
    // everything when the model has no feel; out-of-range cells are neutral.
    EXPECT_EQ (feel->draw (0, 5, SD), FeelDraw {});
    EXPECT_EQ (feel->draw (0, 4, BD), FeelDraw {});
    EXPECT_EQ (feel->draw (8, 4, SD), FeelDraw {});
    EXPECT_EQ (feel->draw (0, 32, SD), FeelDraw {});
    EXPECT_EQ (feel->draw (0, 4, -1), FeelDraw {});
    const auto none = drawn (snareOnTwo(), FeelTable {});
    EXPECT_EQ (none->draws, PatternFeel {}.draws);
    EXPECT_EQ (none->earlyLead, 0.0);
    EXPECT_EQ (none->leadAt (100), 0.0);
    EXPECT_NEAR (feel->leadAt (50), 0.1, 1e-6);
    EXPECT_EQ (feel->leadAt (0), 0.0);
}

TEST (PatternFeel, ADrawMovesANoteByTheFeelAmount)
{
    struct Case
    {
        int velocity, percent;
        FeelDraw draw;
        int expectedVelocity;
        double expectedOffset;
    };
    const Case cases[] {
        { 127, 100, { -0.2, 0.8 }, 102, -0.2 }, // 101.6
        { 127, 50, { 0.3, 1.5 }, 127, 0.15 }, // 158.75, at most 127
        { 64, 100, { 0.0, 0.001 }, 1, 0.0 }, // at least 1: a hit never goes silent
        { 100, 25, { -0.1, 0.5 }, 88, -0.025 }, // 87.5 rounds away from zero
        { 100, 0, { -0.3, 0.5 }, 100, 0.0 }, // feel 0: unchanged
        { 100, 140, { 0.1, 1.2 }, 120, 0.1 }, // at most 100 %
        { 0, 100, { -0.3, 1.5 }, 0, 0.0 }, // a voice turned down stays silent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.velocity << " at " << c.percent << " %");
        MidiStep sound { 36, c.velocity, 1, 0.5 };
        const auto played = PatternFeel::apply (sound, c.percent, c.draw);
        EXPECT_EQ (played.velocity, c.expectedVelocity);
        EXPECT_NEAR (played.offset, c.expectedOffset, 1e-12);
        EXPECT_EQ (played.note, 36);
        EXPECT_EQ (played.swing, 0.5);
    }

    const MidiStep silent {};
    EXPECT_EQ (PatternFeel::apply (silent, 100, { -0.3, 1.5 }), silent);
}

namespace
{
    // The seeds' definition written out: FNV-1a one byte at a time.
    std::uint64_t referenceSeed (const PatternSnapshot& pattern, int variation)
    {
        std::uint64_t hash = 0xCBF29CE484222325ULL;
        const auto mix = [&hash] (std::int64_t value) {
            for (int byte = 0; byte < 8; ++byte)
            {
                hash ^= static_cast<std::uint64_t> (value >> (8 * byte)) & 0xFFu;
                hash *= 0x100000001B3ULL;
            }
        };

        mix (variation);
        for (int s = 0; s < Pattern::numSteps; ++s)
        {
            const auto& step = pattern.step (variation, s);
            mix (step.hits);
            mix (step.position);
            for (int voice = 0; voice < Voices::count; ++voice)
                mix (step.velocityClass (voice));
        }
        return hash;
    }
}

// The seeds are what a saved project's feel is drawn from again when it
// reopens: whatever the steps hold, they are the byte-wise hash's.
TEST (PatternFeel, SeedsAreTheByteWiseHashOfTheStoredSteps)
{
    struct Case
    {
        const char* name;
        std::int32_t hits, position;
        std::int8_t velocityClass;
        std::int32_t numVelocityClasses;
    };
    const Case cases[] {
        { "empty", 0, 0, 0, 0 },
        { "one byte", 0x5, 15, 2, Voices::count },
        { "two bytes", 0x7FF, 3, 1, Voices::count },
        { "a step token's high bits", 0x1800 | 0x155, 7, 0, Voices::count },
        { "negative", -1, -1, -1, Voices::count },
        { "the extremes", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 127, Voices::count },
        { "fewer classes than voices", 0x3, 4, 2, 5 },
    };

    for (const auto& c : cases)
    {
        PatternSnapshot pattern;
        for (int v = 0; v < Pattern::numVariations; ++v)
            for (int s = 0; s < Pattern::numSteps; ++s)
            {
                auto& step = pattern.step (v, s);
                step.hits = (s + v) % 3 == 0 ? c.hits : 0;
                step.position = s % 2 == 0 ? c.position : s % Pattern::barPositions;
                step.numVelocityClasses = c.numVelocityClasses;
                step.velocityClasses.fill (c.velocityClass);
            }

        const auto seeds = PatternFeel::variationSeeds (pattern);
        for (int v = 0; v < Pattern::numVariations; ++v)
            EXPECT_EQ (seeds[(std::size_t) v], referenceSeed (pattern, v)) << c.name << ", variation " << v;
    }

    // And over generated-looking steps drawn at random.
    juce::Random random (26);
    PatternSnapshot pattern;
    for (auto& variation : pattern.steps)
        for (auto& step : variation)
        {
            step.hits = random.nextInt (1 << 13);
            step.position = random.nextInt (Pattern::barPositions);
            step.numVelocityClasses = Voices::count;
            for (auto& k : step.velocityClasses)
                k = (std::int8_t) random.nextInt (3);
        }
    const auto seeds = PatternFeel::variationSeeds (pattern);
    for (int v = 0; v < Pattern::numVariations; ++v)
        EXPECT_EQ (seeds[(std::size_t) v], referenceSeed (pattern, v)) << "random steps, variation " << v;
}
