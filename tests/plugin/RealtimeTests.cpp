// Proves that playback never allocates, locks or enters the kernel: every
// heap allocation and every mutex lock made by the test thread while the
// probe is armed is counted, and a seccomp filter traps any system call.
#include "TestSupport.h"

#include "PluginEditor.h"
#include "RealtimeProbe.h"
#include "FakeBackend.h"
#include "Lv2TestHost.h"
#include "WebTestSupport.h"

#include <map>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace testing_support;
using web_test::pumpUntil;
using namespace realtime_probe;

namespace
{
    // A forked run under the system-call filter reached its end with the
    // work's result above the floor that shows it did its work.
    testing::AssertionResult ranWithoutSystemCall (const ForkedRun& run, int resultAbove)
    {
        if (run.reported.size() != 1u)
            return testing::AssertionFailure() << "the run reported " << run.reported.size() << " values, not one";
        if (run.exitCode != 0)
            return testing::AssertionFailure() << "system call " << run.reported.front() << " made";
        if (run.reported.front() <= resultAbove)
            return testing::AssertionFailure() << "the work's result " << run.reported.front() << " is not above " << resultAbove;
        return testing::AssertionSuccess();
    }

    // A feel that moves every voice early and late, louder and softer.
    FeelTable everyVoiceFeel()
    {
        FeelTable table;
        FeelTable::Distribution d;
        d.count = 20;
        for (int i = 0; i < FeelTable::numQuantiles; ++i)
        {
            d.offset[(size_t) i] = (float) (-FeelTable::maxOffset + i * FeelTable::maxOffset / 4.0);
            d.velocityRatio[(size_t) i] = 0.6f + 0.1f * (float) i;
        }
        for (int voice = 0; voice < Voices::count; ++voice)
            for (int position = 0; position < 16; ++position)
                for (int velocityClass = 0; velocityClass < FeelTable::numClasses; ++velocityClass)
                    table.set (voice, position, velocityClass, d);
        return table;
    }

    // A playing processor set up so that steps are due, cycling and swing are
    // on, forced hits sound, and the model's feel plays at 100 %.
    struct BusyPlayback
    {
        explicit BusyPlayback (const juce::File& folder)
        {
            writeModel (folder.getChildFile ("0.bin"), rockModel());
            const auto feel = everyVoiceFeel().write();
            FeelTable::fileBeside (folder.getChildFile ("0.bin")).replaceWithData (feel.getData(), feel.getSize());
            processor = makeProcessor (folder);
            set (*processor, "feel", 100);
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
    const auto selfCheck = countOneAllocationAndOneLock();
    EXPECT_EQ (selfCheck.allocations, 1);
    EXPECT_GE (selfCheck.locks, 1);
}

TEST (Realtime, PlaybackMakesNoSystemCall)
{
    TempFolder folder;
    BusyPlayback playback (folder.get());

    EXPECT_TRUE (ranWithoutSystemCall (runWithoutSystemCalls ([&] { return playback.playMany(); }), 1000)) << "during playback";

    // The filter does trap what it is meant to trap.
    const auto trapped = runWithoutSystemCalls ([] { return static_cast<int> (getppid()); });
    EXPECT_EQ (trapped.exitCode, 3);
    ASSERT_EQ (trapped.reported.size(), 1u);
    EXPECT_EQ (trapped.reported.front(), SYS_getppid);
}

namespace
{
    // Host automation as the VST3 wrapper applies it: inside its process call,
    // on the audio thread, each changed parameter is set and its listeners
    // told, then the block is processed.
    struct AutomatedPlayback
    {
        explicit AutomatedPlayback (const juce::File& folder)
        {
            writeModel (folder.getChildFile ("0.bin"), rockModel());
            writeModel (folder.getChildFile ("1.bin"), twoChoiceModel (1 << CB, 1 << CY, 1, 1));
            processor = makeProcessor (folder);
            preparePlayback (*processor, head, 44100.0, blockSize);
            midi.ensureSize (16384);
            for (auto id : { "model", "generate", "generateSD", "temperature", "swing", "feel", "patternlength", "densityBD" })
                automated.push_back (&parameter (*processor, id));
        }

        // Returns the number of MIDI events played; ends with model 1 chosen.
        int automate()
        {
            int events = 0;
            for (int block = 0; block < 4000; ++block)
            {
                auto change = [] (juce::AudioProcessorParameter& p, float value) {
                    if (p.getValue() != value) // the wrapper's own check
                        p.setValueNotifyingHost (value);
                };
                change (*automated[0], block % 500 == 499 || block == 3999 ? 1.0f : 0.0f);
                change (*automated[1], (block / 7) % 2 == 0 ? 0.0f : 1.0f);
                change (*automated[2], (block / 11) % 2 == 0 ? 0.0f : 1.0f);
                for (size_t i = 3; i < automated.size(); ++i)
                    change (*automated[i], (float) ((block * 37 + (int) i * 11) % 100) / 99.0f);

                head.timeInSamples = (juce::int64) block * blockSize;
                processor->processBlock (audio, midi);
                events += midi.getNumEvents();
            }
            return events;
        }

