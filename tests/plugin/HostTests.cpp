// Loads the built VST3 the way a host does, through the framework's own
// VST3 hosting, and checks what a host sees and hears.
#include "HostSupport.h"
#include "TestSupport.h"

#include <set>

using namespace testing_support;
using namespace host_test;

namespace
{
    std::vector<TimedEvent> playBars (juce::AudioPluginInstance& plugin, TestPlayHead& head, int bars)
    {
        plugin.setPlayHead (&head);
        plugin.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (std::max (2, plugin.getTotalNumOutputChannels()), 512);
        std::vector<TimedEvent> events;
        for (juce::int64 t = 0; t < 96000 * bars; t += 512)
        {
            head.timeInSamples = t;
            juce::MidiBuffer midi;
            audio.clear();
            plugin.processBlock (audio, midi);
            for (const auto m : midi)
                events.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
            for (int c = 0; c < audio.getNumChannels(); ++c)
                EXPECT_EQ (audio.getMagnitude (c, 0, 512), 0.0f);
        }
        // Stopping sends the note-offs still owed.
        head.playing = false;
        juce::MidiBuffer midi;
        plugin.processBlock (audio, midi);
        for (const auto m : midi)
            events.push_back ({ 96000 * bars + m.samplePosition, m.data[0], m.data[1], m.data[2] });
        head.playing = true;
        plugin.releaseResources();
        return events;
    }

    // Message thread: sets parameters the way a host's automation or generic
    // editor does, at random, leaving alone those that move notes off the
    // grid (swing), silence bars (the bar filter) or change the forced kick
    // that the timing check counts on.
    class RandomAutomation
    {
    public:
        RandomAutomation (juce::AudioPluginInstance& plugin, juce::int64 seed) : random (seed)
        {
            static const std::set<juce::String> untouched { "Swing", "Feel", "Every Bar", "Shift Bar", "Force 4OTF", "Pitch BD" };
            for (auto* p : ownParameters (plugin))
                if (untouched.count (p->getName (100)) == 0)
                    parameters.add (p);
        }

        void changeSome (int count)
        {
            for (int i = 0; i < count; ++i)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
            changes += count;
        }

        int size() const { return parameters.size(); }
        std::atomic<int> changes { 0 };

    private:
        juce::Random random;
        juce::Array<juce::AudioProcessorParameter*> parameters;
    };
}

TEST (Vst3Host, ShowsTheNameMidiParametersAndOneProgram)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "no VST3 at " << ORVO_VST3_PATH;

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Orvo Vuded");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    // One program: the VST3 wrapper publishes a program list only for two or more.
    EXPECT_LE (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getProgramName (0), juce::String());

    // An endless tail, which VST3 has a value of its own for: a host that
    // suspends quiet plug-ins must not stop the generator.
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    plugin->releaseResources();

    // The 181 parameters in order, then the wrapper's bypass.
    TempFolder folder;
    auto reference = makeProcessor (folder.get());
    const auto& hosted = plugin->getParameters();
    ASSERT_EQ (hosted.size(), 182);
    for (int i = 0; i < 181; ++i)
        EXPECT_EQ (hosted[i]->getName (100), reference->getParameters()[i]->getName (100)) << i;
}

TEST (Vst3Host, PlaysNotesOnChannelTenAndRestoresState)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    auto* fourFloor = byName (*plugin, "Force 4OTF");
    ASSERT_NE (fourFloor, nullptr);
    fourFloor->setValueNotifyingHost (1.0f);

    TestPlayHead head;
    const auto events = playBars (*plugin, head, 2);

    // Every note-on on the sixteenth grid (6000 samples at 120 BPM and 48 kHz);
    // a step on a block's first sample sounds at the previous block's last.
    auto onGrid = [] (juce::int64 t) { return t % 6000 == 0 || ((t + 1) % 6000 == 0 && (t + 1) % 512 == 0); };
    std::set<juce::int64> kicks;
    for (const auto& e : events)
    {
        EXPECT_TRUE (e.status == 0x99 || e.status == 0x89) << e.status;
        if (e.status == 0x99)
        {
            EXPECT_TRUE (onGrid (e.time)) << e.time;
        }
        if (e.status == 0x99 && e.note == 36)
            kicks.insert (e.time % 512 == 511 ? e.time + 1 : e.time);
    }
    for (juce::int64 beat = 0; beat < 8; ++beat)
        EXPECT_TRUE (kicks.count (beat * 24000)) << "no kick on beat " << beat;
    int ons = 0, offs = 0;
    for (const auto& e : events)
        (e.status == 0x99 ? ons : offs)++;
    EXPECT_EQ (ons, offs);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    TestPlayHead otherHead;
    EXPECT_EQ (playBars (*other, otherHead, 2), playBars (*plugin, head, 2));
}

