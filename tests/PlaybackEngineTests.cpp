// The step clock on its own: a scripted transport, a pattern set by hand and
// settings from a stub, with no processor and no model file.
#include "EngineTestSupport.h"
#include "Playback.h"

using namespace testing_support;

namespace
{
    constexpr int noteOn = 0x99, noteOff = 0x89;

    struct StubControls : Playback::Controls
    {
        StubControls()
        {
            for (int v = 0; v < 11; ++v)
                settings.render.voices[(size_t) v].pitch = Voices::defaultPitches[(size_t) v];
        }

        PlaybackSettings readPlaybackSettings() const noexcept override
        {
            ++reads;
            return settings;
        }

        PlaybackSettings settings;
        mutable int reads = 0;
    };

    // Voice `voice` hits at the given steps of variation `variation`, class 2 (velocity 127).
    void addHits (PatternSnapshot& p, int variation, int voice, std::initializer_list<int> steps)
    {
        for (auto s : steps)
        {
            auto& step = p.step (variation, s);
            step.hits |= 1 << voice;
            step.position = s % 16;
            step.numVelocityClasses = 11;
            step.velocityClasses[(size_t) voice] = 2;
        }
        PatternRanks::rebuild (p, 16);
    }

    struct Rig
    {
        explicit Rig (const PatternSnapshot& pattern)
        {
            bank.publish (pattern);
            midi.ensureSize (8192);
        }

        std::vector<TimedEvent> run (juce::int64 start, int blockSize, juce::int64 length)
        {
            std::vector<TimedEvent> out;
            for (auto t = start; t < start + length; t += blockSize)
            {
                head.timeInSamples = t;
                playback.process (&head, 48000.0, midi, blockSize);
                for (const auto m : midi)
                    out.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
            }
            return out;
        }

        PatternBank bank;
        StubControls controls;
        quodl::PendingEventQueue events;
        Playback playback { events, bank, controls, false };
        TestPlayHead head;
        juce::MidiBuffer midi;
    };
}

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
