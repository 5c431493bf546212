#pragma once

#include "EngineTestSupport.h"
#include "Playback.h"

// The step clock on a scripted transport, with settings from a stub: what the
// engine's playback tests drive, with no processor.
namespace testing_support
{
    constexpr int noteOn = 0x99, noteOff = 0x89;

    struct StubControls : Playback::Controls
    {
        StubControls()
        {
            for (int v = 0; v < 11; ++v)
                settings.render.voices[(size_t) v].pitch = Voices::defaultPitches[(size_t) v];
        }

        PlaybackSettings readPlaybackSettings() const noexcept override
        {
            ++reads;
            return settings;
        }

        PlaybackSettings settings;
        mutable int reads = 0;
    };

    // Voice `voice` hits at the given steps of variation `variation`, class 2 (velocity 127).
    inline void addHits (PatternSnapshot& p, int variation, int voice, std::initializer_list<int> steps)
    {
        for (auto s : steps)
        {
            auto& step = p.step (variation, s);
            step.hits |= 1 << voice;
            step.position = s % 16;
            step.numVelocityClasses = 11;
            step.velocityClasses[(size_t) voice] = 2;
        }
        PatternRanks::rebuild (p, 16);
    }

    struct Rig
    {
        // Plays a pattern set by hand.
        explicit Rig (const PatternSnapshot& pattern, bool positionsOnlyOnChange = false, double rate = 48000.0)
            : Rig (ownBank, positionsOnlyOnChange, rate)
        {
            ownBank.publish (pattern);
        }

        // Plays what another owner publishes, as a generation does.
        explicit Rig (const PatternBank& source, bool positionsOnlyOnChange = false, double rate = 48000.0)
            : playback (events, source, controls, positionsOnlyOnChange), sampleRate (rate)
        {
            midi.ensureSize (8192);
        }

        // One block where the play head says; midi holds what it sent.
        void process (int blockSize) { playback.process (&head, sampleRate, midi, blockSize); }

        // Playing blocks from sample `start`, each where the play head says.
        std::vector<TimedEvent> run (juce::int64 start, int blockSize, juce::int64 length)
        {
            std::vector<TimedEvent> out;
            for (auto t = start; t < start + length; t += blockSize)
            {
                head.timeInSamples = t;
                process (blockSize);
                for (const auto m : midi)
                    out.push_back ({ t + m.samplePosition, m.data[0], m.data[1], m.data[2] });
            }
            return out;
        }

        PatternBank ownBank;
        StubControls controls;
        quodl::PendingEventQueue events;
        Playback playback;
        TestPlayHead head;
        juce::MidiBuffer midi;
        double sampleRate;
    };
}
