/*
 * Moves the processor's MIDI from the audio thread to a sending thread. push copies each block's
 * short messages, stamped with their absolute sample, into a lock-free ring and publishes how far
 * rendering has got. run feeds that count to the sample clock, drains the ring into pending and
 * sends whatever is due. active gates push, so nothing is queued before start; stop joins the
 * thread before it touches pending, sounding or output.
 */
#include "MidiOutputSender.h"

MidiOutputSender::MidiOutputSender() : juce::Thread ("MIDI output") {}

MidiOutputSender::~MidiOutputSender()
{
    stop();
}

void MidiOutputSender::start (Send send, double sampleRate, int blockSize)
{
    // Any earlier run is torn down first, so a second start never shares the ring with a live
    // thread.
    stop();
    // A rate that is zero, negative or NaN fails this test, as does an empty sender: active stays
    // false and push queues nothing.
    if (send == nullptr || ! (sampleRate > 0.0))
        return;

    output = std::move (send);
    clock.reset (sampleRate);
    // Example: 512 samples at 48000 Hz give 10.67 ms, plus the 2 ms margin, so each event goes out
    // 12.67 ms after the clock's time of its sample.
    latencyMs = juce::jmax (0, blockSize) * 1000.0 / sampleRate + marginMs;
    rendered.store (0);
    // active is still false here, so push writes nothing while the ring is reset.
    fifo.reset();
    active.store (true);
    startThread (juce::Thread::Priority::high);
}

void MidiOutputSender::stop()
{
    // output doubles as the running flag: empty means never started or already stopped.
    if (output == nullptr)
        return;

    active.store (false);
    // The thread owns pending, sounding and output while running, so it must be gone before the
    // lines below touch them.
    stopThread (1000);

    // Queued note-ons would start notes nobody ends; note-offs go out now.
    collect();
    // Everything except a note-on with nonzero velocity goes out, so controllers still arrive too.
    for (const auto& event : pending)
        if ((event.bytes[0] & 0xf0) != 0x90 || event.bytes[2] == 0)
            send (event);
    pending.clear();
    // This also ends notes whose note-on went out earlier but whose note-off never arrived.
    endSoundingNotes();
    output = {};
}

void MidiOutputSender::push (const juce::MidiBuffer& midi, std::int64_t blockStart, int numSamples) noexcept
{
    if (! active.load (std::memory_order_relaxed))
        return;

    for (const auto metadata : midi)
    {
        // Only channel messages of up to three bytes: what the processor sends.
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;

        // A full ring hands out no slot, which shows as both block sizes being zero.
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        // With one slot asked for, exactly one of the two blocks holds it.
        auto& event = ring[static_cast<std::size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        event.sample = blockStart + metadata.samplePosition;
        event.size = metadata.numBytes;
        // Zeroing first leaves no stale bytes behind a one- or two-byte message; send reads
        // bytes[1] and bytes[2] regardless of size.
        event.bytes = {};
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.bytes.begin());
    }

    // This is stored even for a block with no events, so the clock still sees rendering advance;
    // it pairs with the acquire in run.
    rendered.store (blockStart + numSamples, std::memory_order_release);
}

void MidiOutputSender::run()
{
    while (! threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        clock.observe (rendered.load (std::memory_order_acquire), now);
        collect();
        sendDue (now);
        // Nothing here notifies the thread, so this roughly one-millisecond poll bounds how late a
        // due event can go out.
        wait (1);
    }
}

void MidiOutputSender::collect()
{
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([this] (int index) { pending.push_back (ring[static_cast<std::size_t> (index)]); });
}

void MidiOutputSender::sendDue (double nowMs)
{
    if (! clock.isKnown())
        return;

    // Blocks arrive in order and a MidiBuffer is sorted by position, so pending stays in sample
    // order and the first event not yet due ends the loop.
    while (! pending.empty() && clock.timeOf (pending.front().sample) + latencyMs <= nowMs)
    {
        send (pending.front());
        pending.pop_front();
    }
}

void MidiOutputSender::send (const Event& event)
{
    const auto status = event.bytes[0];
    const auto channel = static_cast<std::size_t> (status & 0x0f);
    const auto note = static_cast<std::size_t> (event.bytes[1] & 0x7f);
    const auto kind = status & 0xf0;

    // Counts, not flags: two note-ons on channel 0, note 36 need two note-offs before the count
    // returns to 0.
    if (kind == 0x90 && event.bytes[2] > 0)
        ++sounding[channel][note];
    else if ((kind == 0x80 || kind == 0x90) && sounding[channel][note] > 0)
        --sounding[channel][note];

    output (juce::MidiMessage (event.bytes.data(), event.size));
}

void MidiOutputSender::endSoundingNotes()
{
    // channel + 1 because noteOff takes channels 1 to 16; the inner loop sends one note-off per
    // stacked note-on.
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            for (auto& count = sounding[static_cast<std::size_t> (channel)][static_cast<std::size_t> (note)]; count > 0; --count)
                output (juce::MidiMessage::noteOff (channel + 1, note));
}
