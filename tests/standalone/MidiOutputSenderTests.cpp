// The way to the MIDI output: the sample clock that spaces the messages as
// they were rendered, and the sender that ends every note it started.
#include "MidiOutputSender.h"
#include "SampleClock.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

TEST (SampleClock, PlacesSamplesWhereTheDeviceRenderedThem)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480; // 10 ms
    constexpr double start = 5000.0;

    struct Case
    {
        const char* name;
        double lookEveryMs; // how often the sender looks
        double lateMs; // the largest delay before a look sees a new block
        double drift; // the sound card's clock against the system's
    };
    const Case cases[] { { "prompt", 1.0, 0.0, 1.0 }, { "late looks", 1.0, 3.0, 1.0 }, { "slow looks", 7.0, 1.0, 1.0 }, { "fast sound card", 1.0, 0.5, 1.0001 }, { "slow sound card", 1.0, 0.5, 0.9999 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleClock clock;
        clock.reset (rate);
        EXPECT_FALSE (clock.isKnown());

        // Block k is rendered at start + k * 10 ms (in system time, as the
        // sound card's clock runs); a look at time t sees the blocks rendered
        // by then, some of them seen late by a varying delay.
        juce::Random random (42);
        for (double now = start; now < start + 10000.0; now += c.lookEveryMs)
        {
            const auto sinceStart = (now - start) * c.drift;
            const auto delay = c.lateMs * random.nextDouble();
            const auto blocksSeen = static_cast<std::int64_t> (std::floor ((sinceStart - delay) / 10.0)) + 1;
            if (blocksSeen > 0)
                clock.observe (blocksSeen * block, now);
        }
        ASSERT_TRUE (clock.isKnown());

        // Late in the run, the first sample of a block lands one block before
        // the block was rendered (its samples all appear at once), within a
        // look's interval plus the drift of two windows.
        const std::int64_t sample = 990 * block;
        const auto renderedAt = start + 990.0 * 10.0 / c.drift;
        const auto tolerance = c.lookEveryMs + std::abs (1.0 - c.drift) * 2.0 * SampleClock::windowMs + 0.5;
        EXPECT_NEAR (clock.timeOf (sample) + 10.0, renderedAt, tolerance);
        // Samples keep their distance.
        EXPECT_NEAR (clock.timeOf (sample + 4800) - clock.timeOf (sample), 100.0, 1.0e-9);
    }
}

namespace
{
    struct Received
    {
        double atMs;
        juce::MidiMessage message;
    };

    // What the sender hands to the MIDI output, with the time it did so.
    struct Output
    {
        MidiOutputSender::Send send()
        {
            return [this] (const juce::MidiMessage& m) {
                const std::scoped_lock lock (mutex);
                received.push_back ({ juce::Time::getMillisecondCounterHiRes(), m });
            };
        }

        std::vector<Received> take()
        {
            const std::scoped_lock lock (mutex);
            return received;
        }

        std::mutex mutex;
        std::vector<Received> received;
    };

    juce::MidiBuffer notes (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [offset, message] : events)
            midi.addEvent (message, offset);
        return midi;
    }
}

// When each message goes out is the sample clock's business (tested above,
// without the system's timing); here: all of them, in order.
TEST (MidiOutputSender, SendsEveryMessageInTheOrderRendered)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    Output output;
    MidiOutputSender sender;
    sender.start (output.send(), rate, block);

    constexpr int blocks = 40;
    for (int b = 0; b < blocks; ++b)
    {
        const auto midi = notes ({ { 0, juce::MidiMessage::noteOn (10, 42, (juce::uint8) (b + 1)) },
                                   { 240, juce::MidiMessage::noteOn (10, 36, (juce::uint8) (b + 1)) },
                                   { 479, juce::MidiMessage::noteOff (10, 42) } });
        sender.push (midi, static_cast<std::int64_t> (b) * block, block);
    }
    for (int i = 0; i < 2000 && output.take().size() < blocks * 3u; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    sender.stop();

    const auto received = output.take();
    ASSERT_EQ (received.size(), blocks * 3u + blocks); // and the 36s ended at the stop
    for (int b = 0; b < blocks; ++b)
    {
        const auto& first = received[static_cast<size_t> (b * 3)].message;
        const auto& second = received[static_cast<size_t> (b * 3 + 1)].message;
        const auto& third = received[static_cast<size_t> (b * 3 + 2)].message;
        EXPECT_TRUE (first.isNoteOn() && first.getNoteNumber() == 42 && first.getVelocity() == b + 1) << b;
        EXPECT_TRUE (second.isNoteOn() && second.getNoteNumber() == 36 && second.getVelocity() == b + 1) << b;
        EXPECT_TRUE (third.isNoteOff() && third.getNoteNumber() == 42) << b;
    }
    for (size_t i = blocks * 3u; i < received.size(); ++i)
        EXPECT_TRUE (received[i].message.isNoteOff() && received[i].message.getNoteNumber() == 36);
    EXPECT_EQ (sender.getDroppedEvents(), 0);
}

TEST (MidiOutputSender, StoppingEndsEveryNoteAndStartsNone)
{
    constexpr double rate = 48000.0;
    Output output;
    MidiOutputSender sender;
    sender.start (output.send(), rate, 512);

    // Two notes sounding, one ended, and a note-on and note-off queued for a
    // time that never comes before the stop.
    const auto now = notes ({ { 0, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100) },
                              { 1, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90) },
                              { 2, juce::MidiMessage::noteOn (10, 42, (juce::uint8) 80) },
                              { 3, juce::MidiMessage::noteOff (10, 42) } });
    sender.push (now, 0, 512);
    // Wait until those have gone out.
    for (int i = 0; i < 500 && output.take().size() < 4; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ASSERT_EQ (output.take().size(), 4u);

    const auto later = notes ({ { 0, juce::MidiMessage::noteOn (10, 46, (juce::uint8) 70) }, { 100, juce::MidiMessage::noteOff (10, 38) } });
    sender.push (later, 48000 * 60, 512); // a minute from now
    sender.stop();

    const auto received = output.take();
    std::map<int, int> sounding;
    for (const auto& r : received)
    {
        EXPECT_EQ (r.message.getChannel(), 10);
        if (r.message.isNoteOn())
            ++sounding[r.message.getNoteNumber()];
        else if (r.message.isNoteOff())
            --sounding[r.message.getNoteNumber()];
    }
    EXPECT_EQ (sounding.count (46), 0u) << "a queued note-on was sent at the stop";
    for (const auto& [note, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << note << " left sounding";

    // Stopped: nothing more goes out.
    sender.push (now, 0, 512);
    EXPECT_EQ (output.take().size(), received.size());
}

TEST (MidiOutputSender, WithoutAnOutputItQueuesNothing)
{
    MidiOutputSender sender;
    sender.start ({}, 48000.0, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < MidiOutputSender::capacity + 10; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    sender.push (midi, 0, 512);
    EXPECT_EQ (sender.getDroppedEvents(), 0);
}
