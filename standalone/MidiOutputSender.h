#pragma once

#include "SampleClock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

// Carries the MIDI the processor renders to the MIDI output chosen in the
// settings. The audio thread only queues each block's events with their
// sample time; a thread of its own sends each one when its time comes, as far
// apart as they were rendered, one block plus a little later than rendering.
// The audio thread thus never enters the MIDI driver. Stopping sends what is
// queued and ends every note still sounding, so a device change leaves no
// note hanging on the instrument.
class MidiOutputSender : private juce::Thread
{
public:
    static constexpr int capacity = 8192;
    // Beyond one block of latency, room for the sending thread to wake up.
    static constexpr double marginMs = 2.0;

    // Hands one message to the MIDI output (the sending thread calls it).
    using Send = std::function<void (const juce::MidiMessage&)>;

    MidiOutputSender();
    // Message thread.
    ~MidiOutputSender() override;

    // Message thread, before the device's first block: sends through send from
    // now on (nothing when it is empty), the device running at sampleRate in
    // blocks of blockSize, counting samples from 0.
    void start (Send send, double sampleRate, int blockSize);
    // Message thread, after the device's last block.
    void stop();

    // Audio thread: the events of the block that starts at device sample
    // blockStart and holds numSamples. Events that find the queue full are
    // dropped and counted.
    void push (const juce::MidiBuffer& midi, std::int64_t blockStart, int numSamples) noexcept;

    // Any thread.
    int getDroppedEvents() const noexcept { return dropped.load(); }

private:
    struct Event
    {
        std::int64_t sample = 0;
        std::array<std::uint8_t, 3> bytes {};
        int size = 0;
    };

    void run() override;
    void collect();
    void sendDue (double nowMs);
    void send (const Event& event);
    void endSoundingNotes();

    juce::AbstractFifo fifo { capacity };
    std::array<Event, capacity> ring {};
    std::atomic<bool> active { false };
    std::atomic<std::int64_t> rendered { 0 };
    std::atomic<int> dropped { 0 };

    // Message thread while stopped, the sending thread while running.
    Send output;
    SampleClock clock;
    double latencyMs = 0.0;
    std::deque<Event> pending;
    std::array<std::array<int, 128>, 16> sounding {};
};
