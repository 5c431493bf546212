#pragma once

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace testing_support
{
    // A note-on or note-off of an exported file's first track, at its tick.
    struct Note
    {
        juce::int64 tick;
        int status, note, velocity;
        bool operator== (const Note&) const = default;
    };

    // The notes of a Standard MIDI File, read back by the framework's reader.
    inline std::vector<Note> notesIn (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream in (bytes, false);
        juce::MidiFile midi;
        EXPECT_TRUE (midi.readFrom (in));
        std::vector<Note> out;
        for (const auto* e : *midi.getTrack (0))
            if (e->message.isNoteOnOrOff())
                out.push_back ({ (juce::int64) e->message.getTimeStamp(), e->message.getRawData()[0], e->message.getNoteNumber(), e->message.getVelocity() });
        return out;
    }
}
