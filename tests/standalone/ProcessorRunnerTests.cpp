// The standalone's audio callback without a device: the app's transport
// through the play head into the processor, block by block.
#include "ProcessorRunner.h"
#include "StandaloneTestSupport.h"

using namespace standalone_testing;
using testing_support::TempFolder;

namespace
{
    // Wires a processor, the app's transport and a runner together with no audio device open, and
    // drives the runner directly through its device callback. The processor and recorder are
    // declared before the runner, so they exist before the runner takes references to them.
    struct Rig
    {
        explicit Rig (const juce::File& folder) : processor (everyStepProcessor (folder)) {}

        // Renders blocks as a device of numOutputs channels would ask for them.
        void render (int numBlocks, int blockSize, int numOutputs = 2)
        {
            // jmax keeps one channel allocated even for zero outputs, so the buffer is never
            // empty.
            juce::AudioBuffer<float> device (juce::jmax (1, numOutputs), blockSize);
            for (int b = 0; b < numBlocks; ++b)
            {
                // Each block starts filled with 0.5, so a silent result shows that the runner
                // cleared the outputs and did not just leave them alone.
                for (int c = 0; c < device.getNumChannels(); ++c)
                    juce::FloatVectorOperations::fill (device.getWritePointer (c), 0.5f, blockSize);
                runner.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), numOutputs, blockSize, {});
                // silent stays true only if every channel of every block ended at zero.
                for (int c = 0; c < numOutputs; ++c)
                    silent = silent && device.getMagnitude (c, 0, blockSize) == 0.0f;
            }
        }

        std::unique_ptr<KadenzoAudioProcessor> processor;
        AppTransport transport;
        JackTransportFollower follower;
        juce::AudioDeviceManager devices;
        std::unique_ptr<MidiRecorder> recorder = std::make_unique<MidiRecorder>();
        ProcessorRunner runner { *processor, transport, follower, devices, nullptr, recorder.get() };
        bool silent = true;
    };
}

