// Hand edits of the pattern: what one edit does to a stored step, how
// Generation publishes edits (ranks rebuilt, a locked voice keeping them
// through the next generation, the contexts following them), its one level
// of undo, and the play position playback publishes for the window.
#include "EngineTestSupport.h"
#include "Generation.h"
#include "Playback.h"
#include "StepRenderer.h"

#include <atomic>
#include <thread>

using namespace testing_support;

namespace
{
    juce::MemoryBlock modelBytes (const ModelWriter::Node& root)
    {
        const auto bytes = ModelWriter::serialise (root);
        return { bytes.data(), bytes.size() };
    }

    // A pattern written by hand: every step written, class 1, the given hits
    // in every variation, ranks for 16 steps.
    PatternSnapshot handPattern (std::initializer_list<std::pair<int, int>> voiceSteps)
    {
        PatternSnapshot p;
        for (int v = 0; v < 8; ++v)
            for (int s = 0; s < 32; ++s)
            {
                p.step (v, s).position = s % 16;
                p.step (v, s).numVelocityClasses = 11;
                p.step (v, s).velocityClasses.fill (1);
            }
        for (auto [voice, step] : voiceSteps)
            for (int v = 0; v < 8; ++v)
                p.step (v, step).hits |= 1 << voice;
        PatternRanks::rebuild (p, 16);
        return p;
    }

    PatternState::Saved saved (const PatternSnapshot& pattern)
    {
        PatternState::Saved s;
        s.pattern = pattern;
        for (auto& context : s.contexts)
            context.assign (1, Tokens::startMarker);
        return s;
    }

    // A Generation holding a pattern set by hand (and the rock model, for generating).
    struct HandGeneration
    {
        explicit HandGeneration (const PatternSnapshot& pattern)
        {
            generation.restore (modelBytes (rockModel()), saved (pattern));
        }

        PatternSnapshot pattern() const { return generation.getPatternBank().copy(); }

        bool edit (PatternEdit e, int length = 16, bool newStep = true) { return generation.edit ({ &e, 1 }, length, newStep); }

        Generation generation;
    };

    std::vector<int> ranksOf (const PatternSnapshot& p, int variation, int voice)
    {
        const auto& r = p.thinningRanks[(size_t) variation][(size_t) voice];
        return { r.begin(), r.end() };
    }
}

TEST (PatternEdit, SetsOrClearsOneVoiceOnOneStoredStep)
{
    struct Case
    {
        const char* what;
        PatternEdit edit;
        bool changes;
        int hits; // of the step afterwards
        int velocityClass; // of the voice afterwards
    };
    // The step holds BD (class 1) and SD (class 1).
    const Case cases[] {
        { "a new hit takes its class", { 0, CH, 4, true, 2 }, true, (1 << BD) | (1 << SD) | (1 << CH), 2 },
        { "an existing hit changes class", { 0, BD, 4, true, 0 }, true, (1 << BD) | (1 << SD), 0 },
        { "the same hit again changes nothing", { 0, BD, 4, true, 1 }, false, (1 << BD) | (1 << SD), 1 },
        { "a cleared hit keeps its class for the force switches", { 0, SD, 4, false, 2 }, true, 1 << BD, 1 },
        { "clearing no hit changes nothing", { 0, OH, 4, false, 1 }, false, (1 << BD) | (1 << SD), 1 },
        { "voice 11 is refused", { 0, 11, 4, true, 1 }, false, (1 << BD) | (1 << SD), 0 },
        { "step 32 is refused", { 0, BD, 32, true, 1 }, false, (1 << BD) | (1 << SD), 1 },
        { "class 3 is refused", { 0, CH, 4, true, 3 }, false, (1 << BD) | (1 << SD), 1 },
        { "variation -1 is refused", { -1, CH, 4, true, 1 }, false, (1 << BD) | (1 << SD), 1 },
    };
    for (const auto& c : cases)
    {
        auto p = handPattern ({ { BD, 4 }, { SD, 4 } });
        p.step (0, 4).hits |= 0x3800; // the token's upper bits stay as they are
        const auto before = p;
        EXPECT_EQ (PatternEdits::apply (p, c.edit), c.changes) << c.what;
        EXPECT_EQ (p.step (0, 4).hits & Tokens::hitMask, c.hits) << c.what;
        EXPECT_EQ (p.step (0, 4).hits & ~Tokens::hitMask, 0x3800) << c.what;
        if (c.edit.voice >= 0 && c.edit.voice < 11)
        {
            EXPECT_EQ (p.step (0, 4).velocityClass (c.edit.voice), c.velocityClass) << c.what;
        }
        if (! c.changes)
        {
            EXPECT_EQ (p, before) << c.what;
        }
        for (int v = 1; v < 8; ++v)
            EXPECT_EQ (p.step (v, 4), before.step (v, 4)) << c.what << ": other variations untouched";
    }

    // A step no generation wrote gets its position and a class for every voice (0: as a missing one plays).
    PatternSnapshot empty;
    ASSERT_TRUE (PatternEdits::apply (empty, { 2, HT, 21, true, 2 }));
    const auto& step = empty.step (2, 21);
    EXPECT_EQ (step.hits, 1 << HT);
    EXPECT_EQ (step.position, 5);
    EXPECT_EQ (step.numVelocityClasses, 11);
    for (int voice = 0; voice < 11; ++voice)
        EXPECT_EQ (step.velocityClass (voice), voice == HT ? 2 : 0);
}