        static constexpr int blockSize = 256;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        std::vector<juce::RangedAudioParameter*> automated;
        TestPlayHead head;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
    };

    // Runs work on a thread of its own: the message thread is the test's.
    template<typename Work>
    auto onAudioThread (Work&& work)
    {
        decltype (work()) result {};
        std::thread audio ([&] { result = work(); });
        audio.join();
        return result;
    }

    // What an armed probe saw while work ran on an audio thread of its own.
    struct ProbedRun
    {
        int result = 0, allocations = 0, locks = 0;
        std::vector<pthread_mutex_t*> mutexes;
    };

    template<typename Work>
    ProbedRun probeOnAudioThread (Work&& work)
    {
        return onAudioThread ([&] {
            ProbedRun run;
            Probe probe;
            run.result = work();
            run.allocations = allocations();
            run.locks = locks();
            run.mutexes = lockedMutexes();
            return run;
        });
    }

    // The framework's uncontended listener locks that telling a parameter's
    // listeners takes: the parameter's own and the value tree state's over
    // that parameter; with the processor's, its lock over its own listeners
    // too (the plug-in hears of pattern edits there). Each is found by taking
    // it on purpose.
    enum class ProcessorListeners
    {
        notAllowed,
        allowed
    };

    std::map<pthread_mutex_t*, juce::String> frameworkListenerLocks (KadenzoAudioProcessor& p,
                                                                     const std::vector<juce::RangedAudioParameter*>& parameters,
                                                                     ProcessorListeners processorListeners)
    {
        struct Ignore : juce::AudioProcessorParameter::Listener, juce::AudioProcessorValueTreeState::Listener, juce::AudioProcessorListener
        {
            void parameterValueChanged (int, float) override {}
            void parameterGestureChanged (int, bool) override {}
            void parameterChanged (const juce::String&, float) override {}
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        } ignore;
        std::map<pthread_mutex_t*, juce::String> allowed;
        auto take = [&] (const juce::String& lock, auto&& add) {
            {
                Probe probe;
                add();
            }
            for (auto* mutex : lockedMutexes())
                allowed[mutex] = lock;
        };
        for (auto* param : parameters)
        {
            take ("the listener lock of " + param->getParameterID(), [&] { param->addListener (&ignore); });
            param->removeListener (&ignore);
            take ("the value tree state's listener lock of " + param->getParameterID(),
                  [&] { p.hooks().valueTreeState().addParameterListener (param->getParameterID(), &ignore); });
            p.hooks().valueTreeState().removeParameterListener (param->getParameterID(), &ignore);
        }
        if (processorListeners == ProcessorListeners::allowed)
        {
            take ("the processor's listener lock", [&] { p.addListener (&ignore); });
            p.removeListener (&ignore);
        }
        return allowed;
    }

