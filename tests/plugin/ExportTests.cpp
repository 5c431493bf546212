/*
 * These tests cover MIDI export. Exports are byte-for-byte repeatable. Note-ons sit on a 120-tick
 * sixteenth grid, moved by swing, and match steps the hooks report as valid. A failed write leaves
 * an older file as it was. At full feel each note-on lands where its feel draw puts it, at the
 * velocity the draw gives, and the same bytes come back after the state is saved and restored.
 * Files are read back through notesIn, and the expected values come from the processor's hooks.
 */
#include "ExportedNotes.h"
#include "TestSupport.h"

#include <csignal>
#include <sys/resource.h>

using namespace testing_support;

TEST (Export, RendersWhatThePluginWouldPlay)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), rockModel());
    auto p = makeProcessor (folder.get());
    set (*p, "swing", 60);
    set (*p, "pitchCH", 0);
    set (*p, "velocityMain", 100);
    const auto target = folder.file ("out.mid");

    ASSERT_TRUE (p->exportMidiFileTo (target));
    juce::MemoryBlock first;
    target.loadFileAsData (first);
    ASSERT_TRUE (p->exportMidiFileTo (target));
    juce::MemoryBlock second;
    target.loadFileAsData (second);
    // Two exports to the same target must match, so the export is deterministic and overwrites
    // fully.
    EXPECT_EQ (first, second);

    bool sawHat = false;
    for (const auto& n : notesIn (first))
    {
        EXPECT_LE (n.velocity, 127);
        // A swing offset of 24 is less than 120, so integer division still gives the step the note
        // belongs to.
        const auto step = n.tick / 120;
        if (n.status == 0x99)
        {
            // For step 3, which is odd, the tick is 3*120+24 = 384, so 384/120 = 3 and 384%120 =
            // 24.
            EXPECT_EQ (n.tick % 120, step % 2 == 1 ? 24 : 0); // swing 60: 24 ticks late
            // Note 0 is the closed hat because pitchCH was set to 0; 36 and 38 map to BD and SD,
            // and any other note is taken as OH.
            const auto m = p->hooks().getMidiStep (n.note == 0 ? CH : n.note == 36 ? BD
                                                                  : n.note == 38   ? SD
                                                                                   : OH,
                                                   (int) step, 0);
            EXPECT_EQ (m.valid, 1);
            sawHat |= n.note == 0;
        }
    }
    EXPECT_TRUE (sawHat);

    ASSERT_TRUE (p->exportMidiFile());
    EXPECT_TRUE (p->getExportFile().existsAsFile());
    EXPECT_EQ (p->getExportFile().getFileName(), "orvo_drums_export.mid");
}

TEST (Export, AFailedWriteLeavesNoPartialFile)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), rockModel());
    auto p = makeProcessor (folder.get());

    // Not a folder at all: nothing can be created.
    folder.file ("plain").replaceWithText ("x");
    // The parent is a plain file, so no folder can be made there and the export must fail.
    EXPECT_FALSE (p->exportMidiFileTo (folder.file ("plain").getChildFile ("out.mid")));

    // The disk fills up half-way: the file size limit makes writes fail.
    const auto target = folder.file ("exports").getChildFile ("out.mid");
    folder.file ("exports").createDirectory();
    target.replaceWithText ("an older export");
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With it ignored, the
    // write fails instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // The 64-byte soft limit stops the write part-way. The hard limit is kept so that the saved
    // limits can be put back.
    rlimit small { 64, saved.rlim_max };
    setrlimit (RLIMIT_FSIZE, &small);
    const auto written = p->exportMidiFileTo (target);
    // Limits are restored at once, so the reads below are not cut short.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), "an older export"); // untouched
    // The only file left is the older export, with no partial or temporary file beside it.
    EXPECT_EQ (folder.file ("exports").getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST (Export, AtFullFeelWritesEachHitAsItsDrawSaysAndTheSameAfterAReopen)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), rockModel());
    FeelTable table;
    FeelTable::Distribution d;
    d.count = 20;
    for (int i = 0; i < FeelTable::numQuantiles; ++i)
    {
        // Offsets step by 0.075 from -0.3, in sixteenths, and velocity ratios step by 0.1 from
        // 0.6.
        d.offset[(size_t) i] = (float) (-0.3 + 0.075 * i);
        d.velocityRatio[(size_t) i] = 0.6f + 0.1f * (float) i;
    }
    // Every voice, position and velocity class gets the same distribution, so every hit draws from
    // it.
    for (int voice = 0; voice < Voices::count; ++voice)
        for (int position = 0; position < 16; ++position)
            for (int velocityClass = 0; velocityClass < FeelTable::numClasses; ++velocityClass)
                ASSERT_TRUE (table.set (voice, position, velocityClass, d));
    const auto feelBytes = table.write();
    FeelTable::fileBeside (folder.file ("0.bin")).replaceWithData (feelBytes.getData(), feelBytes.getSize());

    auto p = makeProcessor (folder.get());
    set (*p, "pitchCH", 0);
    const auto onGrid = p->exportMidiBytes();
    set (*p, "feel", 100);
    const auto felt = p->exportMidiBytes();
    set (*p, "feel", 0);
    EXPECT_EQ (p->exportMidiBytes(), onGrid) << "feel 0 writes the grid";

    // Each note-on where its draw puts it, as loud as its draw says.
    std::vector<Note> expected;
    {
        // The draws as the pattern's own stream makes them from the model's feel.
        auto feel = std::make_unique<PatternFeel>();
        // The draws are made again here from the same pattern and feel table, for comparison with
        // the file.
        PatternFeel::drawFor (p->hooks().getPattern(), p->hooks().getFeelTable(), *feel);
        for (int step = 0; step < 16; ++step)
            for (int voice = 0; voice < Voices::count; ++voice)
            {
                const auto m = p->hooks().getMidiStep (voice, step, 0);
                // Steps that are invalid or silent give no note-on, so they get no draw here.
                if (m.valid <= 0 || m.velocity <= 0)
                    continue;
                const auto& draw = feel->draw (0, step, voice);
                // For example, velocity 100 with ratio 0.8 gives 80, and ratio 1.5 gives 150,
                // clamped to 127.
                const auto velocity = (int) std::round (std::clamp (m.velocity * draw.velocityRatio, 1.0, 127.0));
                // Step 5 with offset -0.3 gives 600-36 = 564. Step 0 with the same offset gives
                // -36, which is clamped to 0.
                expected.push_back ({ std::max<juce::int64> (0, 120 * step + std::lround (draw.offset * 120)), 0x99, m.note, velocity });
            }
    }
    std::vector<Note> ons;
    for (const auto& n : notesIn (felt))
        if (n.status == 0x99)
            ons.push_back (n);
    // Both lists are sorted by tick and then note, so the order notes were written in does not
    // matter.
    const auto order = [] (const Note& a, const Note& b) { return std::tie (a.tick, a.note) < std::tie (b.tick, b.note); };
    std::sort (expected.begin(), expected.end(), order);
    std::sort (ons.begin(), ons.end(), order);
    EXPECT_EQ (ons, expected);
    // This check fails if the feel left every hit on the grid, which would make the comparison
    // trivial.
    EXPECT_TRUE (std::any_of (ons.begin(), ons.end(), [] (const Note& n) { return n.tick % 120 != 0; })) << "the feel moved hits";

    // The project reopened: the same pattern, the same draws, the same bytes.
    set (*p, "feel", 100);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto reopened = makeProcessor (folder.get());
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reopened->exportMidiBytes(), felt);
}