TEST (PatternEdit, AnEditRebuildsTheRanksSoThinningFollowsIt)
{
    // BD on 0 and 8 (priorities 0 and 1); at density 20 only rank 0 plays (6 x 1 >= 20 is false, 6 x 4 is not).
    HandGeneration g (handPattern ({ { BD, 0 }, { BD, 8 } }));
    EXPECT_EQ (ranksOf (g.pattern(), 0, BD), (std::vector<int> { 0, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1 }));

    ASSERT_TRUE (g.edit ({ 0, BD, 4, true, 1 })); // priority 3
    ASSERT_TRUE (g.edit ({ 0, BD, 12, true, 1 })); // priority 2
    const auto p = g.pattern();
    EXPECT_EQ (ranksOf (p, 0, BD), (std::vector<int> { 0, -1, -1, -1, 3, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1 }));
    EXPECT_EQ (ranksOf (p, 1, BD), ranksOf (handPattern ({ { BD, 0 }, { BD, 8 } }), 1, BD)) << "other variations as they were";

    RenderSettings s;
    s.voices[BD].density = 20; // ranks 0 to 3 play up to 6 x 3 = 18 < 20
    for (int step : { 0, 4, 8, 12 })
        EXPECT_TRUE (StepRenderer::render (s, p, BD, step, 0).valid) << step;
    s.voices[BD].density = 15; // 6 x 3 = 18 >= 15: the last edit's hit (rank 3, at step 4) goes
    EXPECT_FALSE (StepRenderer::render (s, p, BD, 4, 0).valid);
    EXPECT_TRUE (StepRenderer::render (s, p, BD, 12, 0).valid);

    // Ranks for the length in force: with 4 steps only steps 0 to 3 count.
    ASSERT_TRUE (g.edit ({ 0, BD, 2, true, 1 }, 4));
    EXPECT_EQ (ranksOf (g.pattern(), 0, BD), (std::vector<int> { 0, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
}

TEST (PatternEdit, ALockedVoiceKeepsEditsThroughTheNextGeneration)
{
    struct Case
    {
        bool locked;
        int voice; // -1 all unlocked voices, or one voice
        bool kept;
    };
    const Case cases[] { { true, -1, true }, { false, -1, false }, { true, BD, false }, { true, SD, true } };

    for (const auto& c : cases)
    {
        // The rock model never plays BD on step 2 nor leaves it out on step 0.
        Generation g;
        GeneratorSettings settings;
        g.loadModel (modelBytes (rockModel()), settings);
        const PatternEdit edits[] { { 0, BD, 2, true, 2 }, { 0, BD, 0, false, 1 } };
        ASSERT_TRUE (g.edit (edits, 16, true));
        const auto edited = g.getPatternBank().copy();

        settings.locked[BD] = c.locked;
        ASSERT_EQ (g.generate (settings, c.voice, false), Generation::Result::generated);
        const auto after = g.getPatternBank().copy();
        const auto what = "locked " + std::to_string (c.locked) + ", voice " + std::to_string (c.voice);
        EXPECT_EQ (after.step (0, 2).hasHit (BD), c.kept) << what;
        EXPECT_EQ (after.step (0, 0).hasHit (BD), ! c.kept) << what;
        if (c.kept)
            for (int s = 0; s < 32; ++s)
            {
                EXPECT_EQ (after.step (0, s).hasHit (BD), edited.step (0, s).hasHit (BD)) << what << " step " << s;
                EXPECT_EQ (after.step (0, s).velocityClass (BD), edited.step (0, s).velocityClass (BD)) << what << " step " << s;
            }
    }
}

TEST (PatternEdit, UndoBringsBackThePatternAndContextsBeforeTheLastEditOrGeneration)
{
    Generation g;
    GeneratorSettings settings;
    EXPECT_FALSE (g.canUndo());
    g.loadModel (modelBytes (rockModel()), settings);
    EXPECT_FALSE (g.canUndo()) << "the first model's pattern replaces nothing";

    const auto first = g.save();
    ASSERT_EQ (g.generate (settings, -1, false), Generation::Result::generated);
    const auto second = g.save();
    ASSERT_NE (second.pattern, first.pattern);

    // Undo, then undo again (the one undone comes back).
    ASSERT_TRUE (g.undo());
    EXPECT_EQ (g.save().pattern, first.pattern);
    EXPECT_EQ (g.save().contexts, first.contexts);
    ASSERT_TRUE (g.undo());
    EXPECT_EQ (g.save().pattern, second.pattern);
    EXPECT_EQ (g.save().contexts, second.contexts);

    // One undo step per gesture: the edits of one drag go back together.
    const PatternEdit stroke[] { { 0, HT, 1, true, 1 }, { 0, HT, 2, true, 1 }, { 0, HT, 3, true, 1 } };
    ASSERT_TRUE (g.edit ({ stroke, 1 }, 16, true));
    ASSERT_TRUE (g.edit ({ stroke + 1, 1 }, 16, false));
    ASSERT_TRUE (g.edit ({ stroke + 2, 1 }, 16, false));
    const auto edited = g.save();
    ASSERT_TRUE (g.undo());
    EXPECT_EQ (g.save().pattern, second.pattern);
    ASSERT_TRUE (g.undo());
    EXPECT_EQ (g.save().pattern, edited.pattern);

    // An edit that changes nothing leaves the undo step where it was.
    const auto version = g.getPatternVersion();
    const PatternEdit same { 0, HT, 1, true, 1 };
    EXPECT_FALSE (g.edit ({ &same, 1 }, 16, true));
    EXPECT_EQ (g.getPatternVersion(), version);
    ASSERT_TRUE (g.undo());
    EXPECT_EQ (g.save().pattern, second.pattern);

    // A restored pattern starts without history.
    g.restore (std::nullopt, first);
    EXPECT_FALSE (g.canUndo());
    EXPECT_FALSE (g.undo());
    EXPECT_EQ (g.save().pattern, first.pattern);
}

TEST (PatternEdit, EveryPublicationCountsAsAVersion)
{
    Generation g;
    GeneratorSettings settings;
    auto version = g.getPatternVersion();
    const auto advanced = [&] {
        const auto now = g.getPatternVersion();
        const auto moved = now != version;
        version = now;
        return moved;
    };
    g.loadModel (modelBytes (rockModel()), settings);
    EXPECT_TRUE (advanced()) << "load";
    ASSERT_EQ (g.generate (settings, 3, false), Generation::Result::generated);
    EXPECT_TRUE (advanced()) << "generate";
    const PatternEdit e { 1, CY, 7, true, 2 };
    ASSERT_TRUE (g.edit ({ &e, 1 }, 16, true));
    EXPECT_TRUE (advanced()) << "edit";
    ASSERT_TRUE (g.undo());
    EXPECT_TRUE (advanced()) << "undo";
    g.restore (std::nullopt, g.save());
    EXPECT_TRUE (advanced()) << "restore";
    g.seed (5, true);
    EXPECT_FALSE (advanced()) << "seeding publishes nothing";
}

TEST (PatternEdit, TheContextsFollowEditsSoContinuingStartsFromThePatternAsEdited)
{
    struct Case
    {
        int variationType; // 0 parallel, 1 beam
        int variation, step;
        int context; // the context that follows, or -1 for none
        int fromEnd;
    };
    const Case cases[] {
        { 0, 0, 31, 0, 0 }, // parallel: the first variation's chain
        { 0, 0, 28, 0, 3 },
        { 0, 3, 31, -1, 0 }, // the others have no chain of their own
        { 0, 0, 2, -1, 0 }, // long before the context's start
        { 1, 3, 30, 3, 1 }, // beam: every variation its own
        { 1, 0, 31, 0, 0 },
    };
    for (const auto& c : cases)
    {
        Generation g;
        GeneratorSettings settings;
        settings.variationType = c.variationType;
        g.loadModel (modelBytes (rockModel()), settings);
        const auto before = g.getContextHistories();

        const auto hits = g.getPatternBank().copy().step (c.variation, c.step).hits ^ (1 << LT);
        const PatternEdit e { c.variation, LT, c.step, (hits & (1 << LT)) != 0, 1 };
        ASSERT_TRUE (g.edit ({ &e, 1 }, 16, true));

        auto expected = before;
        if (c.context >= 0)
        {
            auto& context = expected[(size_t) c.context];
            context[context.size() - 1 - (size_t) c.fromEnd] = token (hits, c.step);
        }
        EXPECT_EQ (g.getContextHistories(), expected) << "type " << c.variationType << " variation " << c.variation << " step " << c.step;
    }
}

TEST (PatternEdit, PlaybackReadsOnlyWholeEditsWhileTheyArePublished)
{
    // Each edit sets or clears CH on all 32 steps of variation 0 at once: a
    // reader must see every step set or every step clear, never a mix.
    HandGeneration g (handPattern ({}));
    std::atomic<bool> done { false }, reading { false };
    std::thread messageThread ([&] {
        while (! reading)
            std::this_thread::yield();
        std::vector<PatternEdit> edits (32);
        for (int i = 0; i < 400; ++i)
        {
            for (int s = 0; s < 32; ++s)
                edits[(size_t) s] = { 0, CH, s, i % 2 == 0, s % 3 };
            g.generation.edit (edits, 16 + i % 17, true);
        }
        done = true;
    });

    int reads = 0, torn = 0;
    reading = true;
    do
    {
        const auto reader = g.generation.getPatternBank().read();
        int set = 0;
        for (int s = 0; s < 32; ++s)
            set += reader->step (0, s).hasHit (CH) ? 1 : 0;
        torn += (set == 0 || set == 32) ? 0 : 1;
        ++reads;
    } while (! done);
    messageThread.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
}

namespace
{
    struct StubControls : Playback::Controls
    {
        PlaybackSettings readPlaybackSettings() const noexcept override { return settings; }
        PlaybackSettings settings;
    };

    // 120 BPM at 48 kHz: a sixteenth is 6000 samples.
    struct PositionRig
    {
        PlayPosition runTo (juce::int64 end)
        {
            for (; t < end; t += 500)
            {
                head.timeInSamples = t;
                playback.process (&head, 48000.0, midi, 500);
            }
            return playback.getPlayPosition();
        }

        PatternBank bank;
        StubControls controls;
        quodl::PendingEventQueue events;
        Playback playback { events, bank, controls, false };
        TestPlayHead head;
        juce::MidiBuffer midi;
        juce::int64 t = 0;
    };
}

TEST (PatternEdit, PlaybackPublishesWhereItIs)
{
    PositionRig rig;
    EXPECT_EQ (rig.playback.getPlayPosition(), (PlayPosition { false, -1, 0, false })) << "nothing played yet";

    rig.controls.settings.variation = 5;
    EXPECT_EQ (rig.runTo (6000 * 3 + 500), (PlayPosition { true, 3, 5, true }));
    EXPECT_EQ (rig.runTo (96000 + 6000 * 2 + 500), (PlayPosition { true, 18, 5, true })) << "steps count on through the bars";

    // Stopped, the position stays where playback stopped.
    rig.head.playing = false;
    EXPECT_EQ (rig.runTo (96000 + 6000 * 5), (PlayPosition { false, 18, 5, false }));

    // Started again in the middle of a bar: nothing plays before the next bar line.
    rig.head.playing = true;
    rig.t = 96000 * 3 + 6000 * 9;
    EXPECT_EQ (rig.runTo (96000 * 3 + 6000 * 10), (PlayPosition { true, -1, 5, false }));
    EXPECT_EQ (rig.runTo (96000 * 4 + 6000 + 500), (PlayPosition { true, 1, 5, true }));

    // A bar the bar filter skips is passed through, but nothing sounds in it.
    rig.controls.settings.playEveryBar = 2;
    EXPECT_EQ (rig.runTo (96000 * 5 + 6000 * 2 + 500), (PlayPosition { true, 18, 5, false }));
    EXPECT_EQ (rig.runTo (96000 * 6 + 500), (PlayPosition { true, 32, 5, true }));
}
