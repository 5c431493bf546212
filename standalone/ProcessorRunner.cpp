/*
 * Runs the processor once per device block and routes its MIDI. audioDeviceAboutToStart, or
 * prepare called directly, sets the rate, device kind and outputs and then starts the sender. Each
 * callback clears the outputs, takes the JACK or app transport snapshot and renders MIDI into
 * midi. It then splits off the note-offs and feeds the MIDI outputs and the kit either all of the
 * MIDI or only those note-offs. Position, tempo and flags are published through atomics that
 * getDisplay reads from any thread.
 */
#include "ProcessorRunner.h"

namespace
{
    // Bits packed into shownFlags by publish and unpacked by getDisplay.
    enum DisplayFlags
    {
        playingFlag = 1,
        followingFlag = 2,
        tempoFromJackFlag = 4
    };

    std::uint64_t pack (const BarBeatStep& position) noexcept
    {
        // The bar takes the top 32 bits and the beat and step 16 bits each: 12.3.4 packs to
        // 0x0000000C00030004. Only the low 16 bits of the beat and step survive.
        return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (position.bar)) << 32)
             | (static_cast<std::uint64_t> (position.beat & 0xffff) << 16)
             | static_cast<std::uint64_t> (position.step & 0xffff);
    }

    BarBeatStep unpack (std::uint64_t word) noexcept
    {
        return { static_cast<int> (static_cast<std::uint32_t> (word >> 32)), static_cast<int> ((word >> 16) & 0xffff),
                 static_cast<int> (word & 0xffff) };
    }
}

ProcessorRunner::ProcessorRunner (juce::AudioProcessor& processorToRun, AppTransport& transportToUse, JackTransportFollower& followerToUse,
                                  juce::AudioDeviceManager& deviceManager, DrumKit* kitToPlay, RenderedMidiListener* listenerToTell)
    : processor (processorToRun),
      transport (transportToUse),
      follower (followerToUse),
      devices (deviceManager),
      kit (kitToPlay),
      listener (listenerToTell)
{
    // Reserving here lets the audio thread fill both buffers without allocating, as long as a
    // block stays within midiBufferBytes.
    midi.ensureSize (midiBufferBytes);
    noteOffs.ensureSize (midiBufferBytes);
    processor.setPlayHead (&playHead);
    // getDisplay has a defined value before the first block.
    publish (TransportSnapshot {}, false);
}

ProcessorRunner::~ProcessorRunner()
{
    // Stops first, so pending note-offs go out while the output callable is still held; if the
    // device already stopped the sender, this does nothing.
    sender.stop();
    processor.setPlayHead (nullptr);
}

void ProcessorRunner::prepare (double newSampleRate, int blockSize, bool deviceIsJack, MidiOutputSender::Send sendMidi,
                               CycleMidiOutput* cycleMidi)
{
    sampleRate = newSampleRate;
    jackDevice = deviceIsJack;
    cycleOutput = cycleMidi;
    // Restarts at 0 to match the sender, whose clock counts samples from 0 after start.
    deviceSamples = 0;
    blocksRendered.store (0);

    // Before the device's first block, nothing runs on the audio thread.
    transport.prepare (sampleRate);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (kit != nullptr)
        kit->prepare (sampleRate);
    // Last, after everything the first block needs is prepared; an empty sendMidi leaves the
    // sender stopped.
    sender.start (std::move (sendMidi), sampleRate, blockSize);
}

void ProcessorRunner::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The device manager keeps its MIDI output until it has stopped the device.
    MidiOutputSender::Send send;
    // With no default MIDI output, send stays empty and the sender never starts.
    if (auto* output = devices.getDefaultMidiOutput())
        send = [output] (const juce::MidiMessage& message) { output->sendMessageNow (message); };

    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(), device->getTypeName() == "JACK", std::move (send),
             dynamic_cast<CycleMidiOutput*> (device));
}