TEST (ProcessorRunner, PlaysASixteenthApartAtTheChosenTempo)
{
    struct Case
    {
        double bpm, rate;
        int blockSize;
    };
    // Tempos from 20 to 300 BPM and blocks from 64 to 2048 samples. At 93.5 BPM and 96 kHz a
    // sixteenth is about 15401.07 samples, so the steps fall between samples.
    const Case cases[] { { 120.0, 48000.0, 512 }, { 100.0, 44100.0, 64 }, { 93.5, 96000.0, 1024 }, { 300.0, 48000.0, 256 }, { 20.0, 44100.0, 2048 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, " << c.rate << " Hz, blocks of " << c.blockSize);
        TempFolder folder;
        Rig rig (folder.get());
        rig.runner.prepare (c.rate, c.blockSize, false, {});
        rig.transport.setTempo (c.bpm);
        rig.transport.setPlaying (true);

        // Two bars.
        const auto sixteenth = sixteenthAt (c.bpm, c.rate);
        // Enough blocks for 32 sixteenths: at 120 BPM and 48 kHz a sixteenth is 6000 samples, so
        // 192000 / 512 gives 375 blocks.
        const auto blocks = static_cast<int> (std::ceil (32.0 * sixteenth / c.blockSize));
        rig.render (blocks, c.blockSize);

        const auto times = rig.recorder->noteOnTimes();
        ASSERT_GE (times.size(), 31u);
        EXPECT_EQ (times.front(), 0);
        EXPECT_TRUE (aSixteenthApart (times, sixteenth));
        EXPECT_EQ (rig.recorder->eventsOffChannelTen(), 0);
        EXPECT_TRUE (rig.silent);

        // Every block starts where the one before ended.
        const auto blockList = rig.recorder->blocks();
        for (size_t b = 1; b < blockList.size(); ++b)
            ASSERT_EQ (blockList[b].start, blockList[b - 1].start + blockList[b - 1].numSamples);

        const auto display = rig.runner.getDisplay();
        EXPECT_TRUE (display.playing);
        EXPECT_FALSE (display.followingJack);
        EXPECT_EQ (display.bpm, c.bpm);
        // The display shows where the last block starts, not where it ends: with 375 blocks of 512
        // that is sample 191488.
        const auto lastStart = static_cast<std::int64_t> (blocks - 1) * c.blockSize;
        EXPECT_EQ (display.position, TransportMath::barBeatStepAt (TransportMath::ppqAt (lastStart, c.bpm, c.rate), 4, 4));
    }
}

TEST (ProcessorRunner, StopLeavesNoNoteHangingAndReturnsToBarOne)
{
    TempFolder folder;
    Rig rig (folder.get());
    // Blocks of 480 at 48 kHz last 10 ms, so a 6000-sample sixteenth is 12.5 blocks.
    rig.runner.prepare (48000.0, 480, false, {});
    rig.transport.setPlaying (true);

    // Stop at many places in a step: right after a note-on among them.
    for (int stopAfter : { 1, 7, 12, 13, 25, 26, 101 })
    {
        // 12 and 13 blocks lie on either side of the step at sample 6000, because block 12 covers
        // 5760 to 6240. 25 and 26 do the same for the step at 12000, which block 25 starts on.
        SCOPED_TRACE (stopAfter);
        rig.transport.setPlaying (true);
        rig.render (stopAfter, 480);
        rig.transport.setPlaying (false);
        // Two more blocks are rendered after the stop, so the checks see what the runner sends
        // once it has seen the stop.
        rig.render (2, 480);
        // The recorder is never cleared between cases, so a note left hanging in one case also
        // fails every later case.
        EXPECT_TRUE (rig.recorder->soundingNotes().empty());
        EXPECT_FALSE (rig.runner.getDisplay().playing);
        EXPECT_EQ (rig.runner.getDisplay().position, (BarBeatStep { 1, 1, 1 }));
    }
}

TEST (ProcessorRunner, TempoChangeWhilePlayingKeepsTheGridAndTheBar)
{
    TempFolder folder;
    Rig rig (folder.get());
    rig.runner.prepare (48000.0, 256, false, {});
    rig.transport.setTempo (120.0);
    rig.transport.setPlaying (true);
    // 153600 samples, which is 6.4 beats at 120 BPM.
    rig.render (600, 256); // 3.2 s: bar 2, beat 3, step 2

    const auto before = rig.recorder->noteOnTimes().size();
    rig.transport.setTempo (90.0);
    rig.render (900, 256);

    // The steps go on one by one: none skipped, none twice.
    const auto after = rig.recorder->events();
    std::vector<std::int64_t> starts;
    for (const auto& e : after)
        if (MidiRecorder::isNoteOn (e) && (starts.empty() || starts.back() != e.time))
            starts.push_back (e.time);
    ASSERT_GT (starts.size(), before + 10);
    // Only the starts after the change are checked at 90 BPM spacing; the step that crosses the
    // change is spaced partly at each tempo.
    std::vector<std::int64_t> afterChange (starts.begin() + static_cast<long> (before), starts.end());
    EXPECT_TRUE (aSixteenthApart (afterChange, sixteenthAt (90.0, 48000.0)));

    // The last block starts after 600 blocks at 120 BPM and 899 at 90 BPM.
    const auto beats = 600.0 * 256.0 / 48000.0 * 2.0 + 899.0 * 256.0 / 48000.0 * 1.5;
    // 600·256/48000·2 = 6.4 beats plus 899·256/48000·1.5 ≈ 7.192 beats gives about 13.592 beats in
    // 4/4.
    const auto expected = TransportMath::barBeatStepAt (beats, 4, 4);
    EXPECT_EQ (rig.runner.getDisplay().position, expected);
}

TEST (ProcessorRunner, KeepsTheDevicesOutputsSilentWithAnyNumberOfThem)
{
    // With zero outputs no channel is checked for silence, so that case only shows that notes are
    // still rendered.
    for (const auto outputs : { 0, 1, 2, 8 })
    {
        TempFolder folder;
        Rig rig (folder.get());
        rig.runner.prepare (44100.0, 128, false, {});
        rig.transport.setPlaying (true);
        rig.render (50, 128, outputs);
        EXPECT_TRUE (rig.silent) << outputs;
        EXPECT_GT (rig.recorder->numNoteOns(), 0) << outputs;
    }
}

TEST (ProcessorRunner, FollowsItsOwnTransportWhileTheJackOneCannotBeRead)
{
    // Asked to follow JACK on a device that is not JACK's, or with no server.
    for (const auto jackDevice : { false, true })
    {
        TempFolder folder;
        Rig rig (folder.get());
        // Following is asked for before prepare. Since no JACK transport can be read in either
        // case, the display reports not following and the app's own 120 BPM transport drives the
        // steps.
        rig.runner.setFollowingJack (true);
        rig.runner.prepare (48000.0, 512, jackDevice, {});
        rig.transport.setPlaying (true);
        rig.render (100, 512);
        EXPECT_FALSE (rig.runner.getDisplay().followingJack);
        EXPECT_TRUE (aSixteenthApart (rig.recorder->noteOnTimes(), sixteenthAt (120.0, 48000.0)));
    }
}
