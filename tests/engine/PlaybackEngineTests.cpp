// The step clock on its own: a scripted transport, a pattern set by hand and
// settings from a stub, with no processor and no model file.
#include "PlaybackRig.h"

using namespace testing_support;

TEST (PlaybackEngine, PlaysThePatternOnTheGridOfAScriptedTransport)
{
    PatternSnapshot pattern;
    addHits (pattern, 0, BD, { 0, 8 });
    addHits (pattern, 0, SD, { 4, 12 });
    Rig rig (pattern);
    rig.controls.settings.render.swing = 75; // odd steps a thirty-second late: none here

    // 120 BPM at 48 kHz: a sixteenth is 6000 samples, a note 2995. Two bars,
    // to just short of the third.
    const auto events = rig.run (0, 512, 512 * 373);
    std::vector<TimedEvent> expected;
    for (int bar = 0; bar < 2; ++bar)
        for (auto [step, note] : { std::pair { 0, 36 }, { 4, 38 }, { 8, 36 }, { 12, 38 } })
        {
            const juce::int64 t = bar * 96000 + step * 6000;
            expected.push_back ({ t, noteOn, note, 127 });
            expected.push_back ({ t + 2995, noteOff, note, 0 });
        }
    std::sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.time < b.time; });
    EXPECT_EQ (events, expected);
    EXPECT_EQ (rig.playback.getBarCounter(), 1);
}

