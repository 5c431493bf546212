// Playback with feel: notes moved off the grid by the pattern's draws, early
// ones rendered ahead of their step, on a scripted transport with a pattern
// and its draws set by hand.
#include "EngineTestSupport.h"
#include "Playback.h"

#include <map>

using namespace testing_support;

namespace
{
    constexpr int noteOn = 0x99, noteOff = 0x89;
    constexpr double sixteenth = 6000.0; // 120 BPM at 48 kHz
    constexpr double bar = 16 * sixteenth;
    constexpr int swingParameter = 63; // odd steps 0.52 of a thirty-second late

    struct FeelHit
    {
        int variation, voice, step;
        double offset, velocityRatio;
    };

    // Early and late hits, on even and swung odd steps, the earliest at the
    // largest early offset; variation 1 (the snare) for cycling.
    const FeelHit feelHits[] {
        { 0, BD, 0, -1.0 / 3.0, 0.8 },
        { 0, BD, 4, 0.25, 1.2 },
        { 0, BD, 8, 0.0, 1.0 },
        { 0, BD, 12, -0.1, 0.5 },
        { 0, CH, 3, -1.0 / 3.0, 1.0 },
        { 0, CH, 7, 0.2, 0.9 },
        { 0, CH, 11, -0.2, 1.1 },
        { 0, CH, 15, 0.3, 1.0 },
        { 1, SD, 0, -0.25, 1.0 },
        { 1, SD, 4, 0.1, 1.0 },
        { 1, SD, 8, -1.0 / 3.0, 1.0 },
        { 1, SD, 12, 0.0, 1.0 },
    };

    PatternSnapshot feelPattern()
    {
        PatternSnapshot p;
        for (const auto& h : feelHits)
        {
            auto& step = p.step (h.variation, h.step);
            step.hits |= 1 << h.voice;
            step.position = h.step % 16;
            step.numVelocityClasses = 11;
            step.velocityClasses[(size_t) h.voice] = 2; // 127
        }
        PatternRanks::rebuild (p, 16);
        return p;
    }

    const PatternFeel& feelDraws()
    {
        static const auto feel = [] {
            auto f = std::make_unique<PatternFeel>();
            for (const auto& h : feelHits)
                f->draws[(size_t) h.variation][(size_t) h.step][(size_t) h.voice] = { h.offset, h.velocityRatio };
            f->earlyLead = 1.0 / 3.0;
            return f;
        }();
        return *feel;
    }

    struct FeelControls : Playback::Controls
    {
        FeelControls()
        {
            for (int v = 0; v < 11; ++v)
                settings.render.voices[(size_t) v].pitch = Voices::defaultPitches[(size_t) v];
            settings.render.swing = swingParameter;
        }

        PlaybackSettings readPlaybackSettings() const noexcept override { return settings; }
        int readFeel() const noexcept override { return feel; }

        PlaybackSettings settings;
        int feel = 100;
    };

    struct FeelRig
    {
        explicit FeelRig (bool withDraws = true) : playback (events, bank, controls, false)
        {
            if (withDraws)
                bank.publish (feelPattern(), feelDraws());
            else
                bank.publish (feelPattern());
            midi.ensureSize (8192);
        }

        // One block at t; its events at their absolute samples.
        void block (juce::int64 t, int size, std::vector<TimedEvent>& out)
        {
            head.timeInSamples = t;
            playback.process (&head, 48000.0, midi, size);
            for (const auto m : midi)
                out.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
        }

        // Blocks of blockSize from start until end or just past it; returns where they ended.
        juce::int64 run (juce::int64 start, int blockSize, juce::int64 end, std::vector<TimedEvent>& out)
        {
            auto t = start;
            for (; t < end; t += blockSize)
                block (t, blockSize, out);
            return t;
        }

        PatternBank bank;
        FeelControls controls;
        quodl::PendingEventQueue events;
        Playback playback;
        TestPlayHead head;
        juce::MidiBuffer midi;
    };

