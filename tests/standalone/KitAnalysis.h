#pragma once

#include "CycleMidiOutput.h"
#include "DrumKit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace standalone_testing
{
    // The sound font the app would play, or empty when none is installed.
    inline juce::String installedSoundFont()
    {
        for (const auto& file : DrumKit::installedSoundFonts())
            if (juce::File (file).existsAsFile())
                return file;
        return {};
    }

    // One note alone on a kit of its own, from frame 0: what the note sounds
    // like, mono, for finding it in the app's output.
    inline std::vector<float> renderAlone (int note, int velocity, double sampleRate, int length = 2048)
    {
        DrumKit kit;
        kit.load (sampleRate);
        if (! kit.waitUntilLoaded (10000))
            return {};
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, note, static_cast<juce::uint8> (velocity)), 0);
        juce::AudioBuffer<float> out (2, length);
        out.clear();
        kit.render (midi, out.getArrayOfWritePointers(), 2, length);
        std::vector<float> mono (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            mono[static_cast<size_t> (i)] = 0.5f * (out.getSample (0, i) + out.getSample (1, i));
        return mono;
    }

    // Where a note's sound lies in a recording near its frame.
    struct Hit
    {
        int lag = 0; // samples after the frame where the note's sound begins
        double match = 0.0; // the normalised correlation with the note alone, 1 at best
        double level = 0.0; // the recording's size relative to the note alone: 1 once, 2 twice
    };

    // Compares the first samples of the note alone with the recording at
    // every lag within range of frame.
    inline Hit findHit (const std::vector<float>& recording, std::int64_t frame, const std::vector<float>& alone, int range = 96,
                        int window = 768)
    {
        Hit best;
        double aloneEnergy = 0.0;
        for (int i = 0; i < window; ++i)
            aloneEnergy += static_cast<double> (alone[static_cast<size_t> (i)]) * alone[static_cast<size_t> (i)];

        for (int lag = -range; lag <= range; ++lag)
        {
            const auto start = frame + lag;
            if (start < 0 || start + window > static_cast<std::int64_t> (recording.size()))
                continue;
            double cross = 0.0, energy = 0.0;
            for (int i = 0; i < window; ++i)
            {
                const double y = recording[static_cast<size_t> (start + i)];
                cross += y * alone[static_cast<size_t> (i)];
                energy += y * y;
            }
            const auto match = energy > 0.0 && aloneEnergy > 0.0 ? cross / std::sqrt (energy * aloneEnergy) : 0.0;
            if (match > best.match)
                best = { lag, match, cross / aloneEnergy };
        }
        return best;
    }

    // The samples of a recording from first on that are not silent.
    inline int countSound (const std::vector<float>& recording, std::int64_t first, std::int64_t end)
    {
        int loud = 0;
        for (auto i = std::max<std::int64_t> (0, first); i < end && i < static_cast<std::int64_t> (recording.size()); ++i)
            loud += std::abs (recording[static_cast<size_t> (i)]) > 1.0e-5f ? 1 : 0;
        return loud;
    }

    // A device's MIDI port for tests: keeps what each cycle carried, with the
    // frame, without locking or allocating.
    class CycleMidiRecorder : public CycleMidiOutput
    {
    public:
        struct Event
        {
            std::int64_t frame = 0;
            int status = 0, note = 0, velocity = 0;
        };

        void writeCycleMidi (const juce::MidiBuffer& midi) noexcept override
        {
            auto count = stored.load (std::memory_order_relaxed);
            for (const auto metadata : midi)
                if (metadata.numBytes == 3 && count < static_cast<int> (events.size()))
                    events[static_cast<size_t> (count++)] = { start + metadata.samplePosition, metadata.data[0], metadata.data[1], metadata.data[2] };
            stored.store (count, std::memory_order_release);
        }

        std::int64_t getCycleStartFrame() const noexcept override { return start; }

        // The device's side: the next cycle starts at frame.
        void beginCycle (std::int64_t frame) noexcept { start = frame; }

        int numNoteOns() const noexcept
        {
            int ons = 0;
            for (int i = 0; i < stored.load (std::memory_order_acquire); ++i)
                ons += (events[static_cast<size_t> (i)].status & 0xf0) == 0x90 && events[static_cast<size_t> (i)].velocity > 0 ? 1 : 0;
            return ons;
        }
        int numEvents() const noexcept { return stored.load (std::memory_order_acquire); }

        // Notes started on the port and not ended.
        int numSoundingNotes() const noexcept
        {
            std::array<int, 128> sounding {};
            for (int i = 0; i < stored.load (std::memory_order_acquire); ++i)
            {
                const auto& e = events[static_cast<size_t> (i)];
                auto& count = sounding[static_cast<size_t> (e.note & 0x7f)];
                if ((e.status & 0xf0) == 0x90 && e.velocity > 0)
                    ++count;
                else if (count > 0)
                    --count;
            }
            int total = 0;
            for (const auto count : sounding)
                total += count;
            return total;
        }

    private:
        std::array<Event, 1 << 14> events {};
        std::atomic<int> stored { 0 };
        std::int64_t start = 0;
    };
}