// Every rate and block size a host may choose, the tempo not dividing the
// rate evenly, while the message thread changes parameters under the audio
// thread's feet (models load and patterns regenerate meanwhile): the notes
// stay on the grid, each ends, and none is left hanging by the stop.
TEST (Vst3Host, PlaysInTimeAtEveryRateAndBlockSizeWhileParametersChange)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    byName (*plugin, "Force 4OTF")->setValueNotifyingHost (1.0f);

    RandomAutomation automation (*plugin, 14);
    ASSERT_GT (automation.size(), 150);

    struct Rate
    {
        double sampleRate, bpm;
    };
    static constexpr Rate rates[] { { 44100.0, 120.0 }, { 48000.0, 137.5 }, { 96000.0, 90.0 } };
    static constexpr int blockSizes[] { 1, 64, 512, 8192 };
    // The run is cut into segments, each started only after the message thread
    // has made more changes, so that changes land all through it.
    static constexpr int segments = 8;
    static constexpr int changesPerSegment = 4;

    for (const auto& rate : rates)
    {
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate.sampleRate) + " Hz, blocks of " + juce::String (blockSize) + ", " + juce::String (rate.bpm) + " BPM");
            plugin->releaseResources();
            plugin->setRateAndBufferSizeDetails (rate.sampleRate, blockSize);
            plugin->prepareToPlay (rate.sampleRate, blockSize);

            // Two bars for the large blocks, one for blocks of a sample (hundreds of
            // thousands of calls): seconds in all.
            const auto bars = blockSize == 1 ? 1 : 2;
            const auto samples = static_cast<juce::int64> (bars * 4 * rate.sampleRate * 60.0 / rate.bpm);
            const auto totalBlocks = static_cast<int> ((samples + blockSize - 1) / blockSize);
            const auto blocksPerSegment = std::max (1, totalBlocks / segments);

            std::atomic<bool> done { false };
            const auto changesAtStart = automation.changes.load();
            AudioThread audio (*plugin, rate.bpm, [&] (int block) {
                if (block >= totalBlocks)
                {
                    done = true;
                    return false;
                }
                if (block % blocksPerSegment == 0)
                {
                    const auto wanted = changesAtStart + (block / blocksPerSegment + 1) * changesPerSegment;
                    while (automation.changes.load() < wanted)
                        std::this_thread::sleep_for (std::chrono::microseconds (100));
                }
                return true;
            });

            while (! done)
            {
                automation.changeSome (changesPerSegment);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }

            const auto& events = audio.join();
            EXPECT_GE (automation.changes.load() - changesAtStart, segments * changesPerSegment);
            EXPECT_EQ (audio.loudBlocks(), 0);
            EXPECT_EQ (audio.eventsAfterStop(), 0);
            const auto problems = checkPlayedNotes (events, rate.sampleRate, rate.bpm, audio.endOfPlay(), true);
            EXPECT_TRUE (problems.empty()) << describe (problems);
        }
    }
}

// A project saved from one instance, after a session of changes, reopens in
// another: fresh, or already playing on its audio thread while the host
// restores. Both then play exactly what the first plays.
TEST (Vst3Host, RestoresAStateSavedByAnotherInstanceFreshOrPlaying)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);

    RandomAutomation automation (*source, 7);
    automation.changeSome (400);
    // Cycling's variation switches travel to the host and back at times of the
    // host's choosing; the bar filter could silence the two bars compared.
    for (const auto& [name, value] : { std::pair { "VAR", 0.0f }, { "Every Bar", 0.0f }, { "Shift Bar", 0.0f }, { "Force 4OTF", 1.0f } })
        byName (*source, name)->setValueNotifyingHost (value);

    // The changes reach the processor with its next block.
    {
        AudioThread deliver (*source, 120.0, [] (int block) { return block < 1; });
    }
    ASSERT_TRUE (waitUntilSettled (*source));

    juce::MemoryBlock state;
    source->getStateInformation (state);

    TestPlayHead head;
    const auto expected = playBars (*source, head, 2);
    ASSERT_GE (std::count_if (expected.begin(), expected.end(), [] (const auto& e) { return e.status == channelTenNoteOn; }), 8);

    auto fresh = loadPlugin();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (waitUntilSettled (*fresh));
    TestPlayHead freshHead;
    EXPECT_EQ (playBars (*fresh, freshHead, 2), expected);

    auto playing = loadPlugin();
    ASSERT_NE (playing, nullptr);
    {
        std::atomic<bool> restored { false };
        std::atomic<int> blocksAfterRestore { 0 };
        AudioThread audio (*playing, 120.0, [&] (int) { return ! restored || ++blocksAfterRestore < 50; });
        while (audio.blocksPlayed() < 50)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        playing->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        restored = true;
        audio.join();
        EXPECT_TRUE (checkPlayedNotes (audio.join(), 48000.0, 120.0, audio.endOfPlay(), false).empty());
    }
    ASSERT_TRUE (waitUntilSettled (*playing));
    TestPlayHead playingHead;
    EXPECT_EQ (playBars (*playing, playingHead, 2), expected);
}