    void sortEvents (std::vector<TimedEvent>& events)
    {
        std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) {
            return std::tie (a.time, a.status, a.note) < std::tie (b.time, b.status, b.note);
        });
    }

    // What continuous playing from sample 0 sends before end, worked out from
    // the hits alone: bar b plays variation b % 2 when cycling, else 0, and
    // only bars that everyBar lets through sound.
    std::vector<TimedEvent> expectedEvents (int feel, int everyBar, bool cycling, juce::int64 end, bool withOffs = true)
    {
        const auto f = feel / 100.0;
        const auto swing = 3000.0 * ((swingParameter - 50) / 25.0);
        std::vector<TimedEvent> out;

        for (int b = 0; b * bar < end + bar; ++b)
        {
            if (b % everyBar != 0)
                continue;
            const auto variation = cycling ? b % 2 : 0;

            for (const auto& h : feelHits)
            {
                if (h.variation != variation)
                    continue;
                const auto grid = b * bar + h.step * sixteenth;
                const auto swung = h.step % 2 != 0 ? swing : 0.0;
                const auto velocity = (int) std::round (std::clamp (127.0 * (1.0 + f * (h.velocityRatio - 1.0)), 1.0, 127.0));
                const auto pitch = Voices::defaultPitches[(size_t) h.voice];
                const auto on = std::max<juce::int64> (0, std::llround (grid + swung + f * h.offset * sixteenth));
                const auto off = std::llround (grid + swung + 3000.0 + f * h.offset * sixteenth - 5.0);

                if (on < end)
                    out.push_back ({ on, noteOn, pitch, velocity });
                if (withOffs && off < end)
                    out.push_back ({ off, noteOff, pitch, 0 });
            }
        }

        sortEvents (out);
        return out;
    }

    std::vector<TimedEvent> noteOnsOf (const std::vector<TimedEvent>& events)
    {
        std::vector<TimedEvent> ons;
        std::copy_if (events.begin(), events.end(), std::back_inserter (ons), [] (const auto& e) { return e.status == noteOn; });
        return ons;
    }
}

TEST (FeelPlayback, EarlyAndLateNotesLandOnTheirSamplesAtAnyBlockSize)
{
    struct Case
    {
        int blockSize, feel, everyBar;
        bool cycling;
    };
    const Case cases[] {
        { 1, 100, 1, false },
        { 13, 100, 1, false },
        { 64, 50, 1, false },
        { 512, 100, 1, false },
        { 1000, 100, 2, false },
        { 2000, 100, 1, true },
        { 4096, 100, 1, false },
        { 8192, 50, 2, true },
        { 8192, 100, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << ", feel " << c.feel << ", every " << c.everyBar
                                         << (c.cycling ? ", cycling" : ""));
        FeelRig rig;
        rig.controls.feel = c.feel;
        auto& s = rig.controls.settings;
        s.playEveryBar = c.everyBar;
        s.cycling = c.cycling;
        s.enabledVariations[0] = s.enabledVariations[1] = c.cycling;

        std::vector<TimedEvent> events;
        const auto end = rig.run (0, c.blockSize, (juce::int64) (3 * bar) - 1, events);
        sortEvents (events);
        // The first kick, a third early, is played at the start: nothing before it.
        EXPECT_EQ (events, expectedEvents (c.feel, c.everyBar, c.cycling, end));
    }
}

TEST (FeelPlayback, AtFeelZeroOrWithoutDrawsPlaysExactlyTheGrid)
{
    for (const auto blockSize : { 1, 64, 500, 8192 })
    {
        SCOPED_TRACE (blockSize);
        FeelRig withDraws, without (false);
        withDraws.controls.feel = 0;
        without.controls.feel = 100; // an empty feel moves nothing at any amount

        std::vector<TimedEvent> a, b;
        const auto end = withDraws.run (-700, blockSize, (juce::int64) (2 * bar), a);
        without.run (-700, blockSize, (juce::int64) (2 * bar), b);
        EXPECT_EQ (a, b);

        auto grid = a;
        sortEvents (grid);
        EXPECT_EQ (grid, expectedEvents (0, 1, false, end));
    }
}

