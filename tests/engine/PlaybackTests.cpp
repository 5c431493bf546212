// The step clock playing what a generation publishes: hats on every sixteenth
// of every variation, from a small model made here, with no processor.
#include "Generation.h"
#include "PlaybackRig.h"

#include <set>

using namespace testing_support;

namespace
{
    // Hats on every sixteenth in every variation: each step played is audible.
    struct PlayingHats
    {
        // The rig is built from the generation's pattern bank, so it plays whatever loadModel
        // publishes; this depends on generation being declared before rig, since members are
        // constructed in declaration order.
        explicit PlayingHats (double rate = 48000.0) : rig (generation.getPatternBank(), false, rate)
        {
            // Both choices of the model carry only the CH bit, so whichever one a draw picks, the
            // published step holds the same hit.
            const auto bytes = ModelWriter::serialise (twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
            generation.loadModel (juce::MemoryBlock (bytes.data(), bytes.size()), GeneratorSettings {});
            // With every other voice disabled, each played step gives exactly one note-on and one
            // note-off on a single pitch. The stop-and-jump test's count of sounding notes relies
            // on this.
            for (int v = 0; v < Voices::count; ++v)
                rig.controls.settings.render.voices[(size_t) v].enabled = v == CH;
            rig.playback.reset();
        }

        Generation generation;
        Rig rig;
    };

