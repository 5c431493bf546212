// Proves that the standalone's audio callback (the transport, the play head,
// the processor's block, the drum kit playing it, the MIDI written to the
// device's port and queued for the ALSA output) never allocates, locks or
// enters the kernel: counted by the probe, and under a seccomp filter that
// traps any system call.
#include "KitAnalysis.h"
#include "ProcessorRunner.h"
#include "RealtimeProbe.h"
#include "StandaloneTestSupport.h"

using namespace standalone_testing;
using namespace realtime_probe;
using testing_support::TempFolder;

namespace
{
    // A playing standalone with steps due, cycling and swing on, every voice
    // on the kit and MIDI going to the device's port and an output, and a
    // listener hearing every block.
    struct BusyStandalone
    {
        explicit BusyStandalone (const juce::File& folder) : processor (everyVoiceProcessor (folder))
        {
            using testing_support::set;
            set (*processor, "lfo", 1);
            set (*processor, "speed", 4);
            set (*processor, "swing", 70);
            set (*processor, "fourfloor", 1);
            for (int v = 0; v < 8; ++v)
                set (*processor, "enabledVariation" + juce::String (v), 1);

            // The sending thread is not the audio thread; it may do as it likes.
            runner.prepare (
                44100.0, blockSize, false, [this] (const juce::MidiMessage&) { ++sent; }, &port);
            runner.setSoundRoute (SoundRoute::both);
            // Read before playing: loading is no work for the audio thread.
            kit.load (44100.0);
            kitReady = kit.waitUntilLoaded (10000);
            transport.setPlaying (true);
            renderOne(); // the first block may set things up
        }

        void renderOne()
        {
            port.beginCycle (frame);
            runner.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, blockSize, {});
            frame += blockSize;
            loud = loud || device.getMagnitude (0, blockSize) > 0.0f;
        }

        // Many blocks with tempo changes, a stop and a restart, and a request
        // to follow a JACK transport that cannot be read; returns the MIDI
        // events the listener heard.
        int renderMany()
        {
            for (int block = 0; block < 20000; ++block)
            {
                if (block == 3000)
                    transport.setTempo (171.3);
                if (block == 5000)
                    transport.setPlaying (false);
                if (block == 5010)
                    transport.setPlaying (true);
                if (block == 9000)
                    runner.setFollowingJack (true);
                if (block == 12000)
                    transport.setTempo (20.0);
                if (block == 15000)
                    runner.setSoundRoute (SoundRoute::kit);
                if (block == 17000)
                    kit.setGain (0.25f);
                renderOne();
            }
            return recorder->numEvents();
        }

        static constexpr int blockSize = 256;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        AppTransport transport;
        JackTransportFollower follower;
        juce::AudioDeviceManager devices;
        DrumKit kit;
        bool kitReady = false;
        std::unique_ptr<MidiRecorder> recorder = std::make_unique<MidiRecorder>();
        CycleMidiRecorder port;
        ProcessorRunner runner { *processor, transport, follower, devices, &kit, recorder.get() };
        juce::AudioBuffer<float> device { 2, blockSize };
        std::atomic<int> sent { 0 };
        std::int64_t frame = 0;
        bool loud = false;
    };
}

TEST (StandaloneRealtime, AudioCallbackNeitherAllocatesNorLocks)
{
    TempFolder folder;
    BusyStandalone standalone (folder.get());
    if (! standalone.kitReady)
        GTEST_SKIP() << "no General MIDI sound font installed (scripts/install-deps.sh installs " << DrumKit::soundFontPackage << ")";

    int events = 0;
    {
        Probe probe;
        events = standalone.renderMany();
        EXPECT_EQ (allocations(), 0);
        EXPECT_EQ (locks(), 0);
    }
    EXPECT_GT (events, 1000);
    EXPECT_GT (standalone.recorder->numBlocks(), 20000);
    EXPECT_TRUE (standalone.loud) << "the kit played nothing";
    EXPECT_GT (standalone.port.numNoteOns(), 1000);

    // The probe does see what it is meant to see.
    const auto selfCheck = countOneAllocationAndOneLock();
    EXPECT_EQ (selfCheck.allocations, 1);
    EXPECT_GE (selfCheck.locks, 1);
}

TEST (StandaloneRealtime, AudioCallbackMakesNoSystemCall)
{
    TempFolder folder;
    BusyStandalone standalone (folder.get());
    if (! standalone.kitReady)
        GTEST_SKIP() << "no General MIDI sound font installed (scripts/install-deps.sh installs " << DrumKit::soundFontPackage << ")";

    const auto run = runWithoutSystemCalls ([&] { return standalone.renderMany(); });
    ASSERT_EQ (run.reported.size(), 1u);
    EXPECT_EQ (run.exitCode, 0) << "system call " << run.reported.front() << " made in the audio callback";
    EXPECT_GT (run.reported.front(), 1000);
}
