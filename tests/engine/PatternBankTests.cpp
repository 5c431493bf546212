// What the bank publishes: each pattern with the feel drawn for it, however
// it was handed over (copied in, or built in place) and whichever buffer it
// lands in, including buffers that held another feel's draws before.
#include "EngineTestSupport.h"
#include "PatternBank.h"

#include <optional>

using namespace testing_support;

namespace
{
    FeelTable swingingTable()
    {
        FeelTable::Distribution d;
        d.count = 40;
        for (int i = 0; i < 9; ++i)
        {
            d.offset[(std::size_t) i] = -0.1f + 0.03f * (float) i;
            d.velocityRatio[(std::size_t) i] = 0.7f + 0.08f * (float) i;
        }

        FeelTable table;
        for (int voice = 0; voice < Voices::count; ++voice)
            for (int position = 0; position < Pattern::barPositions; ++position)
                for (int velocityClass = 0; velocityClass < 3; ++velocityClass)
                    EXPECT_TRUE (table.set (voice, position, velocityClass, d));
        return table;
    }

    // A different pattern for every n: hits and classes on every step.
    PatternSnapshot patternNumber (int n)
    {
        PatternSnapshot p;
        for (int v = 0; v < Pattern::numVariations; ++v)
            for (int s = 0; s < Pattern::numSteps; ++s)
            {
                auto& step = p.step (v, s);
                step.hits = (n * 131 + v * 17 + s * 7) & Tokens::hitMask;
                step.position = s % Pattern::barPositions;
                step.numVelocityClasses = Voices::count;
                for (int voice = 0; voice < Voices::count; ++voice)
                    step.velocityClasses[(std::size_t) voice] = (std::int8_t) ((n + v + s + voice) % 3);
            }
        PatternRanks::rebuild (p, 16);
        return p;
    }
}

TEST (PatternBank, EveryPublicationCarriesTheFeelDrawnForItsOwnPattern)
{
    const auto table = swingingTable();
    const FeelTable none;
    auto explicitDraws = std::make_unique<PatternFeel>();
    explicitDraws->draws[2][5][SD] = { 0.05, 1.2 };
    explicitDraws->earlyLead = 0.05;

    enum How
    {
        copiedWithTable,
        copiedWithoutFeel,
        builtWithTable,
        builtWithoutFeel,
        copiedWithDraws,
        copiedPlain
    };

    // Every kind after every other in each buffer: the kinds in a fixed
    // scramble, and now and then a reader holding the current buffer while
    // the next is published, so that all three buffers take turns.
    PatternBank bank;
    auto expected = std::make_unique<PatternFeel>();
    std::optional<PatternBank::Reader> held;
    std::uint32_t scramble = 12345;

    for (int n = 0; n < 240; ++n)
    {
        const auto pattern = patternNumber (n);
        scramble = scramble * 1103515245u + 12345u;
        const auto how = static_cast<How> ((scramble >> 16) % 6);

        switch (how)
        {
            case copiedWithTable: bank.publish (pattern, table); break;
            case copiedWithoutFeel: bank.publish (pattern, none); break;
            case copiedWithDraws: bank.publish (pattern, *explicitDraws); break;
            case copiedPlain: bank.publish (pattern); break;
            case builtWithTable:
            case builtWithoutFeel:
            {
                auto& built = bank.beginChange();
                EXPECT_EQ (built, n > 0 ? patternNumber (n - 1) : PatternSnapshot {}) << "a change starts from the current pattern";
                built = pattern;
                bank.publishChange (how == builtWithTable ? table : none);
                break;
            }
        }

        if (how == copiedWithDraws)
            *expected = *explicitDraws;
        else
            PatternFeel::drawFor (pattern, how == copiedWithTable || how == builtWithTable ? table : none, *expected);

        held.reset();
        const auto reader = bank.read();
        ASSERT_EQ (reader.pattern(), pattern) << "publication " << n;
        ASSERT_EQ (reader.feel().draws, expected->draws) << "publication " << n << ", kind " << how;
        ASSERT_EQ (reader.feel().earlyLead, expected->earlyLead) << "publication " << n;

        if (n % 5 == 0)
            held.emplace (bank);
    }
}

TEST (PatternBank, AChangeIsUnseenUntilPublishedAndDroppedByAPublishInBetween)
{
    PatternBank bank;
    const FeelTable none;
    bank.publish (patternNumber (1));

    auto& changing = bank.beginChange();
    changing.step (4, 9).hits ^= 1 << CP;
    EXPECT_EQ (bank.read().pattern(), patternNumber (1)) << "readers see the published pattern while it changes";

    bank.publishChange (none);
    auto changed = patternNumber (1);
    changed.step (4, 9).hits ^= 1 << CP;
    EXPECT_EQ (bank.read().pattern(), changed);

    // A publication between the two drops the change: what was published stays.
    bank.beginChange().step (0, 0).hits ^= 1 << BD;
    bank.publish (patternNumber (2));
    bank.publishChange (none);
    EXPECT_EQ (bank.read().pattern(), patternNumber (2));
}
