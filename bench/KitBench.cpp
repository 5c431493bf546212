// The standalone's drum kit: rendering with every voice sounding at 120 BPM
// (eleven General MIDI drum notes on every sixteenth at 48 kHz, as many
// voices as the kit allows), and reading the kit at start-up. Needs a General
// MIDI sound font (scripts/install-deps.sh installs fluid-soundfont-gm).
#include "DrumKit.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
    constexpr double rate = 48000.0;
    constexpr std::array<int, 11> notes { 36, 38, 42, 46, 43, 47, 50, 37, 39, 49, 51 };

    void kitEveryVoiceAt120Bpm (benchmark::State& state)
    {
        DrumKit kit;
        kit.load (rate);
        if (! kit.waitUntilLoaded (10000))
        {
            state.SkipWithError ("no General MIDI sound font installed");
            return;
        }

        const auto blockSize = static_cast<int> (state.range (0));
        constexpr std::int64_t sixteenth = 6000, noteLength = 2995;
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::int64_t time = 0;

        for (auto _ : state)
        {
            midi.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = time + i;
                for (const auto note : notes)
                {
                    if (t % sixteenth == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (10, note, static_cast<juce::uint8> (100)), i);
                    if (t % sixteenth == noteLength)
                        midi.addEvent (juce::MidiMessage::noteOff (10, note), i);
                }
            }
            out.clear();
            kit.render (midi, out.getArrayOfWritePointers(), 2, blockSize);
            benchmark::DoNotOptimize (out.getReadPointer (0));
            time += blockSize;
        }
        // Seconds of audio per second of one core: 100 / this is the kit's share of a core in percent.
        state.counters["realtime_factor"] = benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    }

    void kitLoad (benchmark::State& state)
    {
        for (auto _ : state)
        {
            DrumKit kit;
            kit.load (rate);
            if (! kit.waitUntilLoaded (10000))
                state.SkipWithError ("no General MIDI sound font installed");
        }
    }
}

BENCHMARK (kitEveryVoiceAt120Bpm)->Arg (64)->Arg (256)->Arg (1024)->MinTime (3.0);
BENCHMARK (kitLoad)->Unit (benchmark::kMillisecond)->MinTime (2.0);
