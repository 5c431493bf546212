/*
 * Checks that MidiExport::renderFile writes the expected bytes and ticks. The helpers build the
 * expected file: a header, a track named first, the events, and an end-of-track marker. Notes
 * turns a map into the StepSource callback that the export queries for each voice, step and
 * variation, so each test only fills in the steps it cares about.
 */
#include "EngineTestSupport.h"
#include "ExportedNotes.h"
#include "MidiExport.h"

#include <map>

using namespace testing_support;

namespace
{
    using Bytes = std::vector<int>;

    // Copies the block into ints so that gtest prints a readable diff against the expected
    // vectors.
    Bytes bytesOf (const juce::MemoryBlock& block)
    {
        Bytes out;
        for (size_t i = 0; i < block.getSize(); ++i)
            out.push_back (static_cast<const juce::uint8*> (block.getData())[i]);
        return out;
    }

    // Standard MIDI header: chunk length 6, format 1, one track, and 0x01E0 = 480 ticks per
    // quarter, which makes a sixteenth 120 ticks.
    Bytes header() { return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0 }; }

    Bytes trackName()
    {
        // Delta 0, the track-name meta event, and length 0x12 = 18, the name's character count.
        Bytes b { 0x00, 0xFF, 0x03, 0x12 };
        for (auto c : juce::String ("Orvo Vuded Pattern"))
            b.push_back (c);
        return b;
    }

    Bytes file (Bytes events)
    {
        auto track = trackName();
        track.insert (track.end(), events.begin(), events.end());
        track.insert (track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
        auto out = header();
        // Only the last byte of the four-byte chunk length holds the size, so this helper only
        // suits tracks shorter than 256 bytes.
        out.insert (out.end(), { 'M', 'T', 'r', 'k', 0, 0, 0, (int) track.size() });
        out.insert (out.end(), track.begin(), track.end());
        return out;
    }

    // A step source from a table of (variation, step, voice) -> note.
    struct Notes
    {
        // Keyed by (variation, step, voice), while the callback receives (voice, step, variation).
        // Missing keys give a default MidiStep.
        std::map<std::tuple<int, int, int>, MidiStep> table;
        MidiExport::StepSource source() const
        {
            // Captures this, so the Notes object must outlive the source it returns.
            return [this] (int voice, int step, int variation) {
                const auto found = table.find ({ variation, step, voice });
                return found == table.end() ? MidiStep {} : found->second;
            };
        }
    };
}

TEST (Export, WritesTheExactBytesOfSmallCases)
{
    MidiExport::Selection one;
    one.variation = 0;

    Notes none;
    // Even an empty pattern writes the header, the track name and the end of track.
    EXPECT_EQ (bytesOf (MidiExport::renderFile (one, none.source())), file ({}));

    Notes kick;
    kick.table[{ 0, 0, BD }] = { 36, 100, 1, 0.0 };
    // 0x99 is note-on and 0x89 note-off on channel 10; the note lasts 0x3C = 60 ticks, half a
    // sixteenth.
    EXPECT_EQ (bytesOf (MidiExport::renderFile (one, kick.source())),
               file ({ 0x00, 0x99, 36, 100, 0x3C, 0x89, 36, 0 }));

    // A voice at velocity 0 writes nothing: its note-on would read as a note-off.
    Notes silent = kick;
    silent.table[{ 0, 0, SD }] = { 38, 0, 1, 0.0 };
    EXPECT_EQ (bytesOf (MidiExport::renderFile (one, silent.source())), bytesOf (MidiExport::renderFile (one, kick.source())));

    // Two voices on one step: running status for the second of each kind;
    // a swung odd step ends exactly where the next step's notes begin.
    Notes pair;
    pair.table[{ 0, 0, BD }] = { 36, 100, 1, 0.0 };
    pair.table[{ 0, 0, SD }] = { 38, 127, 1, 0.0 };
    pair.table[{ 0, 1, CH }] = { 42, 64, 1, 1.0 };
    pair.table[{ 0, 2, CH }] = { 42, 64, 1, 0.0 };
    // The swung step 1 starts at 120 + 60 = 180, which is a delta of 0x78 from the note-offs at
    // 60. Its off at 240 comes before step 2's note-on at the same tick.
    EXPECT_EQ (bytesOf (MidiExport::renderFile (one, pair.source())),
               file ({ 0x00, 0x99, 36, 100, 0x00, 38, 127,
                       0x3C, 0x89, 36, 0, 0x00, 38, 0,
                       0x78, 0x99, 42, 64, // tick 180
                       0x3C, 0x89, 42, 0, // tick 240, before the next note-on
                       0x00, 0x99, 42, 64,
                       0x3C, 0x89, 42, 0 }));
}