    void expectOnlyAllowedLocks (const ProbedRun& seen, const std::map<pthread_mutex_t*, juce::String>& allowed)
    {
        for (auto* mutex : seen.mutexes)
            EXPECT_TRUE (allowed.count (mutex)) << "a lock other than the framework's listener locks: " << mutex;
    }
}

TEST (Realtime, MarkingAChangeForTheMessageThreadNeitherAllocatesLocksNorEntersTheKernel)
{
    // What host automation's listeners and playback's variation switches do
    // on the audio thread: mark a hand-off changed.
    int delivered = 0;
    std::vector<std::unique_ptr<quodl::ChangeHandOff>> handOffs;
    for (int i = 0; i < 64; ++i)
        handOffs.push_back (std::make_unique<quodl::ChangeHandOff> ([&] { ++delivered; }));
    auto markAll = [&] {
        for (int round = 0; round < 100; ++round)
            for (auto& handOff : handOffs)
                handOff->markChanged();
        return static_cast<int> (handOffs.size());
    };

    const auto counts = onAudioThread ([&] {
        Probe probe;
        markAll();
        return std::pair { allocations(), locks() };
    });
    EXPECT_EQ (counts.first, 0);
    EXPECT_EQ (counts.second, 0);

    const auto run = onAudioThread ([&] { return runWithoutSystemCalls (markAll); });
    ASSERT_EQ (run.reported.size(), 1u);
    EXPECT_EQ (run.exitCode, 0) << "system call " << run.reported.front() << " made while marking";
    EXPECT_EQ (run.reported.front(), 64);

    // The marks were real: the message thread delivers each once.
    quodl::ChangeHandOff::deliverMarked();
    EXPECT_EQ (delivered, 64);
}

TEST (Realtime, HostAutomationOnTheAudioThreadTakesOnlyTheFrameworksListenerLocks)
{
    TempFolder folder;
    AutomatedPlayback playback (folder.get());
    auto& p = *playback.processor;
    const auto before = p.hooks().getPattern();

    const auto allowed = frameworkListenerLocks (p, playback.automated, ProcessorListeners::notAllowed);
    ASSERT_EQ (allowed.size(), 2 * playback.automated.size());

    const auto seen = probeOnAudioThread ([&] { return playback.automate(); });

    EXPECT_GT (seen.result, 100); // MIDI events played
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_GT (seen.locks, 0); // the probe does see the framework's locks
    expectOnlyAllowedLocks (seen, allowed);

    // The reactions wait for the message thread: nothing was generated on the audio thread.
    EXPECT_EQ (p.hooks().getPattern(), before);
    deliverReactionsFromOtherThreads();
    const auto after = p.hooks().getPattern();
    EXPECT_NE (after, before);
    for (int v = 0; v < 8; ++v)
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (after.step (v, s).hits & Tokens::hitMask & ~((1 << CB) | (1 << CY)), 0); // model 1 is loaded
}

TEST (Realtime, HostAutomationOnTheAudioThreadMakesNoSystemCall)
{
    TempFolder folder;
    AutomatedPlayback playback (folder.get());

    const auto run = onAudioThread ([&] { return runWithoutSystemCalls ([&] { return playback.automate(); }); });
    EXPECT_TRUE (ranWithoutSystemCall (run, 100)) << "during automated playback";
}

namespace
{
    // The editor open on a stand-in web view: its 180 attachments listen to the parameters.
    struct OpenEditor
    {
        explicit OpenEditor (KadenzoAudioProcessor& processor)
            : editor (processor, std::make_unique<web_test::FakeBackend> (log)) {}

        const quodl::WebSliderRelay& slider (const juce::String& id) const
        {
            for (const auto& relay : editor.getRelays().getSliders())
                if (relay->getName() == id)
                    return *relay;
            throw std::runtime_error ("no slider relay " + id.toStdString());
        }

        const quodl::WebToggleButtonRelay& toggle (const juce::String& id) const
        {
            for (const auto& relay : editor.getRelays().getToggles())
                if (relay->getName() == id)
                    return *relay;
            throw std::runtime_error ("no toggle relay " + id.toStdString());
        }