void ProcessorRunner::audioDeviceStopped()
{
    sender.stop();
    if (kit != nullptr)
        kit->releaseAll(); // no block renders now
    processor.releaseResources();
}

void ProcessorRunner::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                        int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    if (numSamples <= 0)
        return;

    TransportSnapshot block;
    // The follower is queried only for a JACK device while following; a failed query falls back to
    // the app's own transport.
    const auto following = jackDevice && followJack.load() && follower.query (transport.getTempo(), sampleRate, block);
    if (! following)
        block = transport.beginBlock();

    playHead.setBlock (block, sampleRate);

    // The processor has no audio channels, only the block's length.
    float* noChannels[1] {};
    // A buffer with no channels, pointing at noChannels: it carries only the length and allocates
    // nothing.
    juce::AudioBuffer<float> silence (noChannels, 0, numSamples);
    midi.clear();
    processor.processBlock (silence, midi);

    route (outputs, numOutputs, numSamples);
    if (listener != nullptr)
        listener->midiRendered (midi, block, numSamples, cycleOutput != nullptr ? cycleOutput->getCycleStartFrame() : deviceSamples);

    // When following JACK, the app's transport stays where it was.
    if (! following)
        transport.endBlock (numSamples);

    // Advanced only after route has used it as this block's start sample.
    deviceSamples += numSamples;
    publish (block, following);
    blocksRendered.fetch_add (1);
}

void ProcessorRunner::route (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Without a kit to play (none installed, or unreadable) the notes go to MIDI.
    const auto kitState = kit != nullptr ? kit->getState() : DrumKit::State::missing;
    // A kit that is still loading counts as playing.
    const auto kitPlays = kitState == DrumKit::State::ready || kitState == DrumKit::State::loading;
    // Example: with the route set to both but the kit missing, everything goes to MIDI.
    const auto where = kitPlays ? soundRoute.load (std::memory_order_relaxed) : SoundRoute::midi;

    // What a destination left out still hears: the note-offs of what it played.
    noteOffs.clear();
    for (const auto metadata : midi)
    {
        // Only three-byte messages can be note-offs here; a note-on with velocity 0 counts as one.
        const auto kind = metadata.numBytes == 3 ? (metadata.data[0] & 0xf0) : 0;
        if (kind == 0x80 || (kind == 0x90 && metadata.data[2] == 0))
            noteOffs.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    // Route kit: the MIDI outputs get only noteOffs and the kit gets all of midi. Route both: both
    // get midi.
    const auto& toMidi = SoundRoutes::toMidi (where) ? midi : noteOffs;
    if (cycleOutput != nullptr)
        cycleOutput->writeCycleMidi (toMidi);
    sender.push (toMidi, deviceSamples, numSamples);

    if (kit != nullptr)
        kit->render (SoundRoutes::toKit (where) ? midi : noteOffs, outputs, numOutputs, numSamples);
}

void ProcessorRunner::publish (const TransportSnapshot& block, bool following) noexcept
{
    // Each field is stored whole, but the stores are relaxed, so a reader may pair one block's
    // position with the next block's tempo.
    shownPosition.store (pack (block.barBeatStep), std::memory_order_relaxed);
    shownBpm.store (block.bpm, std::memory_order_relaxed);
    shownFlags.store ((block.playing ? playingFlag : 0) | (following ? followingFlag : 0) | (block.tempoFromJack ? tempoFromJackFlag : 0),
                      std::memory_order_relaxed);
}

ProcessorRunner::Display ProcessorRunner::getDisplay() const noexcept
{
    const auto flags = shownFlags.load (std::memory_order_relaxed);
    return { (flags & playingFlag) != 0, unpack (shownPosition.load (std::memory_order_relaxed)), shownBpm.load (std::memory_order_relaxed),
             (flags & followingFlag) != 0, (flags & tempoFromJackFlag) != 0 };
}
