// Loads the built VST3 the way a host does, through the framework's own
// VST3 hosting, and checks what a host sees and hears.
#include "TestSupport.h"

#include <set>

using namespace testing_support;

namespace
{
    // Returns null when no plugin type is found at the built path, so callers can assert on it. A
    // creation error fails the test, but whatever instance was made is still returned.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, ORVO_VST3_PATH);
        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Compares the name read up to 100 characters; gives null when no parameter matches.
    juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // Each bar is 96000 samples: four beats of 24000 at the head's default 120 BPM and 48 kHz.
    // Event times are absolute samples, the block start plus the event's offset.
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
            // The plugin is expected to produce MIDI only, so any output sample other than zero
            // fails.
            for (int c = 0; c < audio.getNumChannels(); ++c)
                EXPECT_EQ (audio.getMagnitude (c, 0, 512), 0.0f);
        }
        // Stopping sends the note-offs still owed.
        head.playing = false;
        juce::MidiBuffer midi;
        plugin.processBlock (audio, midi);
        for (const auto m : midi)
            events.push_back ({ 96000 * bars + m.samplePosition, m.data[0], m.data[1], m.data[2] });
        // Playing is turned back on so the same head can drive a later run, as the state check
        // below does.
        head.playing = true;
        plugin.releaseResources();
        return events;
    }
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

    // The 180 parameters in order, then the wrapper's bypass.
    TempFolder folder;
    auto reference = makeProcessor (folder.get());
    const auto& hosted = plugin->getParameters();
    ASSERT_EQ (hosted.size(), 181);
    for (int i = 0; i < 180; ++i)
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
        // A kick on a block's last sample is moved to the next sample, so it is counted on the
        // beat it stands for.
        if (e.status == 0x99 && e.note == 36)
            kicks.insert (e.time % 512 == 511 ? e.time + 1 : e.time);
    }
    // Two bars hold eight beats, 24000 samples apart, and with Force 4OTF on every one of them
    // must have a kick.
    for (juce::int64 beat = 0; beat < 8; ++beat)
        EXPECT_TRUE (kicks.count (beat * 24000)) << "no kick on beat " << beat;
    int ons = 0, offs = 0;
    for (const auto& e : events)
        (e.status == 0x99 ? ons : offs)++;
    // Each note-on needs a note-off, counting those sent by the stopping block.
    EXPECT_EQ (ons, offs);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());
    // Runs the message loop for 50 ms so that anything the restored state queues on the message
    // thread can complete before playing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    TestPlayHead otherHead;
    // A fresh head and the restored copy must give exactly the MIDI the original gives over two
    // more bars; playBars restarts the original's head at sample 0 because it sets the time in
    // each block.
    EXPECT_EQ (playBars (*other, otherHead, 2), playBars (*plugin, head, 2));
}