TEST (Export, SelectsVariationsAndPlacesStepsOnTheGrid)
{
    Notes everyStep; // a hat on every step of every variation, pitch = 40 + variation
    for (int v = 0; v < 8; ++v)
        for (int s = 0; s < 32; ++s)
            everyStep.table[{ v, s, CH }] = { 40 + v, 100, 1, 0.0 };

    struct Case
    {
        bool lfo;
        int variation;
        std::vector<int> enabled;
        int length;
        std::vector<std::pair<int, juce::int64>> firstTickOf;
        size_t notes;
    };
    // With allEnabled, each enabled variation is exported in turn, patternLength steps each:
    // variation 2 starts at 12 × 120 = 1440 and variation 5 at 2880. Otherwise only the selected
    // variation is exported, and an empty selection exports nothing.
    const Case cases[] {
        { false, 3, { 0, 1 }, 16, { { 43, 0 } }, 16 },
        { true, 0, { 0, 2, 5 }, 12, { { 40, 0 }, { 42, 1440 }, { 45, 2880 } }, 36 },
        { true, 0, {}, 16, {}, 0 },
    };
    for (const auto& c : cases)
    {
        MidiExport::Selection selection;
        selection.allEnabled = c.lfo;
        selection.variation = c.variation;
        selection.patternLength = c.length;
        for (auto v : c.enabled)
            selection.enabled[(size_t) v] = true;

        const auto notes = notesIn (MidiExport::renderFile (selection, everyStep.source()));
        std::vector<Note> ons;
        for (const auto& n : notes)
            if (n.status == 0x99)
                ons.push_back (n);
        ASSERT_EQ (ons.size(), c.notes);
        for (const auto& [pitch, tick] : c.firstTickOf)
        {
            const auto wanted = pitch;
            auto first = std::find_if (ons.begin(), ons.end(), [wanted] (const Note& n) { return n.note == wanted; });
            ASSERT_NE (first, ons.end());
            EXPECT_EQ (first->tick, tick);
            // Relies on the note-ons being in tick order: the variation's last note falls length −
            // 1 sixteenths after its first.
            EXPECT_EQ ((first + c.length - 1)->tick, tick + 120 * (c.length - 1));
        }
        for (const auto& n : notes)
            EXPECT_TRUE (n.status == 0x99 || n.status == 0x89);
    }
}

TEST (Export, WritesEachNotesFeelInTicks)
{
    // A sixteenth is 120 ticks: offsets in sixteenths become whole ticks, on
    // top of the swing; nothing goes before the file's start.
    MidiExport::Selection one;
    Notes felt;
    felt.table[{ 0, 0, BD }] = { 36, 100, 1, 0.0, -1.0 / 3.0 }; // -40 ticks, held at 0
    felt.table[{ 0, 3, CH }] = { 42, 90, 1, 1.0, 0.2 }; // 360 + 60 swing + 24
    felt.table[{ 0, 4, SD }] = { 38, 127, 1, 0.0, -0.25 }; // 480 - 30
    felt.table[{ 0, 8, BD }] = { 36, 80, 1, 0.0, -0.004 }; // 960, under half a tick
    felt.table[{ 0, 12, SD }] = { 38, 127, 1, 0.0, 0.1 }; // 1440 + 12

    // Each note-off still falls 60 ticks after its note-on: 444 gives 504 and 450 gives 510.
    // Events are written in tick order, so the snare at 450 comes between the hat's on and off.
    EXPECT_EQ (notesIn (MidiExport::renderFile (one, felt.source())), (std::vector<Note> {
                                                                          { 0, 0x99, 36, 100 }, { 60, 0x89, 36, 0 }, { 444, 0x99, 42, 90 }, { 450, 0x99, 38, 127 }, { 504, 0x89, 42, 0 }, { 510, 0x89, 38, 0 }, { 960, 0x99, 36, 80 }, { 1020, 0x89, 36, 0 }, { 1452, 0x99, 38, 127 }, { 1512, 0x89, 38, 0 } }));
}
