/*
 * Drives the whole processor through its test hooks with a scripted transport and checks the MIDI
 * it plays. The tests cover grid placement, tempo, swing, note lengths, bar filtering, variation
 * cycling, stops, relocations, and hosts that give only musical time or give a position only when
 * it changes. PlayingProcessor writes a model whose every choice is the closed hat, enables only
 * that voice and prepares playback, so each step played is one hat note-on. Times are absolute
 * samples: the block start plus the event's offset.
 */
#include "TestSupport.h"

using namespace testing_support;

namespace
{
    constexpr int noteOn = 0x99, noteOff = 0x89;

    // Hats on every sixteenth in every variation: each step played is audible.
    struct PlayingProcessor
    {
        // Both model entries are the closed hat at equal weight, so whatever generation picks, the
        // hat plays. Turning the other voices off keeps any other note out of the counts.
        explicit PlayingProcessor (double rate = 48000.0, int block = 512)
        {
            writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
            processor = makeProcessor (folder.get());
            for (int v = 0; v < Voices::count; ++v)
                set (*processor, Parameters::voiceParameterId ("enabled", v), v == CH ? 1.0f : 0.0f);
            preparePlayback (*processor, head, rate, block);
        }

        std::vector<TimedEvent> run (juce::int64 start, int block, juce::int64 length)
        {
            return runBlocks (*processor, head, start, block, length);
        }

        TempFolder folder;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        TestPlayHead head;
    };

    // Times of the events with the given status byte, in playing order.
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
    PlayingProcessor pb;
    juce::MidiBuffer midi;
    std::vector<juce::int64> onsets;
    std::vector<std::pair<int, int>> placements; // block, and offset within it
    int barOneBlock = -1;
    // 200 blocks of 512 reach sample 102400, past the first bar line at 96000.
    for (int block = 0; block < 200; ++block)
    {
        pb.head.timeInSamples = block * 512;
        pb.processor->hooks().process (midi, 512);
        for (const auto m : midi)
            if (m.data[0] == noteOn)
            {
                onsets.push_back (block * 512 + m.samplePosition);
                placements.emplace_back (block, m.samplePosition);
            }
        if (barOneBlock < 0 && pb.processor->hooks().getBarCounter() == 1)
            barOneBlock = block;
    }

