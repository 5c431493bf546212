// Proves that playback never allocates, locks or enters the kernel: every
// heap allocation and every mutex lock made by the test thread while the
// probe is armed is counted, and a seccomp filter traps any system call.
#include "TestSupport.h"

#include "RealtimeProbe.h"

#include <sys/syscall.h>
#include <unistd.h>

using namespace testing_support;
using namespace realtime_probe;

namespace
{
    // A playing processor set up so that steps are due, cycling and swing are
    // on, and forced hits sound.
    struct BusyPlayback
    {
        explicit BusyPlayback (const juce::File& folder)
        {
            writeModel (folder.getChildFile ("0.bin"), rockModel());
            processor = makeProcessor (folder);
            set (*processor, "lfo", 1);
            set (*processor, "speed", 4);
            set (*processor, "swing", 70);
            set (*processor, "fourfloor", 1);
            set (*processor, "forceoh", 1);
            for (int v = 0; v < 8; ++v)
                set (*processor, "enabledVariation" + juce::String (v), 1);

            preparePlayback (*processor, head, 44100.0, blockSize);
            midi.ensureSize (16384); // the host's buffer, sized before playback

            head.timeInSamples = 0;
            processor->processBlock (audio, midi); // the first block may set things up
        }

        // Many blocks with a stop, a restart and a loop jump; returns the
        // number of MIDI events played.
        int playMany()
        {
            int events = 0;
            juce::int64 t = blockSize;
            for (int block = 0; block < 20000; ++block)
            {
                if (block == 5000)
                    head.playing = false;
                if (block == 5010)
                    head.playing = true;
                if (block == 9000)
                    t = 12345;
                head.timeInSamples = t;
                processor->processBlock (audio, midi);
                events += midi.getNumEvents();
                t += blockSize;
            }
            return events;
        }

        static constexpr int blockSize = 256;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        TestPlayHead head;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
    };
}

TEST (Realtime, PlaybackNeitherAllocatesNorLocks)
{
    TempFolder folder;
    BusyPlayback playback (folder.get());

    int events = 0;
    {
        Probe probe;
        events = playback.playMany();
        EXPECT_EQ (allocations(), 0);
        EXPECT_EQ (locks(), 0);
    }
    EXPECT_GT (events, 1000);

    // The probe does see what it is meant to see.
    {
        static int* volatile leak = nullptr; // volatile: the compiler may not drop the pair
        Probe probe;
        leak = new int (3);
        juce::CriticalSection section;
        {
            const juce::ScopedLock sl (section);
        }
        delete leak;
        EXPECT_EQ (allocations(), 1);
        EXPECT_GE (locks(), 1);
    }
}

TEST (Realtime, PlaybackMakesNoSystemCall)
{
    TempFolder folder;
    BusyPlayback playback (folder.get());

    const auto run = runWithoutSystemCalls ([&] { return playback.playMany(); });
    ASSERT_EQ (run.reported.size(), 1u);
    EXPECT_EQ (run.exitCode, 0) << "system call " << run.reported.front() << " made during playback";
    EXPECT_GT (run.reported.front(), 1000);

    // The filter does trap what it is meant to trap.
    const auto trapped = runWithoutSystemCalls ([] { return static_cast<int> (getppid()); });
    EXPECT_EQ (trapped.exitCode, 3);
    ASSERT_EQ (trapped.reported.size(), 1u);
    EXPECT_EQ (trapped.reported.front(), SYS_getppid);
}
