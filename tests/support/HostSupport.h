#pragma once

// What the host tests share: the built VST3 loaded through the framework's own
// VST3 hosting, an audio thread that plays it as a host does, and a check of
// the MIDI it sends.
#include "EngineTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace host_test
{
    using testing_support::TestPlayHead;
    using testing_support::TimedEvent;

    static constexpr int channelTenNoteOn = 0x99;
    static constexpr int channelTenNoteOff = 0x89;
    static constexpr int kickNote = 36;

    // Message thread.
    inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, ORVO_VST3_PATH);
        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    inline juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // The plug-in's own parameters, without the wrapper's bypass that follows them.
    inline juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : plugin.getParameters())
            if (p != plugin.getBypassParameter())
                result.add (p);
        return result;
    }

    // Plays the plug-in block by block on a thread of its own from sample 0,
    // like a host's audio thread, and keeps every MIDI event it sends. Between
    // blocks it may wait for the test (the host's pacing); the plug-in is never
    // called while it waits.
    class AudioThread
    {
    public:
        // pace: called on the audio thread before each block with the block's
        // index; it may wait, and returns false to end the run.
        AudioThread (juce::AudioPluginInstance& pluginToPlay, double bpm, std::function<bool (int block)> pace)
            : plugin (pluginToPlay), pacer (std::move (pace))
        {
            head.bpm = bpm;
            plugin.setPlayHead (&head);
            events.reserve (1 << 16);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread() { join(); }

        // Waits for the run to end (pace returned false), then plays stopped
        // blocks: the first sends the note-offs still owed, the others nothing.
        const std::vector<TimedEvent>& join()
        {
            if (thread.joinable())
                thread.join();
            return events;
        }

        int blocksPlayed() const noexcept { return blocks.load(); }
        juce::int64 endOfPlay() const noexcept { return stoppedAt; }
        int loudBlocks() const noexcept { return loud; }
        int eventsAfterStop() const noexcept { return lateEvents; }

    private:
        void run()
        {
            const auto blockSize = plugin.getBlockSize();
            juce::AudioBuffer<float> audio (std::max (2, plugin.getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            juce::int64 t = 0;

            auto play = [&] (bool keep) {
                midi.clear();
                audio.clear();
                plugin.processBlock (audio, midi);
                for (const auto m : midi)
                {
                    if (keep)
                        events.push_back ({ t + m.samplePosition, m.data[0], m.getMessage().getRawDataSize() > 1 ? m.data[1] : 0,
                                            m.getMessage().getRawDataSize() > 2 ? m.data[2] : 0 });
                    else
                        ++lateEvents;
                }
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    loud += audio.getMagnitude (c, 0, blockSize) != 0.0f ? 1 : 0;
            };

            for (int block = 0; pacer (block); ++block, t += blockSize)
            {
                head.timeInSamples = t;
                play (true);
                blocks.store (block + 1);
            }

            stoppedAt = t;
            head.playing = false;
            play (true);
            for (int i = 0; i < 4; ++i)
            {
                t += blockSize;
                head.timeInSamples = t;
                play (false);
            }
        }

        juce::AudioPluginInstance& plugin;
        std::function<bool (int)> pacer;
        TestPlayHead head;
        std::vector<TimedEvent> events;
        std::atomic<int> blocks { 0 };
        juce::int64 stoppedAt = 0;
        int loud = 0;
        int lateEvents = 0;
        std::thread thread;
    };

    // Checks what a plug-in sent while the transport rolled from sample 0 to
    // endOfPlay and then stopped, with swing off: only channel 10 notes, every
    // note-on on the sixteenth grid of the tempo and rate, a forced kick on
    // every beat, and every note-on ended by its note-off a thirty-second
    // (less 5 samples) later, or by the stop. Returns the problems found.
    inline std::vector<std::string> checkPlayedNotes (const std::vector<TimedEvent>& events, double sampleRate, double bpm,
                                                      juce::int64 endOfPlay, bool kickOnEveryBeat)
    {
        std::vector<std::string> problems;
        auto problem = [&] (const juce::String& text) {
            if (problems.size() < 20)
                problems.push_back (text.toStdString());
        };

        const auto samplesPerBeat = sampleRate * 60.0 / bpm;
        const auto sixteenth = samplesPerBeat / 4.0;
        const auto noteLength = samplesPerBeat / 8.0 - 5.0;

        // A step sounds at its boundary's nearest sample, or at the last sample of
        // the block before when the boundary is a block's first sample.
        std::map<int, std::vector<juce::int64>> open; // note -> times of note-ons not yet ended
        std::vector<bool> kicks (static_cast<std::size_t> (std::ceil (static_cast<double> (endOfPlay) / samplesPerBeat)), false);

        for (const auto& e : events)
        {
            const auto at = " at " + juce::String (e.time);
            if (e.status == channelTenNoteOn && e.velocity > 0)
            {
                const auto step = std::round (static_cast<double> (e.time) / sixteenth);
                if (std::abs (static_cast<double> (e.time) - step * sixteenth) > 1.0)
                    problem ("note-on off the grid" + at);
                if (e.time >= endOfPlay)
                    problem ("note-on after the stop" + at);
                if (e.note == kickNote && static_cast<juce::int64> (step) % 4 == 0)
                {
                    const auto beat = static_cast<std::size_t> (step) / 4;
                    if (beat < kicks.size())
                        kicks[beat] = true;
                }
                open[e.note].push_back (e.time);
            }
            else if (e.status == channelTenNoteOff || (e.status == channelTenNoteOn && e.velocity == 0))
            {
                if (e.status == channelTenNoteOn)
                    problem ("a note-on of velocity 0, which ends a note" + at);

                auto& started = open[e.note];
                if (started.empty())
                {
                    problem ("note-off " + juce::String (e.note) + " without a note-on" + at);
                    continue;
                }
                const auto due = static_cast<double> (started.front()) + noteLength;
                const auto byTheStop = e.time == endOfPlay && due > static_cast<double> (endOfPlay) - 1.0;
                if (std::abs (static_cast<double> (e.time) - due) > 1.0 && ! byTheStop)
                    problem ("note-off " + juce::String (e.note) + at + ", due at " + juce::String (due));
                started.erase (started.begin());
            }
            else
            {
                problem ("not a note on channel 10: status " + juce::String::toHexString (e.status) + at);
            }
        }

        for (const auto& [note, started] : open)
            for (auto time : started)
                problem ("note " + juce::String (note) + " from " + juce::String (time) + " left hanging");

        if (kickOnEveryBeat)
            for (std::size_t beat = 0; beat < kicks.size(); ++beat)
                if (! kicks[beat] && static_cast<double> (beat) * samplesPerBeat < static_cast<double> (endOfPlay) - 1.0)
                    problem ("no kick on beat " + juce::String (static_cast<int> (beat)));

        return problems;
    }

    inline std::string describe (const std::vector<std::string>& problems)
    {
        std::string text;
        for (const auto& p : problems)
            text += "\n  " + p;
        return text;
    }

    // Message thread: runs the message loop until two of the plug-in's state
    // blocks taken `quietMs` apart are the same, so that the reactions to
    // earlier changes (model loads, generations) have all run; false when
    // that takes longer than `limitMs`.
    inline bool waitUntilSettled (juce::AudioPluginInstance& plugin, int quietMs = 100, int limitMs = 10000)
    {
        juce::MemoryBlock previous;
        plugin.getStateInformation (previous);
        for (int waited = 0; waited < limitMs; waited += quietMs)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (quietMs);
            juce::MemoryBlock now;
            plugin.getStateInformation (now);
            if (now == previous)
                return true;
            previous = now;
        }
        return false;
    }
}
