/*
 * Gives tests a listener that copies each rendered block's transport state and its three-byte MIDI
 * messages into fixed arrays on the audio thread, and readers on other threads that turn them into
 * notes. The audio thread writes an entry first and then stores the raised count with release
 * ordering. Readers load the count with acquire and copy only that many entries, so they never see
 * a half-written entry. The analysis helpers work on those copied events, in the order they were
 * rendered.
 */
#pragma once

#include "RenderedMidiListener.h"

#include <array>
#include <atomic>
#include <map>
#include <vector>

namespace standalone_testing
{
    // Records what the processor renders, block by block, on the audio thread
    // without locking or allocating: fixed arrays and a published count.
    class MidiRecorder : public RenderedMidiListener
    {
    public:
        struct Event
        {
            std::int64_t time = 0; // the block's transport position plus the offset
            std::int64_t frame = 0; // the device's frame
            // The message's three bytes as they arrived; status keeps the channel in its low
            // nibble.
            int status = 0, note = 0, velocity = 0;
        };

        // One entry per call of midiRendered, whether or not the block carried events.
        struct Block
        {
            bool playing = false;
            std::int64_t start = 0;
            int numSamples = 0;
            std::int64_t frame = 0;
            double bpm = 0.0;
        };

        // Once an array is full, later blocks or events are not recorded.
        static constexpr int maxEvents = 1 << 16;
        static constexpr int maxBlocks = 1 << 16;

        void midiRendered (const juce::MidiBuffer& midi, const TransportSnapshot& block, int numSamples, std::int64_t deviceFrame) noexcept override
        {
            // A relaxed load is enough here because only this callback writes the counts.
            auto blocks = blockCount.load (std::memory_order_relaxed);
            if (blocks < maxBlocks)
            {
                blockList[static_cast<size_t> (blocks)] = { block.playing, block.timeInSamples, numSamples, deviceFrame, block.bpm };
                // Stored only after the entry is written, so a reader's acquire load never counts
                // an unwritten block.
                blockCount.store (blocks + 1, std::memory_order_release);
            }

            auto count = eventCount.load (std::memory_order_relaxed);
            for (const auto metadata : midi)
            {
                // Messages of any other length are skipped, and so is everything once the array is
                // full.
                if (count >= maxEvents || metadata.numBytes != 3)
                    continue;
                const auto* d = metadata.data;
                // time is transport-relative and frame is device-relative: offset 100 in a block
                // at transport 4800 and device frame 9000 gives time 4900 and frame 9100.
                eventList[static_cast<size_t> (count++)] = { block.timeInSamples + metadata.samplePosition, deviceFrame + metadata.samplePosition, d[0],
                                                             d[1], d[2] };
            }
            // One store per block publishes all of that block's events at once.
            eventCount.store (count, std::memory_order_release);
        }

        std::vector<Event> events() const
        {
            const auto count = eventCount.load (std::memory_order_acquire);
            return { eventList.begin(), eventList.begin() + count };
        }

        std::vector<Block> blocks() const
        {
            const auto count = blockCount.load (std::memory_order_acquire);
            return { blockList.begin(), blockList.begin() + count };
        }

        // Any thread, without allocating.
        int numEvents() const noexcept { return eventCount.load (std::memory_order_acquire); }
        int numBlocks() const noexcept { return blockCount.load (std::memory_order_acquire); }

        int numNoteOns() const
        {
            int ons = 0;
            for (const auto& e : events())
                ons += isNoteOn (e) ? 1 : 0;
            return ons;
        }

        // A note-on with velocity 0 counts as a note-off, as MIDI allows; masking with 0xf0
        // ignores the channel.
        static bool isNoteOn (const Event& e) { return (e.status & 0xf0) == 0x90 && e.velocity > 0; }
        static bool isNoteOff (const Event& e) { return (e.status & 0xf0) == 0x80 || ((e.status & 0xf0) == 0x90 && e.velocity == 0); }

        // The distinct times at which notes start, in order.
        std::vector<std::int64_t> noteOnTimes() const
        {
            // Only neighbouring duplicates are merged, so several drums struck at one time give a
            // single entry.
            std::vector<std::int64_t> times;
            for (const auto& e : events())
                if (isNoteOn (e) && (times.empty() || times.back() != e.time))
                    times.push_back (e.time);
            return times;
        }

        // Notes started and not ended, by note number.
        std::map<int, int> soundingNotes() const
        {
            std::map<int, int> sounding;
            for (const auto& e : events())
            {
                // An off with no matching on is ignored rather than pushing the count below zero;
                // two ons and one off leave the note counted once.
                if (isNoteOn (e))
                    ++sounding[e.note];
                else if (isNoteOff (e) && sounding[e.note] > 0)
                    --sounding[e.note];
            }
            // Notes whose count came back to zero are removed, so an empty map means nothing is
            // left sounding.
            for (auto it = sounding.begin(); it != sounding.end();)
                it = it->second == 0 ? sounding.erase (it) : std::next (it);
            return sounding;
        }

        // Events on any channel but 10.
        int eventsOffChannelTen() const
        {
            // A low nibble of 9 is channel 10, because the status byte numbers channels from zero.
            int off = 0;
            for (const auto& e : events())
                off += (e.status & 0x0f) != 9 ? 1 : 0;
            return off;
        }

    private:
        // Both arrays hold 65536 entries inline, which makes the object large; the tests therefore
        // keep it on the heap.
        std::array<Event, maxEvents> eventList {};
        std::array<Block, maxBlocks> blockList {};
        std::atomic<int> eventCount { 0 };
        std::atomic<int> blockCount { 0 };
    };
}