    ASSERT_GE (onsets.size(), 2u);
    EXPECT_EQ (onsets[0], 0);
    EXPECT_EQ (onsets[1], 6000);
    // Sample 6000 falls in block 11, which starts at 5632, at offset 368.
    EXPECT_EQ (placements[1], (std::pair { 11, 368 })); // in the block that holds sample 6000
    // 96000 / 512 is 187.5, so block 187, from 95744 to 96255, holds the bar line.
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
    // At 120 BPM and 48 kHz a sixteenth is 6000 samples and a note lasts 2995. At 60 BPM they are
    // 12000 and 5995. Swing 75 moves odd steps half a sixteenth later.
    const Case cases[] {
        { 120, 50, 6000, 2995, 8995 },
        { 0, 50, 6000, 2995, 8995 }, // no tempo from the host: 120 BPM
        { 120, 75, 9000, 2995, 11995 }, // odd step on 3000 late, off 5995 after the step
        { 60, 50, 12000, 5995, 17995 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        PlayingProcessor pb;
        pb.head.bpm = c.bpm;
        set (*pb.processor, "swing", (float) c.swing);
        const auto events = pb.run (0, 512, 40000);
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
    PlayingProcessor pb (44100.0, 8192);
    pb.head.bpm = 200.0;
    const auto on = timesOf (pb.run (0, 8192, 8192 * 20), noteOn);
    // At 200 BPM a beat is 13230 samples, so steps fall between samples.
    const double sixteenth = 44100.0 / (200.0 / 60.0) / 4.0; // 3307.5 samples

    // 163840 / 3307.5 is about 49.5, so steps 0 to 49 fit, fifty note-ons.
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
    // Bars count from 0, and the expected bars are those that leave the same remainder as shift
    // when divided by every. For example, every 3 with shift 5 leaves remainder 2 and gives bars
    // 2, 5 and 8.
    const Case cases[] {
        { 1, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { 2, 1, { 1, 3, 5, 7 } },
        { 8, 8, { 0, 8 } },
        { 3, 5, { 2, 5, 8 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.every);
        PlayingProcessor pb;
        set (*pb.processor, "playeverybar", (float) c.every);
        set (*pb.processor, "shiftbar", (float) c.shift);
        std::set<int> bars;
        // The last block runs past sample 864000, where bar 9 starts, so any onset there is
        // dropped and only bars 0 to 8 count.
        for (auto t : timesOf (pb.run (0, 512, 96000 * 9), noteOn))
            if (t < 96000 * 9)
                bars.insert ((int) (t / 96000));
        EXPECT_EQ (std::vector<int> (bars.begin(), bars.end()), c.bars);
    }
}

TEST (Playback, StartingMidBarWaitsForTheNextBarLine)
{
    PlayingProcessor pb;
    // Starting at 50000, inside bar 0, the first note waits for the bar line at 96000 rather than
    // the next sixteenth.
    const auto on = timesOf (pb.run (50000, 512, 96000), noteOn);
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
    // With nothing enabled, playback stays on variation 0.
    const Case cases[] {
        { { 0, 1 }, { 0, 1, 0, 1, 0 } },
        { { 2, 5, 6 }, { 2, 5, 6, 2, 5 } },
        { {}, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        PlayingProcessor pb;
        set (*pb.processor, "lfo", 1);
        set (*pb.processor, "speed", 2); // "1/4": a switch every beat
        for (int v = 0; v < 8; ++v)
            set (*pb.processor, "enabledVariation" + juce::String (v),
                 std::find (c.enabled.begin(), c.enabled.end(), v) != c.enabled.end() ? 1.0f : 0.0f);
        // Preparing with cycling on parks the variation at 7, so the first switch lands on the
        // lowest enabled one.
        pb.processor->prepareToPlay (48000.0, 512);
        EXPECT_EQ (get (*pb.processor, "variation"), 7.0f);

        std::vector<int> seen;
        juce::MidiBuffer midi;
        // 480-sample blocks divide a 24000-sample beat exactly, so a block starts on each of the
        // five beats and the variation is read there.
        for (juce::int64 t = 0; t < 24000 * 5; t += 480)
        {
            pb.head.timeInSamples = t;
            pb.processor->hooks().process (midi, 480);
            if (t % 24000 == 0)
                seen.push_back (pb.processor->hooks().getPlaybackVariation());
        }
        EXPECT_EQ (seen, c.expected);

        const auto playing = pb.processor->hooks().getPlaybackVariation();
        // The variation that playback ran ahead with is written to the parameter, after which the
        // parameter and playback agree.
        pb.processor->hooks().flushPlaybackParameterChanges(); // the host hears of it on the message thread
        EXPECT_EQ ((int) get (*pb.processor, "variation"), playing);
        EXPECT_EQ (pb.processor->hooks().getPlaybackVariation(), playing);
    }
}

TEST (Playback, StopsAndJumpsNeverLeaveNotesHanging)
{
    PlayingProcessor pb;
    set (*pb.processor, "swing", 75);
    juce::MidiBuffer midi;

    pb.head.timeInSamples = 0;
    pb.processor->hooks().process (midi, 512); // step 0 sounds, its note-off is queued

    pb.head.playing = false;
    pb.processor->hooks().process (midi, 0); // an empty block keeps what is owed for a real one
    EXPECT_TRUE (midi.isEmpty());
    // Once stopped, the owed note-off goes out at offset 0 instead of waiting for its due time at
    // 2995.
    pb.processor->hooks().process (midi, 512);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).data[0], noteOff);
    EXPECT_EQ ((*midi.begin()).samplePosition, 0);
    // After that one note-off, nothing is owed.
    pb.processor->hooks().process (midi, 512);
    EXPECT_TRUE (midi.isEmpty());

    // A swung note-on still queued at a loop jump is dropped, its note-off sent.
    pb.head.playing = true;
    std::vector<TimedEvent> all;
    // The fixed seed repeats the same relocations and stops on every run.
    juce::Random random (5);
    juce::int64 t = 0;
    for (int block = 0; block < 3000; ++block)
    {
        // About one block in forty jumps to a random position below 400000, and about one in two
        // hundred reports stopped.
        if (random.nextInt (40) == 0)
            t = random.nextInt (400000); // relocation
        pb.head.playing = random.nextInt (200) != 0;
        pb.head.timeInSamples = t;
        pb.processor->hooks().process (midi, 512);
        for (const auto m : midi)
            all.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
        t += 512;
    }
    pb.head.playing = false;
    pb.processor->hooks().process (midi, 512);
    for (const auto m : midi)
        all.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });

    // The MIDI is counted as a running balance. It must never drop below zero and must end at
    // zero. With only the hat enabled, at most one note may sound at a time.
    int sounding = 0, maxSounding = 0, ons = 0;
    for (const auto& e : all)
    {
        sounding += e.status == noteOn ? 1 : -1;
        ons += e.status == noteOn ? 1 : 0;
        EXPECT_GE (sounding, 0);
        maxSounding = std::max (maxSounding, sounding);
    }
    // Over a hundred note-ons show that playback kept running through the jumps.
    EXPECT_GT (ons, 100);
    EXPECT_EQ (sounding, 0);
    EXPECT_LE (maxSounding, 1);
}

TEST (Playback, HostsWithoutSamplePositionsUseMusicalTime)
{
    PlayingProcessor pb;
    pb.head.withSamples = false;
    pb.head.ppq = 0.0;
    auto events = pb.run (0, 512, 512);
    EXPECT_EQ (timesOf (events, noteOn), std::vector<juce::int64> { 0 });

    // 0.25 quarters minus 256 samples' worth gives a block start of 6000 − 256 = 5744, so step 1
    // must land at offset 256.
    pb.head.ppq = 0.25 - 512.0 / 24000.0 * 0.5; // the block before step 1, at 120 BPM
    const auto blockStart = (juce::int64) std::round (*pb.head.ppq * 24000.0);
    juce::MidiBuffer midi;
    pb.processor->hooks().process (midi, 512);
    int count = 0;
    for (const auto m : midi)
        if (m.data[0] == noteOn)
        {
            EXPECT_EQ (blockStart + m.samplePosition, 6000);
            ++count;
        }
    EXPECT_EQ (count, 1);

    pb.head.ppq.reset(); // playing, but no position at all: stopped
    pb.processor->hooks().process (midi, 512);
    for (const auto m : midi)
        EXPECT_NE (m.data[0], noteOn);
}

TEST (Playback, LV2PositionsThatComeOnlyOnChangeKeepTimeRunning)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool keepsPlaying;
    };
    // LV2 is expected to keep time running from the last position it was told, and VST3 to play
    // nothing once the position is gone.
    for (auto c : { Case { juce::AudioProcessor::wrapperType_LV2, true }, Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE ((int) c.wrapper);
        TempFolder folder;
        writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
        // The wrapper type is taken when the processor is made, so it is set just before and reset
        // after, and later processors are unaffected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        auto p = makeProcessor (folder.get());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        TestPlayHead head;
        preparePlayback (*p, head, 48000.0, 512);

        // The host tells the position once, at the start; then nothing until it stops.
        std::vector<juce::int64> onsets;
        juce::MidiBuffer midi;
        for (juce::int64 t = 0; t < 48000; t += 512)
        {
            head.present = t == 0;
            head.timeInSamples = t;
            p->hooks().process (midi, 512);
            for (const auto m : midi)
                if (m.data[0] == noteOn)
                    onsets.push_back (t + m.samplePosition);
        }
        // The last block, from 47616, holds sample 48000, so steps 0 to 8 give nine onsets. VST3
        // plays only the step at 0.
        EXPECT_EQ (onsets.size(), c.keepsPlaying ? 9u : 1u); // steps 0 to 48000
        if (c.keepsPlaying)
        {
            EXPECT_EQ (onsets[1], 6000);
        }

        head.present = true; // a stop is a change: the host says so
        head.playing = false;
        p->hooks().process (midi, 512);
        // With the position gone again after the stop, a stopped transport must not resume from
        // the remembered one.
        head.present = false;
        p->hooks().process (midi, 512);
        for (const auto m : midi)
            EXPECT_NE (m.data[0], noteOn);
    }
}