        std::shared_ptr<web_test::FakeBackend::Log> log = std::make_shared<web_test::FakeBackend::Log>();
        KadenzoAudioProcessorEditor editor;
    };
}

TEST (Realtime, HostAutomationWithTheEditorOpenAddsNoLockAndReachesItsRelaysLater)
{
    TempFolder folder;
    AutomatedPlayback playback (folder.get());
    auto& p = *playback.processor;
    const auto allowed = frameworkListenerLocks (p, playback.automated, ProcessorListeners::notAllowed);

    OpenEditor open (p);
    const auto evaluationsBefore = open.log->evaluations.size();

    const auto seen = probeOnAudioThread ([&] { return playback.automate(); });

    EXPECT_GT (seen.result, 100); // MIDI events played
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_FALSE (seen.mutexes.empty()); // the probe does see the framework's locks
    expectOnlyAllowedLocks (seen, allowed);
    EXPECT_EQ (open.log->evaluations.size(), evaluationsBefore) << "nothing goes to the page from the audio thread";

    // The attachments were listening: on the message thread the relays catch up.
    const auto relaysHoldTheParameters = [&] {
        for (const auto* id : { "temperature", "swing", "patternlength", "densityBD" })
            if (open.slider (id).getValue() != get (p, id))
                return false;
        return open.toggle ("generate").getToggleState() == (get (p, "generate") >= 0.5f)
            && open.toggle ("generateSD").getToggleState() == (get (p, "generateSD") >= 0.5f);
    };
    EXPECT_TRUE (pumpUntil (relaysHoldTheParameters));
    EXPECT_GT (open.log->evaluations.size(), evaluationsBefore) << "the page hears of the changes";
}

TEST (Realtime, HostAutomationWithTheEditorOpenMakesNoSystemCall)
{
    TempFolder folder;
    AutomatedPlayback playback (folder.get());
    OpenEditor open (*playback.processor);

    const auto run = onAudioThread ([&] { return runWithoutSystemCalls ([&] { return playback.automate(); }); });
    EXPECT_TRUE (ranWithoutSystemCall (run, 100)) << "during automated playback with the editor open";
}

// The window's grid reads where playback is while it plays: playback publishes
// its position without allocating or locking, however often the window reads
// it (here as fast as the message thread can, besides the bridge's own timer),
// and the page hears of it.
TEST (Realtime, PlaybackWithTheWindowsGridReadingItsPositionNeitherAllocatesNorLocks)
{
    TempFolder folder;
    BusyPlayback playback (folder.get());
    OpenEditor open (*playback.processor);
    const auto options = open.editor.makeWebViewOptions();
    for (const auto& [name, function] : options.getNativeFunctions())
        if (name.toString() == "getPattern")
            function ({}, [] (juce::var) {}); // the page shows the grid
    const auto evaluationsBefore = open.log->evaluations.size();

    struct Seen
    {
        int allocations = -1, locks = -1, events = 0;
    };
    Seen seen;
    std::atomic<bool> reading { true };
    std::thread audio ([&] {
        Probe probe;
        do
            seen.events += playback.playMany();
        while (reading);
        seen.allocations = allocations();
        seen.locks = locks();
    });
    for (int read = 0; read < 300; ++read)
    {
        open.editor.getGridBridge().sendChanges();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    reading = false;
    audio.join();

    EXPECT_GT (seen.events, 1000);
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.locks, 0);

    int positions = 0;
    for (auto i = evaluationsBefore; i < open.log->evaluations.size(); ++i)
        positions += open.log->evaluations[i].second.contains ("playPosition") ? 1 : 0;
    EXPECT_GT (positions, 1) << "the page hears where playback is";
}

namespace
{
    // The LV2 plug-in's run as a host calls it from its audio thread: controls
    // moved in every block, the transport told at a start, a stop, a restart
    // and a jump.
    struct Lv2Automation
    {
        explicit Lv2Automation (const juce::File& bundle) : host (bundle)
        {
            for (auto id : { "temperature", "swing", "patternlength", "densityBD", "fourfloor", "feel" })
            {
                moved.push_back (&host.control (id));
                parameters.push_back (&parameter (host.processor(), id));
            }
            host.tellPosition (true, 0);
            host.run(); // the first block may set things up
        }

        // Returns the note-ons played.
        int automate()
        {
            int notes = 0;
            for (int block = 1; block < 4000; ++block)
            {
                *moved[0] = 0.1f + static_cast<float> (block % 19) * 0.1f;
                *moved[1] = static_cast<float> (50 + block % 26);
                *moved[2] = static_cast<float> (1 + block % 32);
                *moved[3] = static_cast<float> (block % 101);
                *moved[4] = static_cast<float> ((block / 50) % 2);
                *moved[5] = static_cast<float> ((block * 7) % 101);
                host.enabled = block % 2000 < 20 ? 0.0f : 1.0f; // the host's bypass, briefly
                const auto frame = static_cast<std::int64_t> (block) * lv2_test::Host::blockSize;
                if (block % 1000 == 500)
                    host.tellPosition (false, frame);
                else if (block % 1000 == 510 || block == 3000)
                    host.tellPosition (true, block == 3000 ? 12345 : frame);
                notes += host.run();
            }
            return notes;
        }

        lv2_test::Host host;
        std::vector<float*> moved;
        std::vector<juce::RangedAudioParameter*> parameters;
    };
}

TEST (Realtime, TheLv2RunTakesOnlyTheFrameworksListenerLocksAndAllocatesNothing)
{
    TempFolder bundle;
    Lv2Automation automation (bundle.get());
    // A moved control takes the parameter's listener locks and the
    // processor's (the plug-in hears of pattern edits there).
    const auto allowed = frameworkListenerLocks (automation.host.processor(), automation.parameters, ProcessorListeners::allowed);
    ASSERT_EQ (allowed.size(), 2 * automation.parameters.size() + 1);

    const auto seen = probeOnAudioThread ([&] { return automation.automate(); });

    EXPECT_GT (seen.result, 50); // note-ons: a fresh instance's pattern differs each run, about 100 notes, never few
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_GT (seen.locks, 0); // the probe does see the framework's locks
    expectOnlyAllowedLocks (seen, allowed);

    // The controls did reach the parameters.
    EXPECT_EQ (get (automation.host.processor(), "patternlength"), *automation.moved[2]);
}

TEST (Realtime, TheLv2RunMakesNoSystemCall)
{
    TempFolder bundle;
    Lv2Automation automation (bundle.get());

    const auto run = onAudioThread ([&] { return runWithoutSystemCalls ([&] { return automation.automate(); }); });
    EXPECT_TRUE (ranWithoutSystemCall (run, 50)) << "in the LV2 run"; // notes played, as above
}