TEST (FeelPlayback, AStartJustBeforeAnEarlyHitPlaysItAtTheStart)
{
    // The bar line's kick is due 2000 samples early; play starts 700 before the bar line.
    FeelRig rig;
    std::vector<TimedEvent> events;
    rig.run ((juce::int64) bar - 700, 256, (juce::int64) bar + 2 * 6000, events);
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front(), (TimedEvent { (juce::int64) bar - 700, noteOn, 36, 102 }));
    for (const auto& e : events)
        EXPECT_GE (e.time, (juce::int64) bar - 700);
}

TEST (FeelPlayback, ALoopPlaysTheNextPassEarlyHitsBeforeItsEndAndNotAgainAfter)
{
    // Three passes over bar 1, laid end to end, sound as three bars played through.
    for (const auto blockSize : { 7, 256, 1000, 8192 })
    {
        SCOPED_TRACE (blockSize);
        FeelRig rig;
        std::vector<TimedEvent> unrolled;
        for (int pass = 0; pass < 3; ++pass)
        {
            std::vector<TimedEvent> events;
            // The host's last block ends on the loop end, then jumps to 0.
            for (juce::int64 t = 0; t < (juce::int64) bar; t += blockSize)
                rig.block (t, (int) std::min<juce::int64> (blockSize, (juce::int64) bar - t), events);
            for (auto e : events)
                unrolled.push_back ({ e.time + pass * (juce::int64) bar, e.status, e.note, e.velocity });
        }

        EXPECT_EQ (noteOnsOf (unrolled), noteOnsOf (expectedEvents (100, 1, false, 3 * (juce::int64) bar)));
    }
}

TEST (FeelPlayback, StopsJumpsTempoAndFeelChangesLeaveNoNoteHangingOrDoubled)
{
    FeelRig rig;
    juce::Random random (11);
    std::vector<TimedEvent> all;
    juce::int64 t = 0;

    for (int block = 0; block < 8000; ++block)
    {
        const auto size = random.nextInt (8) == 0 ? 1 + random.nextInt (8192) : 1 + random.nextInt (600);
        if (random.nextInt (50) == 0)
            t = random.nextInt (400000); // a relocation or a loop
        if (random.nextInt (80) == 0)
            rig.head.bpm = 90.0 + random.nextInt (80);
        if (random.nextInt (60) == 0)
            rig.controls.feel = random.nextInt (101);
        rig.head.playing = random.nextInt (150) != 0;
        rig.block (t, size, all);
        t += size;
    }
    rig.head.playing = false;
    rig.block (t, 512, all);

    std::map<int, int> sounding;
    int ons = 0;
    for (const auto& e : all)
    {
        auto& n = sounding[e.note];
        n += e.status == noteOn ? 1 : -1;
        ons += e.status == noteOn ? 1 : 0;
        ASSERT_GE (n, 0) << "a note-off without its note at " << e.time;
        ASSERT_LE (n, 1) << "a note started twice at " << e.time;
    }
    EXPECT_GT (ons, 200);
    for (auto [note, n] : sounding)
        EXPECT_EQ (n, 0) << note;
}

TEST (FeelPlayback, AFeelChangeWhilePlayingPlaysEveryStepOnce)
{
    // The lead grows and shrinks a little before a kick is due (every 24000
    // samples): each of the four kicks of a bar still sounds once, and bar
    // 3's first, a third early, before the run ends.
    FeelRig rig;
    std::vector<TimedEvent> events;
    juce::int64 t = 0;
    const int feels[] { 100, 0, 100, 30, 0, 100, 50, 100, 0, 0, 100, 100 };
    for (int i = 0; i < 12; ++i)
    {
        rig.controls.feel = feels[i];
        t = rig.run (t, 500, 24000 * (i + 1) - 1000, events);
    }

    std::map<juce::int64, int> kicksPerBar;
    for (const auto& e : noteOnsOf (events))
        if (e.note == 36)
            ++kicksPerBar[(e.time + 3000) / (juce::int64) bar];
    EXPECT_EQ (kicksPerBar, (std::map<juce::int64, int> { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 1 } }));
}
