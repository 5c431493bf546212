// The standalone's state files: where their dialogs open and what name they
// offer, and what saving and loading make of the files chosen.
#include "StandaloneTestSupport.h"
#include "StateFiles.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace standalone_testing;
using testing_support::TempFolder;

namespace
{
    // One case's world: a temporary folder holding a home folder, HOME pointed at it, a processor
    // reading its models from another subfolder, an empty property set, and the StateFiles under
    // test bound to both. Members are built in declaration order, so the home and documents paths
    // exist before temporaryHome reads home, and the processor exists before files binds to it.
    struct Files
    {
        // Only home is created here; whether the documents folder exists is left to each case.
        Files() { home.createDirectory(); }

        float swing() { return testing_support::get (*processor, "swing"); }
        void setSwing (float value) { testing_support::set (*processor, "swing", value); }

        TempFolder folder;
        juce::File home = folder.file ("home"), documents = home.getChildFile ("Documents");
        TemporaryHome temporaryHome { home }; // where the documents folder is looked for
        std::unique_ptr<KadenzoAudioProcessor> processor = everyStepProcessor (folder.file ("models"));
        juce::PropertySet settings;
        // Declared last because it holds the processor and the settings, which must already be
        // built.
        StateFiles files { *processor, settings };
    };
}

