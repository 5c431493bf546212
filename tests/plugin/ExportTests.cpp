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
    EXPECT_EQ (first, second);

    bool sawHat = false;
    for (const auto& n : notesIn (first))
    {
        EXPECT_LE (n.velocity, 127);
        const auto step = n.tick / 120;
        if (n.status == 0x99)
        {
            EXPECT_EQ (n.tick % 120, step % 2 == 1 ? 24 : 0); // swing 60: 24 ticks late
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
    EXPECT_FALSE (p->exportMidiFileTo (folder.file ("plain").getChildFile ("out.mid")));

    // The disk fills up half-way: the file size limit makes writes fail.
    const auto target = folder.file ("exports").getChildFile ("out.mid");
    folder.file ("exports").createDirectory();
    target.replaceWithText ("an older export");
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small { 64, saved.rlim_max };
    setrlimit (RLIMIT_FSIZE, &small);
    const auto written = p->exportMidiFileTo (target);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (target.loadFileAsString(), "an older export"); // untouched
    EXPECT_EQ (folder.file ("exports").getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}
