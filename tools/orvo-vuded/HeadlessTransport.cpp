/*
 * Renders the MIDI a processor emits during playback, as a host would see it. A play head reports
 * a running transport at a fixed tempo, and the processor is prepared with it. It is then driven
 * block by block over the requested bars, at four beats to a bar, and each block's MIDI is
 * collected into one sequence timed in file ticks. A last block with the transport stopped
 * collects the note-offs still owed, and the play head is detached before the file bytes are
 * returned.
 */
#include "HeadlessTransport.h"
#include "MidiExport.h"

namespace
{
    class RunningTransport : public juce::AudioPlayHead
    {
    public:
        explicit RunningTransport (double bpmToReport) : bpm (bpmToReport) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (time);
            info.setBpm (bpm);
            return info;
        }

        double bpm;
        juce::int64 time = 0;
        bool playing = true;
    };
}

juce::MemoryBlock HeadlessTransport::render (KadenzoAudioProcessor& processor, double tempo, double sampleRate, int blockSize, int bars)
{
    RunningTransport transport (tempo);
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto samplesPerBeat = sampleRate * 60.0 / tempo;
    // For example, 120 BPM at 48000 Hz gives 24000 samples per beat, so 4 bars are 384000 samples.
    const auto total = static_cast<juce::int64> (std::ceil (samplesPerBeat * 4 * bars));
    // Converts a sample offset from the start into MIDI file ticks, so the sequence's timestamps
    // are ticks rather than samples.
    const auto ticksPerSample = MidiExport::ticksPerQuarterNote / samplesPerBeat;

    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::textMetaEvent (3, MidiExport::trackName), 0.0);
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / tempo)), 0.0);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    auto collect = [&] (juce::int64 blockStart) {
        // Each event is stamped at its block's start plus its offset within the block, converted
        // to ticks and rounded; this runs after every processBlock call on the same buffer.
        for (const auto m : midi)
            sequence.addEvent (juce::MidiMessage (m.data, m.numBytes), std::round ((blockStart + m.samplePosition) * ticksPerSample));
    };

    // The last sample is left out: a block ending on a bar line plays the next
    // bar's first step there, which belongs past the end.
    const auto end = total - 1;
    for (juce::int64 t = 0; t < end; t += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, end - t));
        // Refers to the same channel memory as audio but with n samples, so the shorter last block
        // needs no new buffer.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), n);
        transport.time = t;
        processor.processBlock (block, midi);
        collect (t);
        processor.hooks().flushPlaybackParameterChanges(); // a host's message thread would
    }

    transport.playing = false; // the stop sends the note-offs still owed
    processor.processBlock (audio, midi);
    // The stop block's events are stamped at total, the end of the last bar.
    collect (total);
    processor.setPlayHead (nullptr);

    return MidiExport::fileBytes (sequence);
}