TEST (PlaybackEngine, ReadsTheControlsOnlyInBlocksWithAStepDue)
{
    PatternSnapshot pattern;
    addHits (pattern, 0, CH, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    Rig rig (pattern);

    rig.run (0, 64, 6000 * 4 - 64); // 374 blocks, four of them hold a sixteenth
    EXPECT_EQ (rig.controls.reads, 1 + 4); // the transport start, then each step

    rig.head.playing = false;
    rig.run (6000 * 4, 64, 6000 * 4);
    EXPECT_EQ (rig.controls.reads, 5); // stopped: nothing read at all
}

TEST (PlaybackEngine, CyclingRunsAheadOfTheParameterUntilItIsDelivered)
{
    // Variation 0 plays the kick, variation 3 the snare, variation 5 the clap.
    PatternSnapshot pattern;
    const std::initializer_list<int> everyBeat { 0, 4, 8, 12 };
    addHits (pattern, 0, BD, everyBeat);
    addHits (pattern, 3, SD, everyBeat);
    addHits (pattern, 5, CP, everyBeat);
    Rig rig (pattern);
    auto& s = rig.controls.settings;
    s.cycling = true;
    s.speed = 2; // "1/4": a switch every beat
    s.enabledVariations[3] = s.enabledVariations[5] = true;

    std::vector<int> notes;
    for (const auto& e : rig.run (0, 512, 96000 - 512))
        if (e.status == noteOn)
            notes.push_back (e.note);

    // The start points at variation 7, so the first switch finds the lowest enabled one.
    EXPECT_EQ (notes, (std::vector<int> { 38, 39, 38, 39 }));
    EXPECT_EQ (rig.playback.pendingVariation(), 5);
    EXPECT_EQ (rig.playback.playbackVariation (0), 5);

    // The parameter takes the value on the message thread; playback follows it again.
    s.variation = 5;
    rig.playback.variationDelivered (5);
    EXPECT_EQ (rig.playback.pendingVariation(), -1);
    EXPECT_EQ (rig.playback.playbackVariation (2), 2);

    // A delivery that cycling has overtaken leaves the newer switch pending.
    rig.run (96000 - 512, 512, 1024);
    EXPECT_EQ (rig.playback.pendingVariation(), 3);
    rig.playback.variationDelivered (5);
    EXPECT_EQ (rig.playback.pendingVariation(), 3);
}

// prepareToPlay on a host thread restarts cycling while the message thread may
// be writing an older switch to the parameter: the restart must land last.
TEST (PlaybackEngine, ARestartWinsOverAnOlderSwitchBeingDelivered)
{
    PatternSnapshot pattern;
    Rig rig (pattern);
    auto& s = rig.controls.settings;
    s.cycling = true;
    s.speed = 2;
    s.enabledVariations[3] = true;
    rig.run (0, 512, 48000);
    ASSERT_EQ (rig.playback.pendingVariation(), 3);

    // The host's prepareToPlay runs between the message thread's reading of
    // the switch and its writing of it.
    int parameter = 0;
    bool restarted = false;
    rig.playback.deliverVariation ([&] (int value) {
        if (! std::exchange (restarted, true))
        {
            rig.playback.restartCycling();
            parameter = 7;
        }
        parameter = value;
    });

    EXPECT_EQ (parameter, 7);
    EXPECT_EQ (rig.playback.pendingVariation(), -1);
    EXPECT_EQ (rig.playback.playbackVariation (parameter), 7);
}

TEST (PlaybackEngine, ANoteOnGoesOutOnlyWhenItsNoteOffFits)
{
    struct Case
    {
        int swing, freePlaces, expectedNotes;
    };
    // Straight, a note-on needs a place for its note-off; swung, one for itself too.
    const Case cases[] { { 50, 0, 0 }, { 50, 2, 2 }, { 75, 3, 1 }, { 75, 4, 2 }, { 75, 6, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.swing << " " << c.freePlaces);
        PatternSnapshot pattern;
        for (auto voice : { BD, SD, CH })
            addHits (pattern, 0, voice, { 1 });
        Rig rig (pattern);
        rig.controls.settings.render.swing = c.swing;
        rig.run (0, 512, 512); // the transport start empties the queue
        for (int i = 0; i < quodl::PendingEventQueue::capacity - c.freePlaces; ++i)
            rig.events.add (1.0e12, noteOff, 60, 0); // far in the future

        // Step 1 at 6000, swung to 9000; every note-off has fallen due by 12000.
        const auto events = rig.run (512, 512, 512 * 23);
        const auto ons = std::count_if (events.begin(), events.end(), [] (auto& e) { return e.status == noteOn; });
        const auto offs = std::count_if (events.begin(), events.end(), [] (auto& e) { return e.status == noteOff; });
        EXPECT_EQ (ons, c.expectedNotes);
        EXPECT_EQ (offs, ons);
    }
}

// A note-on of velocity 0 is a note-off to every receiver, and its own
// note-off would then end nothing: a voice turned down to 0 sends nothing.
TEST (PlaybackEngine, AVoiceAtVelocityZeroSendsNothing)
{
    PatternSnapshot pattern;
    addHits (pattern, 0, BD, { 0, 4 });
    addHits (pattern, 0, SD, { 0, 4 });
    for (auto& velocityClass : pattern.step (0, 4).velocityClasses)
        velocityClass = 1; // from the velocity controls
    Rig rig (pattern);
    rig.controls.settings.render.voices[SD].velocity = 0;
    rig.controls.settings.render.voices[BD].velocity = 90;

    const auto events = rig.run (0, 512, 48000);
    const std::vector<TimedEvent> expected { { 0, noteOn, 36, 127 }, { 0, noteOn, 38, 127 }, { 2995, noteOff, 36, 0 }, { 2995, noteOff, 38, 0 }, { 24000, noteOn, 36, 90 }, { 26995, noteOff, 36, 0 } };
    EXPECT_EQ (events, expected);
}

namespace
{
    // One block as a host runs it: where it really lies on the timeline, how
    // long it is, and what the play head says about it.
    struct HostBlock
    {
        juce::int64 time;
        int size;
        bool present = true, playing = true;
        juce::int64 samples = 0;
        std::optional<double> ppq;
    };

    enum class Steady
    {
        samplesAndBeats, // a VST3 host
        samples,
        nothing // the framework's LV2 wrapper between changes
    };

    // Steady 1024-sample blocks from `from` up to `until`, the last one cut there.
    void carryOn (std::vector<HostBlock>& blocks, juce::int64 from, juce::int64 until, Steady what)
    {
        for (auto t = from; t < until; t += 1024)
        {
            HostBlock b { t, (int) std::min<juce::int64> (1024, until - t) };
            b.present = what != Steady::nothing;
            b.samples = t;
            if (what == Steady::samplesAndBeats)
                b.ppq = (double) t / 24000.0;
            blocks.push_back (b);
        }
    }

    std::vector<juce::int64> stepsOnTheGrid (juce::int64 from, juce::int64 until)
    {
        std::vector<juce::int64> out;
        for (auto t = from; t < until; t += 6000)
            out.push_back (t);
        return out;
    }
}

// Starts and loops as Ardour 7.3 runs them (JACK, 1024-sample cycles at
// 48 kHz, 120 BPM, 1008 samples of output latency): a cycle of pre-roll, then
// the rest of the cycle from the start point. At the session start the VST3
// is told sample 0 for the pre-roll with a negative musical position; the LV2
// is told the real position, not playing. A loop cuts the cycle at its end.
TEST (PlaybackEngine, EachStepSoundsOncePerPassWhateverTheHostDoesAroundAStart)
{
    struct Case
    {
        const char* name;
        bool positionsOnlyOnChange;
        std::vector<HostBlock> blocks;
        std::vector<juce::int64> expected; // the timeline samples of the note-ons, in order
    };
    std::vector<Case> cases;

    {
        Case c { "VST3 in Ardour from the session start", false, {}, stepsOnTheGrid (0, 96000) };
        c.blocks = { { -1008, 1008, true, true, 0, -0.0422 }, { 0, 16, true, true, 0, 0.0 } };
        carryOn (c.blocks, 16, 96000, Steady::samplesAndBeats);
        cases.push_back (c);
    }
    {
        Case c { "VST3 in Ardour from inside bar 3", false, {}, stepsOnTheGrid (288000, 384000) };
        c.blocks = { { 199696, 1008, true, true, 199696, 8.3207 }, { 200704, 16, true, true, 200704, 8.3627 } };
        carryOn (c.blocks, 200720, 384000, Steady::samplesAndBeats);
        cases.push_back (c);
    }
    {
        Case c { "LV2 in Ardour from the session start", true, {}, stepsOnTheGrid (0, 96000) };
        c.blocks = { { -2032, 1024, false }, { -1008, 1008, true, false, -1008 }, { 0, 16, true, true, 0 } };
        carryOn (c.blocks, 16, 96000, Steady::nothing);
        cases.push_back (c);
    }
    {
        Case c { "a host that runs its first cycle twice", false, {}, stepsOnTheGrid (0, 96000) };
        c.blocks = { { 0, 1024, true, true, 0 } };
        carryOn (c.blocks, 0, 96000, Steady::samples);
        cases.push_back (c);
    }
    {
        // Every pass over the loop plays its first step, once, on its sample.
        Case c { "VST3 in Ardour looping bar 1", false, {}, {} };
        auto pass = stepsOnTheGrid (0, 96000);
        for (int turn = 0; turn < 3; ++turn)
        {
            c.blocks.push_back ({ 0, 256, true, true, 0, 0.0 });
            carryOn (c.blocks, 256, 96000, Steady::samplesAndBeats);
            c.expected.insert (c.expected.end(), pass.begin(), pass.end());
        }
        cases.push_back (c);
    }
    {
        // The same from a loop start that is not the session start.
        Case c { "VST3 in Ardour looping bar 2", false, {}, {} };
        auto pass = stepsOnTheGrid (96000, 192000);
        for (int turn = 0; turn < 3; ++turn)
        {
            carryOn (c.blocks, 96000, 192000, Steady::samplesAndBeats);
            c.expected.insert (c.expected.end(), pass.begin(), pass.end());
        }
        cases.push_back (c);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatternSnapshot pattern;
        addHits (pattern, 0, CH, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        Rig rig (pattern, c.positionsOnlyOnChange);

        std::vector<juce::int64> onsets;
        for (const auto& b : c.blocks)
        {
            rig.head.present = b.present;
            rig.head.playing = b.playing;
            rig.head.timeInSamples = b.samples;
            rig.head.ppq = b.ppq;
            rig.playback.process (&rig.head, 48000.0, rig.midi, b.size);
            for (const auto m : rig.midi)
                if (m.data[0] == noteOn)
                    onsets.push_back (b.time + m.samplePosition);
        }
        EXPECT_EQ (onsets, c.expected);
    }
}