    // Keeps the order of the events and filters them by status byte, so index k is the k-th onset
    // or release.
    std::vector<juce::int64> timesOf (const std::vector<TimedEvent>& events, int status)
    {
        std::vector<juce::int64> out;
        for (const auto& e : events)
            if (e.status == status)
                out.push_back (e.time);
        return out;
    }
}

TEST (Playback, StartsOnTheGridAndCountsBars)
{
    PlayingHats pb;
    std::vector<juce::int64> onsets;
    std::vector<std::pair<int, int>> placements; // block, and offset within it
    int barOneBlock = -1;
    for (int block = 0; block < 200; ++block)
    {
        pb.rig.head.timeInSamples = block * 512;
        pb.rig.process (512);
        for (const auto m : pb.rig.midi)
            if (m.data[0] == noteOn)
            {
                onsets.push_back (block * 512 + m.samplePosition);
                placements.emplace_back (block, m.samplePosition);
            }
        // Records the first block after whose processing the bar counter reads 1.
        if (barOneBlock < 0 && pb.rig.playback.getBarCounter() == 1)
            barOneBlock = block;
    }

    ASSERT_GE (onsets.size(), 2u);
    EXPECT_EQ (onsets[0], 0);
    EXPECT_EQ (onsets[1], 6000);
    // 6000 / 512 is 11 with 368 left over: block 11 starts at 5632, and the step sits 368 samples
    // into it.
    EXPECT_EQ (placements[1], (std::pair { 11, 368 })); // in the block that holds sample 6000
    // 96000 / 512 truncates to 187; block 187 covers samples 95744 to 96255, which include the bar
    // line.
    EXPECT_EQ (barOneBlock, 96000 / 512); // the block holding sample 96000
}

TEST (Playback, TempoSwingAndNoteLengths)
{
    struct Case
    {
        double bpm;
        int swing;
        juce::int64 secondOn, firstOff, secondOff;
    };
    // At 48 kHz a straight note lasts half a sixteenth less 5 samples. That is 3000 - 5 = 2995 at
    // 120 BPM, and at 60 BPM the sixteenth doubles to 12000, giving 6000 - 5 = 5995.
    const Case cases[] {
        { 120, 50, 6000, 2995, 8995 },
        { 0, 50, 6000, 2995, 8995 }, // no tempo from the host: 120 BPM
        { 120, 75, 9000, 2995, 11995 }, // odd step on 3000 late, off 5995 after the step
        { 60, 50, 12000, 5995, 17995 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        PlayingHats pb;
        pb.rig.head.bpm = c.bpm;
        pb.rig.controls.settings.render.swing = c.swing;
        const auto events = pb.rig.run (0, 512, 40000);
        const auto on = timesOf (events, noteOn);
        const auto off = timesOf (events, noteOff);
        ASSERT_GE (on.size(), 2u);
        ASSERT_GE (off.size(), 2u);
        EXPECT_EQ (on[0], 0);
        EXPECT_EQ (on[1], c.secondOn);
        EXPECT_EQ (off[0], c.firstOff);
        EXPECT_EQ (off[1], c.secondOff);
    }
}

TEST (Playback, LargeBlocksPlayEveryStepAtItsOwnOffset)
{
    PlayingHats pb (44100.0);
    pb.rig.head.bpm = 200.0;
    // 8192 * 20 = 163840 samples / 3307.5 = 49.5, so steps 0 to 49 fit, which is 50 onsets with
    // step 0 counted.
    const auto on = timesOf (pb.rig.run (0, 8192, 8192 * 20), noteOn);
    const double sixteenth = 44100.0 / (200.0 / 60.0) / 4.0; // 3307.5 samples

    const auto expectedSteps = (juce::int64) (8192 * 20 / sixteenth) + 1;
    ASSERT_EQ ((juce::int64) on.size(), expectedSteps);
    for (size_t k = 0; k < on.size(); ++k)
        EXPECT_LE (std::abs ((double) on[k] - (double) k * sixteenth), 0.5 + 1e-6) << k; // nearest sample
}

TEST (Playback, BarFilterPlaysEveryNthBar)
{
    struct Case
    {
        int every, shift;
        std::vector<int> bars;
    };
    // The expected bars are those whose number modulo every equals shift modulo every. For
    // example, every 3 with shift 5 gives 5 % 3 = 2, so bars 2, 5 and 8.
    const Case cases[] {
        { 1, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 2, 1, { 1, 3, 5, 7 } },
        { 8, 8, { 0, 8 } },
        { 3, 5, { 2, 5, 8 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.every);
        PlayingHats pb;
        pb.rig.controls.settings.playEveryBar = c.every;
        pb.rig.controls.settings.shiftBar = c.shift;
        std::set<int> bars;
        // 864000 is not a multiple of 512, so the last block runs past bar 8; onsets past it are
        // dropped.
        for (auto t : timesOf (pb.rig.run (0, 512, 96000 * 9), noteOn))
            if (t < 96000 * 9)
                bars.insert ((int) (t / 96000));
        EXPECT_EQ (std::vector<int> (bars.begin(), bars.end()), c.bars);
    }
}

TEST (Playback, StartingMidBarWaitsForTheNextBarLine)
{
    PlayingHats pb;
    // Sample 50000 lies inside bar 0, and the steps after it in that bar (54000 onward) must stay
    // silent.
    const auto on = timesOf (pb.rig.run (50000, 512, 96000), noteOn);
    ASSERT_FALSE (on.empty());
    EXPECT_EQ (on.front(), 96000);
}

TEST (Playback, CyclingStepsThroughEnabledVariations)
{
    struct Case
    {
        std::vector<int> enabled;
        std::vector<int> expected;
    };
    // Switches go through the enabled variations in ascending order and wrap; with none enabled,
    // playback stays on variation 0.
    const Case cases[] {
        { { 0, 1 }, { 0, 1, 0, 1, 0 } },
        { { 2, 5, 6 }, { 2, 5, 6, 2, 5 } },
        { {}, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        PlayingHats pb;
        auto& settings = pb.rig.controls.settings;
        settings.cycling = true;
        settings.speed = 2; // "1/4": a switch every beat
        for (int v = 0; v < 8; ++v)
            settings.enabledVariations[(size_t) v] = std::find (c.enabled.begin(), c.enabled.end(), v) != c.enabled.end();

        // As the host's prepareToPlay does when cycling: variation 7 plays,
        // whatever the parameter holds, until the parameter holds it.
        pb.rig.playback.reset();
        pb.rig.playback.restartCycling();
        EXPECT_EQ (pb.rig.playback.playbackVariation (settings.variation), 7);
        settings.variation = 7;

        std::vector<int> seen;
        // 24000 / 480 = 50, so every beat starts a block. The variation is read right after that
        // block, once the switch due on the beat has happened.
        for (juce::int64 t = 0; t < 24000 * 5; t += 480)
        {
            pb.rig.head.timeInSamples = t;
            pb.rig.process (480);
            if (t % 24000 == 0)
                seen.push_back (pb.rig.playback.playbackVariation (settings.variation));
        }
        EXPECT_EQ (seen, c.expected);

        // The parameter hears of it on the message thread.
        const auto playing = pb.rig.playback.playbackVariation (settings.variation);
        // The callback receives the pending switch, as the message thread would write it to the
        // parameter.
        pb.rig.playback.deliverVariation ([&] (int value) { settings.variation = value; });
        EXPECT_EQ (settings.variation, playing);
        EXPECT_EQ (pb.rig.playback.playbackVariation (settings.variation), playing);
    }
}

TEST (Playback, StopsAndJumpsNeverLeaveNotesHanging)
{
    PlayingHats pb;
    auto& rig = pb.rig;
    // With swing, odd steps are queued late, so jumps can find note-ons still waiting.
    rig.controls.settings.render.swing = 75;

    rig.head.timeInSamples = 0;
    rig.process (512); // step 0 sounds, its note-off is queued

    rig.head.playing = false;
    rig.process (0); // an empty block keeps what is owed for a real one
    EXPECT_TRUE (rig.midi.isEmpty());
    // The note-off due at 2995 goes out at offset 0 of the first non-empty stopped block, not at
    // its due time.
    rig.process (512);
    ASSERT_EQ (rig.midi.getNumEvents(), 1);
    EXPECT_EQ ((*rig.midi.begin()).data[0], noteOff);
    EXPECT_EQ ((*rig.midi.begin()).samplePosition, 0);
    rig.process (512);
    EXPECT_TRUE (rig.midi.isEmpty());

    // A swung note-on still queued at a loop jump is dropped, its note-off sent.
    rig.head.playing = true;
    std::vector<TimedEvent> all;
    // A fixed seed makes the relocations (about one block in 40) and the stops (one in 200) repeat
    // on every run.
    juce::Random random (5);
    juce::int64 t = 0;
    for (int block = 0; block < 3000; ++block)
    {
        if (random.nextInt (40) == 0)
            t = random.nextInt (400000); // relocation
        rig.head.playing = random.nextInt (200) != 0;
        rig.head.timeInSamples = t;
        rig.process (512);
        for (const auto m : rig.midi)
            all.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
        t += 512;
    }
    rig.head.playing = false;
    rig.process (512);
    for (const auto m : rig.midi)
        all.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });

    // Each event is counted as +1 for a note-on and -1 otherwise. Going below zero would mean a
    // note-off with no note sounding, and a final count above zero would mean a note left hanging.
    int sounding = 0, maxSounding = 0, ons = 0;
    for (const auto& e : all)
    {
        sounding += e.status == noteOn ? 1 : -1;
        ons += e.status == noteOn ? 1 : 0;
        EXPECT_GE (sounding, 0);
        maxSounding = std::max (maxSounding, sounding);
    }
    EXPECT_GT (ons, 100);
    EXPECT_EQ (sounding, 0);
    EXPECT_LE (maxSounding, 1);
}

TEST (Playback, HostsWithoutSamplePositionsUseMusicalTime)
{
    PlayingHats pb;
    auto& rig = pb.rig;
    // With no sample position, the block's place comes from ppq alone: at 120 BPM and 48 kHz a
    // quarter note is 24000 samples.
    rig.head.withSamples = false;
    rig.head.ppq = 0.0;
    auto events = rig.run (0, 512, 512);
    EXPECT_EQ (timesOf (events, noteOn), std::vector<juce::int64> { 0 });

    // 0.25 * 24000 = 6000, less 256 gives a block start of 5744, so step 1 should fall at offset
    // 256.
    rig.head.ppq = 0.25 - 512.0 / 24000.0 * 0.5; // the block before step 1, at 120 BPM
    const auto blockStart = (juce::int64) std::round (*rig.head.ppq * 24000.0);
    rig.process (512);
    int count = 0;
    for (const auto m : rig.midi)
        if (m.data[0] == noteOn)
        {
            EXPECT_EQ (blockStart + m.samplePosition, 6000);
            ++count;
        }
    EXPECT_EQ (count, 1);

    rig.head.ppq.reset(); // playing, but no position at all: stopped
    rig.process (512);
    // Note-offs still owed may go out here; only new note-ons are forbidden.
    for (const auto m : rig.midi)
        EXPECT_NE (m.data[0], noteOn);
}
