/*
 * Turns a pattern into a Standard MIDI File held in memory. renderSequence asks the step source
 * for each voice of each step of every chosen variation and lays the notes out on one track, with
 * the variations back to back. fileBytes wraps that track in a format 1 file, and renderFile
 * chains the two calls.
 */
#include "MidiExport.h"
#include "DrumMidi.h"

#include <cmath>

juce::MidiMessageSequence MidiExport::renderSequence (const Selection& selection, const StepSource& source)
{
    juce::MidiMessageSequence sequence;
    // Meta event type 3 is the track name, placed at tick 0 before any note.
    sequence.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0);

    // A length outside 1..numSteps is clamped, so a length of 0 still renders one step per
    // variation.
    const auto length = juce::jlimit (1, Pattern::numSteps, selection.patternLength);
    int offset = 0;

    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        const auto included = selection.allEnabled ? selection.enabled[static_cast<std::size_t> (v)]
                                                   : v == selection.variation;
        if (! included)
            continue;

        for (int i = 0; i < length; ++i)
        {
            for (int voice = 0; voice < Voices::count; ++voice)
            {
                const auto m = source (voice, i, v);
                const auto velocity = juce::jmin (DrumMidi::maxDataValue, m.velocity & 0xFF);

                // A note-on of velocity 0 reads as a note-off: no note at all.
                if (m.valid <= 0 || velocity == 0)
                    continue;

                // An early first note starts the file: nothing before tick 0.
                const auto feelTicks = static_cast<int> (std::lround (m.offset * ticksPerStep));
                // Example: step 3 with swing 1.0 and feel offset 0.1 lands at 360 + 60 + 12 = 432
                // ticks past the start of its variation.
                const auto on = juce::jmax (0, offset + ticksPerStep * i + static_cast<int> (m.swing * ticksPerStep * 0.5) + feelTicks);
                const auto note = DrumMidi::noteNumber (m.note);

                // Equal ticks keep insertion order: variation, step, voice.
                sequence.addEvent (juce::MidiMessage (DrumMidi::noteOnStatus, note, velocity), on);
                sequence.addEvent (juce::MidiMessage (DrumMidi::noteOffStatus, note, 0), on + noteTicks);
            }
        }

        // Only included variations advance the offset. With length 16, the second one played
        // starts at 1920 ticks.
        offset += ticksPerStep * length;
    }

    return sequence;
}

juce::MemoryBlock MidiExport::fileBytes (const juce::MidiMessageSequence& track)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (track);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    file.writeTo (out, 1);
    // Flushed before returning, so the block's size matches what the file wrote.
    out.flush();
    return bytes;
}

juce::MemoryBlock MidiExport::renderFile (const Selection& selection, const StepSource& source)
{
    return fileBytes (renderSequence (selection, source));
}
