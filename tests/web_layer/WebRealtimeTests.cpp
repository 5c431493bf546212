// The audio-thread path into the web layer: host automation sets parameters
// and notifies their listeners on the audio thread. The attachments must take
// that without allocating, locking or calling the kernel, and the values must
// still reach the relays.
#include "RealtimeProbe.h"
#include "FakeBackend.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace web_test;
using namespace realtime_probe;

namespace
{
    // The parameters as a host's automation holds them: looked up once, beforehand.
    struct Automated
    {
        explicit Automated (TestProcessor& processor)
            : gain (processor.parameter ("gain")), steps (processor.parameter ("steps")),
              enabled (processor.parameter ("enabled")), mode (processor.parameter ("mode")) {}

        juce::RangedAudioParameter &gain, &steps, &enabled, &mode;
    };

    // What automation does to every parameter, block after block; returns the number of changes.
    int automate (const Automated& parameters, int blocks)
    {
        int changes = 0;
        for (int block = 0; block < blocks; ++block)
        {
            TestProcessor::setPlainNotifying (parameters.gain, static_cast<float> (block % 21) * 0.5f);
            TestProcessor::setPlainNotifying (parameters.steps, static_cast<float> (1 + block % 32));
            TestProcessor::setPlainNotifying (parameters.enabled, static_cast<float> (block % 2));
            TestProcessor::setPlainNotifying (parameters.mode, static_cast<float> (block % 3));
            changes += 4;
        }
        return changes;
    }

    constexpr int blocks = 1000;

    struct Counts
    {
        int allocations = -1, locks = -1;
    };

    // Runs automation on a thread of its own, as the audio thread would.
    Counts automateOnAudioThread (TestProcessor& processor)
    {
        const Automated parameters (processor);
        Counts counts;
        std::thread ([&] {
            Probe probe;
            automate (parameters, blocks);
            counts = { allocations(), locks() };
        }).join();
        return counts;
    }

    struct AttachedProcessor
    {
        TestProcessor processor;
        Relays relays { processor };
        FakePage page { relays.addTo (Options {}.withNativeIntegrationEnabled()) };
    };
}

TEST (WebRealtime, AutomationReachesTheRelaysWithoutAllocatingOrLocking)
{
    // What the framework does on its own: the parameter's listener lock and the
    // parameter tree's listener list.
    TestProcessor bare;
    const auto framework = automateOnAudioThread (bare);
    EXPECT_EQ (framework.allocations, 0);

    AttachedProcessor attached;
    attached.page.takeEmitted();
    const auto withAttachments = automateOnAudioThread (attached.processor);
    EXPECT_EQ (withAttachments.allocations, 0);
    EXPECT_EQ (withAttachments.locks, framework.locks) << "the attachments add no lock of their own";
    EXPECT_TRUE (attached.page.takeEmitted().empty()) << "nothing goes to the page from the audio thread";

    // By the next poll on the message thread, the relays hold the last values.
    const auto last = blocks - 1;
    const auto relaysHoldTheLastValues = [&] {
        return attached.relays.gain.getValue() == static_cast<float> (last % 21) * 0.5f
            && attached.relays.steps.getValue() == static_cast<float> (1 + last % 32)
            && attached.relays.enabled.getToggleState() == (last % 2 == 1)
            && attached.relays.mode.getValue() == static_cast<float> (last % 3) / 2.0f;
    };
    EXPECT_FALSE (relaysHoldTheLastValues()) << "not before the message thread polls";
    EXPECT_TRUE (pumpUntil (relaysHoldTheLastValues));

    // The probe does see what it is meant to see, on that kind of thread too.
    Counts seen;
    std::thread ([&] {
        static int* volatile kept = nullptr; // volatile: the compiler may not drop the pair
        Probe probe;
        kept = new int (3);
        juce::CriticalSection section;
        {
            const juce::ScopedLock lock (section);
        }
        delete kept;
        seen = { allocations(), locks() };
    }).join();
    EXPECT_EQ (seen.allocations, 1);
    EXPECT_GE (seen.locks, 1);
}

TEST (WebRealtime, AutomationMakesNoSystemCall)
{
    AttachedProcessor attached;
    const Automated parameters (attached.processor);

    // Forked from a thread other than the message thread, as the audio thread is.
    ForkedRun run, trapped;
    std::thread ([&] {
        run = runWithoutSystemCalls ([&] { return automate (parameters, blocks); });
        trapped = runWithoutSystemCalls ([] { return static_cast<int> (getppid()); });
    }).join();

    ASSERT_EQ (run.reported.size(), 1u);
    EXPECT_EQ (run.exitCode, 0) << "system call " << run.reported.front() << " made on the audio-thread path";
    EXPECT_EQ (run.reported.front(), 4 * blocks);

    // The filter does trap what it is meant to trap.
    EXPECT_EQ (trapped.exitCode, 3);
    ASSERT_EQ (trapped.reported.size(), 1u);
    EXPECT_EQ (trapped.reported.front(), SYS_getppid);
}