TEST (StateFiles, TheDialogsOpenWhereTheLastStateWentOnAFreeNameOfTheirOwn)
{
    // Each case arranges the home folder, then names where the save dialog should start (a file
    // below home) and where the load dialog should start (a file or folder below home).
    struct Case
    {
        const char* what;
        std::function<void (Files&)> arrange;
        const char* toSave; // below home
        // An empty path here stands for home itself, as in the case without a documents folder.
        const char* toLoad;
    };
    const std::vector<Case> cases {
        { "first time", [] (Files& f) { f.documents.createDirectory(); }, "Documents/orvo-state.orvostate", "Documents" },
        { "no documents folder", [] (Files&) {}, "orvo-state.orvostate", "" },
        { "names taken", [] (Files& f) {
             // Both the plain name and the name numbered 2 are taken, so the first free name
             // offered is the one numbered 3.
             f.documents.createDirectory();
             f.documents.getChildFile ("orvo-state.orvostate").replaceWithText ("x");
             f.documents.getChildFile ("orvo-state 2.orvostate").replaceWithText ("x");
         },
          "Documents/orvo-state 3.orvostate", "Documents" },
        { "a state saved before", [] (Files& f) {
             f.home.getChildFile ("sets").createDirectory();
             f.home.getChildFile ("sets/live.orvostate").replaceWithText ("x");
             // A remembered file that still exists: the save dialog offers the default name in its
             // folder, and the load dialog offers the file itself.
             f.settings.setValue (StateFiles::lastFileKey, f.home.getChildFile ("sets/live.orvostate").getFullPathName());
         },
          "sets/orvo-state.orvostate", "sets/live.orvostate" },
        { "that state deleted since", [] (Files& f) {
             f.home.getChildFile ("sets").createDirectory();
             // Only the folder exists now: saving still goes there, and loading falls back from
             // the missing file to its folder.
             f.settings.setValue (StateFiles::lastFileKey, f.home.getChildFile ("sets/live.orvostate").getFullPathName());
         },
          "sets/orvo-state.orvostate", "sets" },
        { "its folder deleted since", [] (Files& f) {
             f.documents.createDirectory();
             // With the remembered folder gone too, both dialogs fall back to the documents
             // folder.
             f.settings.setValue (StateFiles::lastFileKey, f.home.getChildFile ("gone/live.orvostate").getFullPathName());
         },
          "Documents/orvo-state.orvostate", "Documents" },
        { "a remembered path that is none", [] (Files& f) {
             f.documents.createDirectory();
             // A bare name that is no full path counts as nothing remembered.
             f.settings.setValue (StateFiles::lastFileKey, "live.orvostate");
         },
          "Documents/orvo-state.orvostate", "Documents" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh fixture per case, so that no file or setting from one case is seen by the next.
        Files f;
        c.arrange (f);
        // True asks for the save dialog's start, false for the load dialog's.
        EXPECT_EQ (f.files.dialogStart (true), f.home.getChildFile (c.toSave));
        EXPECT_EQ (f.files.dialogStart (false), f.home.getChildFile (c.toLoad));
    }
}

TEST (StateFiles, SavingAddsTheExtensionBesideAnyFileAndRemembersWhere)
{
    struct Case
    {
        const char* chosen;
        const char* saved;
    };
    // The extension is added only when the chosen name lacks it, in any letter case; "v1.2" keeps
    // its ".2" and still gets the extension. A chosen name whose file already exists without
    // having been asked about gets the next free number instead of being overwritten.
    const std::vector<Case> cases {
        { "groove", "groove.orvostate" },
        { "old.orvostate", "old.orvostate" }, // the dialog asked before overwriting
        { "Groove.ORVOSTATE", "Groove.ORVOSTATE" },
        { "v1.2", "v1.2.orvostate" },
        { "theirs", "theirs 2.orvostate" }, // it did not ask about theirs.orvostate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        Files f;
        const auto theirs = f.home.getChildFile ("theirs.orvostate");
        // Both files exist before every save, so the cases show one overwritten by choice and the
        // other left alone.
        theirs.replaceWithText ("someone's state");
        f.home.getChildFile ("old.orvostate").replaceWithText ("an older state");
        // Swing is 61 when saving and 52 before loading, so reading 61 afterwards proves the file
        // carried the saved state.
        f.setSwing (61.0f);

        // An empty string means the save reported no problem.
        EXPECT_EQ (f.files.save (f.home.getChildFile (c.chosen)), juce::String());
        const auto saved = f.home.getChildFile (c.saved);
        // What is remembered is the file actually written, extension and any number included.
        EXPECT_EQ (f.settings.getValue (StateFiles::lastFileKey), saved.getFullPathName());
        EXPECT_EQ (theirs.loadFileAsString(), "someone's state");

        f.setSwing (52.0f);
        EXPECT_EQ (f.files.load (saved), juce::String());
        EXPECT_EQ (f.swing(), 61.0f) << "the state saved is not the one loaded";
    }

    // Nowhere to write: said, nothing remembered.
    Files f;
    // A plain file where the folder should be, so the write cannot succeed.
    f.home.getChildFile ("a-file").replaceWithText ("not a folder");
    const auto problem = f.files.save (f.home.getChildFile ("a-file/groove"));
    // The message names the path with the extension already added.
    EXPECT_TRUE (problem.startsWith ("The state could not be written to \"" + f.home.getChildFile ("a-file/groove.orvostate").getFullPathName() + "\""))
        << problem;
    // A failed save leaves nothing remembered.
    EXPECT_EQ (f.settings.getValue (StateFiles::lastFileKey), juce::String());
}

TEST (StateFiles, LoadingAFileThatIsNoStateSaysSoAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (Files&)> make;
        const char* says;
    };
    // Each case builds something that cannot be loaded, with a fragment the problem message must
    // contain.
    const std::vector<Case> cases {
        { "a text file", [] (Files& f) { auto file = f.home.getChildFile ("notes.txt"); file.replaceWithText ("la la la"); return file; }, "is not a saved state of Orvo Vuded. Nothing was changed." },
        { "an empty file", [] (Files& f) { auto file = f.home.getChildFile ("empty.orvostate"); file.create(); return file; }, "is not a saved state of Orvo Vuded." },
        { "another plug-in's state", [] (Files& f) {
             juce::MemoryBlock block;
             // Well-formed binary XML in JUCE's format, but under a tag that is not the
             // processor's.
             juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_PLUGIN"), block);
             auto file = f.home.getChildFile ("other.orvostate");
             file.replaceWithData (block.getData(), block.getSize());
             return file;
         },
          "is not a saved state of Orvo Vuded." },
        { "a state cut short", [] (Files& f) {
             juce::MemoryBlock block;
             // A real state of this processor, then only its first half written out.
             f.processor->getStateInformation (block);
             auto file = f.home.getChildFile ("cut.orvostate");
             file.replaceWithData (block.getData(), block.getSize() / 2);
             return file;
         },
          "is not a saved state of Orvo Vuded." },
        { "a huge file", [] (Files& f) {
             auto file = f.home.getChildFile ("huge.orvostate");
             juce::FileOutputStream out (file);
             // Seeks past the size limit and writes one byte, giving a file of maxBytes + 2 bytes
             // without writing its contents.
             out.setPosition (StateFiles::maxBytes + 1);
             out.writeByte (0);
             return file;
         },
          "it is far too large" },
        { "a file that is gone", [] (Files& f) { return f.home.getChildFile ("gone.orvostate"); }, "could not be read" },
        { "a folder", [] (Files& f) { return f.home; }, "could not be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Files f;
        // Set beforehand so that any change by the failed load would show.
        f.setSwing (58.0f);
        const auto file = c.make (f);
        const auto problem = f.files.load (file);
        EXPECT_TRUE (problem.contains (c.says)) << problem;
        EXPECT_EQ (f.swing(), 58.0f);
        // Even a failed load remembers the file chosen.
        EXPECT_EQ (f.settings.getValue (StateFiles::lastFileKey), file.getFullPathName()) << "the next dialog opens here again";
    }
}
