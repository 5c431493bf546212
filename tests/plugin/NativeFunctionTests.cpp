/*
 * Tests the functions a web page calls on the native side. The Bridge fixture builds a processor
 * over model files written to a temporary folder. It fills a NativeFunctions::Context with lambdas
 * that record URL launches, save dialogs, drags and pointer releases instead of performing them,
 * then files the functions from NativeFunctions::create by name. Tests reach a function through
 * start, whose answer may arrive later, or through call, which must answer exactly once before
 * returning, and compare the answer's one-line JSON with literal text. The randomisation tests
 * recompute every expected draw from a copy of the system generator taken before the call.
 * midiDialogStart and saveChosenFile are also exercised directly.
 */
#include "NativeFunctions.h"
#include "TestSupport.h"

using namespace testing_support;

namespace
{
    // Has no behaviour of its own; it gives the Context a component that is also a drag-and-drop
    // container, and the drag test checks that it is named as the drag's source.
    struct StandInEditor : juce::Component, juce::DragAndDropContainer
    {
    };

    // What one call answered: how often, and the last answer.
    struct Answers
    {
        // Raised by every answer, so a second answer to one call shows up as 2.
        int count = 0;
        // Overwritten by each answer, so it holds the most recent one.
        juce::var last;
    };

    // The true flag asks JUCE for single-line output, which is why the expected strings use ", "
    // and ": " spacing.
    juce::String oneLine (const juce::var& v) { return juce::JSON::toString (v, true); }
    // The message is spliced in without escaping, so messages must contain no quotes or
    // backslashes for the text to match.
    juce::String failure (const char* message) { return juce::String ("{\"success\": false, \"error\": \"") + message + "\"}"; }
    const juce::String success = "{\"success\": true}";

    // Loads a whole file so that exported and saved files can be compared byte for byte.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // The functions as the page reaches them, over a processor with two
    // models, with every folder and launcher replaced by a stand-in.
    struct Bridge
    {
        // numModels sets how many of 0.bin and 1.bin are written, and they are written before
        // makeProcessor so the processor is built over them; 0 gives a processor with no models.
        explicit Bridge (int numModels = 2)
        {
            models.createDirectory();
            if (numModels > 0)
                writeModel (models.getChildFile ("0.bin"), rockModel());
            if (numModels > 1)
                writeModel (models.getChildFile ("1.bin"), twoChoiceModel (1 << CB, 1 << CY, 1, 1));
            processor = makeProcessor (models);
            temporary.createDirectory();
            music.createDirectory();

            // The dialog is passed as the fixture's unique_ptr, which exportMIDI fills while its
            // save dialog is pending; tests read b.dialog to see that.
            NativeFunctions::Context context (*processor, *editor, dialog);
            // The settings file ends up below this folder; the settings test reads it there.
            context.settings = SettingsStore (folder.file ("appdata"));
            context.musicFolder = music;
            // Every export writes to one fixed path in tmp, so tests can make exporting fail by
            // replacing tmp with a plain file.
            context.exportFile = [this] { return exportFile(); };
            context.homeFolder = home;
            context.temporaryFolder = temporary;
            // Records every address it is handed, even when launcherSucceeds is false, so a test
            // can check which addresses reached the launcher at all.
            context.openUrl = [this] (const juce::URL& url) {
                opened.add (url.toString (true));
                return launcherSucceeds;
            };
            // Shows nothing: it keeps the chooser, the flags and the close callback, and the test
            // later calls onClosed with a chosen file, or an empty File for a cancel.
            context.launchSaveDialog = [this] (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> onClosed) {
                launches.push_back ({ &chooser, flags, std::move (onClosed) });
            };
            // Records the files and the source component and always reports that the drag started.
            context.startDrag = [this] (const juce::StringArray& files, juce::Component& source) {
                drags.push_back ({ files, &source });
                return true;
            };
            // Queues the continuation instead of running it, so the test decides when the pointer
            // counts as released and can destroy the editor first.
            context.releasePointer = [this] (std::function<void()> then) { pointerReleases.push_back (std::move (then)); };

            // names keeps the registration order for the first test, while the map gives lookup by
            // name.
            for (auto& [name, function] : NativeFunctions::create (context))
            {
                names.add (name.toString());
                functions[name.toString()] = std::move (function);
            }
        }

        // Calls a function with the page's arguments; the answer may come later.
        std::shared_ptr<Answers> start (const juce::String& name, juce::Array<juce::var> arguments = {})
        {
            // Shared because the callback can outlive this call: exportMIDI answers only when its
            // dialog is closed.
            auto answers = std::make_shared<Answers>();
            // at throws std::out_of_range for a name that was never registered.
            functions.at (name) (arguments, [answers] (juce::var v) {
                ++answers->count;
                answers->last = v;
            });
            return answers;
        }

        // Calls a function that must answer before it returns, exactly once.
        juce::var call (const juce::String& name, juce::Array<juce::var> arguments = {})
        {
            const auto answers = start (name, std::move (arguments));
            // Checked right after start, so a function that answers later, or twice, fails here;
            // the last answer is returned all the same.
            EXPECT_EQ (answers->count, 1) << name;
            return answers->last;
        }

        juce::RangedAudioParameter& param (const juce::String& id) { return parameter (*processor, id); }

        // The same path on every call, so each export overwrites the previous one.
        juce::File exportFile() const { return temporary.getChildFile ("orvo_drums_export.mid"); }

        // One recorded save-dialog request: the chooser the function made, the flags it asked for,
        // and the callback it expects when the dialog closes.
        struct Launch
        {
            juce::FileChooser* dialog;
            int flags;
            std::function<void (const juce::File&)> onClosed;
        };

        // Declared first so that the default initialisers below can use it and so that it is
        // destroyed last, after the processor and files that live inside it.
        TempFolder folder;
        // home is the test folder itself, so an offered path with no folder prefix in the dialog
        // test means home.
        juce::File models = folder.file ("Resources"), temporary = folder.file ("tmp"), music = folder.file ("Music"), home = folder.get();
        std::unique_ptr<KadenzoAudioProcessor> processor;
        std::unique_ptr<StandInEditor> editor = std::make_unique<StandInEditor>();
        std::unique_ptr<juce::FileChooser> dialog;

        juce::StringArray opened;
        bool launcherSucceeds = true;
        std::vector<Launch> launches;
        std::vector<std::pair<juce::StringArray, juce::Component*>> drags;
        std::vector<std::function<void()>> pointerReleases; // each drag's continuation, once the pointer is free

        juce::StringArray names;
        std::map<juce::String, NativeFunctions::Function> functions;
    };

    // True only when the file opens, parses as a MIDI file and has exactly one track.
    bool isMidiFile (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midi;
        return in.openedOk() && midi.readFrom (in) && midi.getNumTracks() == 1;
    }
}

// Pins both the set of twelve names and the order in which create hands them out.
TEST (NativeFunctions, TwelveFunctionsInRegistrationOrder)
{
    Bridge b;
    EXPECT_EQ (b.names, juce::StringArray ({ "initModels", "exportAndDragMidi", "exportMIDI", "randomizeUnlockedParameters", "getProductInfo",
                                             "resetParameters", "openURL", "saveSetting", "loadSetting", "forwardKeyEvent",
                                             "getModelDetails", "getModelStatus" }));
}

TEST (NativeFunctions, ModelsProductAndKeysAnswerInTheirOwnShapes)
{
    Bridge b;
    // The arguments are ignored; the answer lists the model names in file order.
    EXPECT_EQ (oneLine (b.call ("initModels", { "ignored", 3 })), "[\"Iron Kite\", \"Quiet Ember\"]");
    EXPECT_EQ (oneLine (b.call ("getProductInfo")), "{\"productName\": \"Orvo Vuded\", \"productVersion\": \"" ORVO_VERSION "\"}");
    // Answers true with or without a key and state.
    EXPECT_EQ (oneLine (b.call ("forwardKeyEvent")), "true");
    EXPECT_EQ (oneLine (b.call ("forwardKeyEvent", { "Space", "down" })), "true");

    // With no model files, both the name list and the details list are empty arrays.
    Bridge none (0);
    EXPECT_EQ (oneLine (none.call ("initModels")), "[]");
    EXPECT_EQ (oneLine (none.call ("getModelDetails")), "[]");
}

// The window's menu shows each built-in model's style, and says why a chosen
// model does not play: both from the native side.
TEST (NativeFunctions, ModelDetailsAndStatusTellStylesAndWhyAChosenModelDoesNotPlay)
{
    Bridge b;
    // Each built-in model reports "own" as false.
    EXPECT_EQ (oneLine (b.call ("getModelDetails")), "[{\"name\": \"Iron Kite\", \"style\": \"all styles\", \"own\": false}, "
                                                     "{\"name\": \"Quiet Ember\", \"style\": \"rock\", \"own\": false}]");
    EXPECT_EQ (oneLine (b.call ("getModelStatus")), "{\"success\": true, \"problem\": \"none\", \"chosen\": 0, \"chosenName\": \"Iron Kite\", "
                                                    "\"playing\": 0, \"playingName\": \"Iron Kite\", \"message\": \"\"}");

    // Corrupting the second model file and then choosing it makes the status report "damaged",
    // keep chosen at 1 and playing at 0, and give a message that names the chosen model and says
    // another is still playing.
    b.processor->getModelFiles()[1].replaceWithText ("not a model");
    set (*b.processor, "model", 1);
    const auto status = b.call ("getModelStatus");
    EXPECT_EQ (status["problem"].toString(), "damaged");
    EXPECT_EQ (status["chosen"], juce::var (1));
    EXPECT_EQ (status["playing"], juce::var (0));
    EXPECT_TRUE (status["message"].toString().contains ("Quiet Ember")) << status["message"].toString();
    EXPECT_TRUE (status["message"].toString().contains ("still playing")) << status["message"].toString();
}

TEST (NativeFunctions, SettingsThroughThePage)
{
    Bridge b;
    struct Case
    {
        const char* function;
        std::vector<juce::var> arguments;
        juce::String answer;
    };

    // The cases run in order on one Bridge, so each load sees the saves above it; a third argument
    // to saveSetting is ignored, and failed saves store nothing.
    const std::vector<Case> cases {
        { "saveSetting", {}, failure ("Both name and value parameters are required") },
        { "saveSetting", { "theme" }, failure ("Both name and value parameters are required") },
        { "saveSetting", { "", "dark" }, failure ("Setting name cannot be empty") },
        { "loadSetting", {}, failure ("Setting name parameter is required") },
        { "loadSetting", { "" }, failure ("Setting name cannot be empty") },
        { "loadSetting", { "theme" }, failure ("Setting not found") },
        { "saveSetting", { "theme", "dark", "extra" }, success },
        { "loadSetting", { "theme" }, "{\"success\": true, \"value\": \"dark\"}" },
        // A number as the name is its decimal text.
        { "saveSetting", { 5, true }, success },
        { "loadSetting", { "5" }, "{\"success\": true, \"value\": true}" },
        { "saveSetting", { "layout", juce::JSON::parse ("{\"panels\": [1, 2], \"wide\": false}") }, success },
        { "loadSetting", { "layout" }, "{\"success\": true, \"value\": {\"panels\": [1, 2], \"wide\": false}}" },
        { "loadSetting", { "never stored" }, failure ("Setting not found") },
    };

    for (const auto& c : cases)
    {
        // Builds the JUCE array from the vector's storage; an empty vector gives an empty array.
        const juce::Array<juce::var> arguments (c.arguments.data(), static_cast<int> (c.arguments.size()));
        EXPECT_EQ (oneLine (b.call (c.function, arguments)), c.answer) << c.function << " " << oneLine (arguments);
    }

    const auto file = b.folder.file ("appdata").getChildFile ("Orvo/Vuded/.settings");
    // Only the three successful saves appear, in the order they were made, written as indented
    // JSON with CRLF line ends.
    EXPECT_EQ (bytesOf (file).toString(), "{\r\n  \"theme\": \"dark\",\r\n  \"5\": true,\r\n  \"layout\": {\r\n    \"panels\": [\r\n      1,\r\n      2\r\n    ],\r\n    \"wide\": false\r\n  }\r\n}");

    // A settings folder that cannot be made.
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().replaceWithText ("not a folder");
    // The write failure comes back as a JSON failure answer rather than as an exception.
    EXPECT_EQ (oneLine (b.call ("saveSetting", { "theme", "light" })), failure ("Failed to write settings file"));
}

TEST (NativeFunctions, OpenUrlLaunchesOnlyWebAndMailAddresses)
{
    Bridge b;
    // A missing argument and an empty one get different messages.
    EXPECT_EQ (oneLine (b.call ("openURL")), failure ("URL parameter is required"));
    EXPECT_EQ (oneLine (b.call ("openURL", { "" })), failure ("URL cannot be empty"));

    // Only http, https and mailto schemes pass, in any letter case, and only when the address
    // contains no space, newline, quote, backtick, backslash or $(...).
    const juce::StringArray refused {
        "file:///etc/passwd",
        "FILE:///home",
        "javascript:alert(1)",
        ":no-scheme",
        "//example.com/path",
        "example.com",
        "ftp://example.com/",
        "x-scheme-handler:run",
        " https://example.com/", // a leading space hides the scheme
        "https://example.com/$(touch pwned)", // read by the launcher's shell
        "https://example.com/`id`",
        "https://example.com/\" ; id ; \"",
        "https://example.com/a\\b",
        "https://example.com/a b",
        "https://example.com/\nid",
    };
    // A refused address gets the same failure text as a launcher that fails, and it never reaches
    // openUrl.
    for (const auto& address : refused)
        EXPECT_EQ (oneLine (b.call ("openURL", { address })), failure ("Failed to open URL in default browser")) << address;
    EXPECT_TRUE (b.opened.isEmpty()) << b.opened.joinIntoString (" ");

    // The query strings and percent escapes must survive unchanged.
    const juce::StringArray allowed { "https://example.com/docs?page=2&x=y", "HTTP://example.com", "mailto:drums@example.com?subject=Hello%20there" };
    for (const auto& address : allowed)
        EXPECT_EQ (oneLine (b.call ("openURL", { address })), success) << address;
    // The launcher receives each allowed address exactly as given, upper-case scheme included.
    EXPECT_EQ (b.opened, allowed);

    // The address is valid, so this failure can only come from the launcher reporting that it
    // failed.
    b.launcherSucceeds = false;
    EXPECT_EQ (oneLine (b.call ("openURL", { "https://example.com" })), failure ("Failed to open URL in default browser"));
}

TEST (NativeFunctions, DragAnswersAtOnceAndStartsTheDragFromTheMessageLoop)
{
    Bridge b;
    // The path goes through JSON::toString, so any backslashes in it are escaped exactly as in the
    // answer.
    const auto expected = "{\"success\": true, \"filePath\": " + juce::JSON::toString (b.exportFile().getFullPathName()) + "}";

    // Arguments are ignored, and the answer already carries the exported file's path before any
    // drag has begun.
    EXPECT_EQ (oneLine (b.call ("exportAndDragMidi", { "ignored" })), expected);
    EXPECT_EQ (oneLine (b.call ("exportAndDragMidi")), expected);
    EXPECT_TRUE (isMidiFile (b.exportFile()));
    EXPECT_TRUE (b.pointerReleases.empty()); // only after the answers

    // From the message loop: first the page's window lets go of the pointer, then the drag.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Running the message loop executes the calls each drag posted; each one asks for a pointer
    // release and nothing more.
    ASSERT_EQ (b.pointerReleases.size(), 2u);
    EXPECT_TRUE (b.drags.empty());
    // Running a continuation is what starts its drag, so no drag ever comes before its release.
    for (auto& released : b.pointerReleases)
        released();
    ASSERT_EQ (b.drags.size(), 2u);
    for (const auto& [files, source] : b.drags)
    {
        // Each drag carries only the exported file and names the editor as its source.
        EXPECT_EQ (files, juce::StringArray (b.exportFile().getFullPathName()));
        EXPECT_EQ (source, b.editor.get());
    }

    // The editor closes while the pointer is being released, or before the posted call runs: no drag.
    b.call ("exportAndDragMidi");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (b.pointerReleases.size(), 3u);
    // The third call's release is queued; the fourth call's posted call runs only after the editor
    // is gone, so it queues no release.
    b.call ("exportAndDragMidi");
    b.editor.reset();
    // The third continuation runs after the editor is gone and must not start a drag.
    b.pointerReleases[2]();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (b.pointerReleases.size(), 3u);
    EXPECT_EQ (b.drags.size(), 2u);
}

TEST (NativeFunctions, NoExportNoDragAndNoDialog)
{
    Bridge b;
    b.temporary.deleteRecursively();
    // A plain file where tmp should be makes exporting fail for both functions.
    b.temporary.replaceWithText ("a file where the temporary folder should be");

    EXPECT_EQ (oneLine (b.call ("exportAndDragMidi")), failure ("Failed to create MIDI file"));
    EXPECT_EQ (oneLine (b.call ("exportMIDI")), failure ("Failed to create MIDI file"));

    // The loop runs to show that the failed drag posted nothing for later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (b.pointerReleases.empty());
    EXPECT_TRUE (b.launches.empty());
    // No chooser is created when the export fails first.
    EXPECT_EQ (b.dialog, nullptr);
}

TEST (NativeFunctions, ExportMidiAnswersWhenTheDialogClosesAndOneDialogAtATime)
{
    Bridge b;
    // Nothing is answered yet; the answer waits for the dialog to close.
    const auto first = b.start ("exportMIDI");
    EXPECT_EQ (first->count, 0);
    ASSERT_EQ (b.launches.size(), 1u);
    // The chooser lives in the Context's unique_ptr, and that same chooser is handed to the
    // launcher.
    ASSERT_NE (b.dialog, nullptr);
    EXPECT_EQ (b.launches[0].dialog, b.dialog.get());
    EXPECT_EQ (b.launches[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting);

    // Asked again while the dialog is open: answered at once, nothing launched.
    EXPECT_EQ (oneLine (b.call ("exportMIDI")), failure ("Save dialog already open"));
    EXPECT_EQ (b.launches.size(), 1u);

    const auto chosen = b.music.getChildFile ("groove");
    // "groove" has no extension, so the file is saved as groove.mid with the export's bytes, and
    // the answer reports that path.
    b.launches[0].onClosed (chosen);
    ASSERT_EQ (first->count, 1);
    const auto saved = b.music.getChildFile ("groove.mid");
    EXPECT_EQ (oneLine (first->last), "{\"success\": true, \"filePath\": " + juce::JSON::toString (saved.getFullPathName()) + "}");
    EXPECT_EQ (bytesOf (saved), bytesOf (b.exportFile()));
    EXPECT_TRUE (isMidiFile (saved));

    // Closed: the next call opens a dialog again; a cancel is answered once.
    const auto second = b.start ("exportMIDI");
    ASSERT_EQ (b.launches.size(), 2u);
    EXPECT_EQ (b.launches[1].dialog, b.dialog.get());
    b.launches[1].onClosed (juce::File());
    // A second close of the same dialog is ignored: the cancel above stays the only answer.
    b.launches[1].onClosed (chosen);
    EXPECT_EQ (second->count, 1);
    EXPECT_EQ (oneLine (second->last), failure ("User cancelled"));
}

// The MIDI save dialog offers a file name, never a folder's: a free
// "orvo-pattern.mid" in the folder the last MIDI file went to while it is
// there, else in the music folder, else at home.
TEST (NativeFunctions, TheSaveDialogOffersAFreeNameWhereTheLastFileWent)
{
    struct Case
    {
        const char* what;
        std::function<void (Bridge&)> arrange;
        // Relative to the test folder, which also serves as home.
        const char* offered; // below the test's folder
    };
    const std::vector<Case> cases {
        { "first time", [] (Bridge&) {}, "Music/orvo-pattern.mid" },
        { "names taken", [] (Bridge& b) {
             b.music.getChildFile ("orvo-pattern.mid").replaceWithText ("x");
             b.music.getChildFile ("orvo-pattern 2.mid").replaceWithText ("x");
         },
          "Music/orvo-pattern 3.mid" },
        { "no music folder", [] (Bridge& b) { b.music.deleteRecursively(); }, "orvo-pattern.mid" },
        { "music is a file", [] (Bridge& b) {
             b.music.deleteRecursively();
             b.music.replaceWithText ("x");
         },
          "orvo-pattern.mid" },
        { "saved before", [] (Bridge& b) {
             b.folder.file ("beats").createDirectory();
             // Stored through a separate store over the same settings folder, so midiDialogStart
             // only sees it if it reads the value back from the settings file.
             SettingsStore (b.folder.file ("appdata")).store (NativeFunctions::lastMidiFolderSetting, b.folder.file ("beats").getFullPathName());
         },
          "beats/orvo-pattern.mid" },
        { "saved before, folder gone", [] (Bridge& b) {
             SettingsStore (b.folder.file ("appdata")).store (NativeFunctions::lastMidiFolderSetting, b.folder.file ("gone").getFullPathName());
         },
          "Music/orvo-pattern.mid" },
        { "a stored folder that is no path", [] (Bridge& b) {
             // Neither a relative path nor a number counts as a folder, so both fall back to the
             // music folder.
             SettingsStore (b.folder.file ("appdata")).store (NativeFunctions::lastMidiFolderSetting, "Music");
         },
          "Music/orvo-pattern.mid" },
        { "a stored number", [] (Bridge& b) { SettingsStore (b.folder.file ("appdata")).store (NativeFunctions::lastMidiFolderSetting, 7); }, "Music/orvo-pattern.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bridge b;
        c.arrange (b);
        // A fresh Context over each case's own Bridge, with only the members midiDialogStart reads
        // filled in.
        NativeFunctions::Context context (*b.processor, *b.editor, b.dialog);
        context.settings = SettingsStore (b.folder.file ("appdata"));
        context.musicFolder = b.music;
        context.homeFolder = b.home;
        EXPECT_EQ (NativeFunctions::midiDialogStart (context), b.folder.file (c.offered));
    }
}

TEST (NativeFunctions, TheNextSaveDialogOpensWhereTheLastFileWent)
{
    Bridge b;
    // Rebuilt on every call so that each offer is read from the settings as they stand at that
    // moment.
    const auto offered = [&b] {
        NativeFunctions::Context context (*b.processor, *b.editor, b.dialog);
        context.settings = SettingsStore (b.folder.file ("appdata"));
        context.musicFolder = b.music;
        context.homeFolder = b.home;
        return NativeFunctions::midiDialogStart (context);
    };
    const auto beats = b.folder.file ("beats");
    ASSERT_TRUE (beats.createDirectory());

    // Saved into another folder: the next dialog opens there.
    b.start ("exportMIDI");
    // Saving into beats records that folder as the last one a MIDI file went to.
    b.launches.back().onClosed (beats.getChildFile ("groove"));
    EXPECT_TRUE (beats.getChildFile ("groove.mid").existsAsFile());
    EXPECT_EQ (offered(), beats.getChildFile ("orvo-pattern.mid"));

    // A cancel and a failed save leave it there.
    b.start ("exportMIDI");
    b.launches.back().onClosed (juce::File());
    b.start ("exportMIDI");
    b.folder.file ("a-file").replaceWithText ("not a folder");
    // a-file is a plain file, so this save fails and the recorded folder is not replaced.
    b.launches.back().onClosed (b.folder.file ("a-file/groove.mid"));
    EXPECT_EQ (offered(), beats.getChildFile ("orvo-pattern.mid"));
}

// What the save dialog's callback makes of the chosen file.
TEST (NativeFunctions, TheChosenFileGetsTheExtensionAndTheExportedBytes)
{
    TempFolder folder;
    // Given text rather than MIDI so that the copied content is easy to recognise.
    const auto exportFile = folder.file ("orvo_drums_export.mid");
    exportFile.replaceWithText ("exported");
    const auto theirs = folder.file ("theirs.mid");

    struct Case
    {
        const char* chosen;
        const char* saved; // nullptr: the answer is a failure
        const char* message = nullptr;
    };

    // Any other extension is replaced by .mid, and .mid in any letter case is kept as it is. When
    // the name the dialog confirmed gains an extension that is already taken, the next free
    // numbered name is used: theirs.mid and theirs (2).mid exist, so "theirs" becomes theirs
    // (3).mid.
    const std::vector<Case> cases {
        { "groove", "groove.mid" },
        { "groove.txt", "groove.mid" },
        { "my.groove.wav", "my.groove.mid" },
        { "groove.", "groove.mid" },
        { "Groove.MID", "Groove.MID" },
        { "old.mid", "old.mid" }, // the dialog asked before overwriting
        { "theirs", "theirs (3).mid" }, // it did not ask about theirs.mid
        { "orvo_drums_export.mid", "orvo_drums_export.mid" }, // the export file itself: nothing to copy
        { "ORVO_DRUMS_EXPORT.MID", "ORVO_DRUMS_EXPORT.MID" }, // another file on Linux
        { "a-file/groove.mid", nullptr, "Failed to save file" },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the export file plus the same fixture files.
        for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
            if (file != exportFile)
                file.deleteFile();
        theirs.replaceWithText ("someone's file");
        folder.file ("theirs (2).mid").replaceWithText ("someone's other file");
        folder.file ("old.mid").replaceWithText ("old");
        folder.file ("a-file").replaceWithText ("not a folder");

        const auto answer = NativeFunctions::saveChosenFile (exportFile, folder.file (c.chosen));
        if (c.saved == nullptr)
        {
            EXPECT_EQ (oneLine (answer), failure (c.message)) << c.chosen;
            continue;
        }

        const auto saved = folder.file (c.saved);
        EXPECT_EQ (oneLine (answer), "{\"success\": true, \"filePath\": " + juce::JSON::toString (saved.getFullPathName()) + "}") << c.chosen;
        EXPECT_EQ (saved.loadFileAsString(), "exported") << c.chosen;
        EXPECT_EQ (theirs.loadFileAsString(), "someone's file") << c.chosen;
        EXPECT_EQ (folder.file ("theirs (2).mid").loadFileAsString(), "someone's other file") << c.chosen;
    }

    // An empty File means the dialog was cancelled.
    EXPECT_EQ (oneLine (NativeFunctions::saveChosenFile (exportFile, juce::File())), failure ("User cancelled"));

    // Nothing to copy from.
    exportFile.deleteFile();
    // With no export file, the copy fails and no empty file is created in its place.
    EXPECT_EQ (oneLine (NativeFunctions::saveChosenFile (exportFile, folder.file ("late.mid"))), failure ("Failed to save file"));
    EXPECT_FALSE (folder.file ("late.mid").exists());

    // No temporary file is left behind by any of it.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

namespace
{
    // The eleven voice suffixes of the per-voice parameter IDs, in the order randomisation visits
    // them.
    const juce::StringArray voiceCodes { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" };

    // Randomisation's rules written out on their own, from a copy of the
    // generator: the visiting order, the locks that skip a draw, the two draws
    // and the bounds. Answers the plain value each drawn target should get.
    std::vector<std::pair<juce::String, double>> expectedDraws (Bridge& b, juce::Random random)
    {
        std::vector<std::pair<juce::String, double>> expected;
        // One 32-bit draw read as unsigned and widened to 64 bits, so the products below cannot
        // overflow; a nextInt of -1 becomes 4294967295.
        auto bits = [&] { return static_cast<juce::int64> (static_cast<juce::uint32> (random.nextInt())); };
        // A lock counts as on from 0.5 upwards.
        auto isOn = [&] (const juce::String& id) { return get (*b.processor, id) >= 0.5f; };
        auto value = [&] (const juce::String& id) { return get (*b.processor, id); };

        auto floatRule = [&] (const juce::String& target, const juce::String& lock) {
            if (isOn (lock))
                return;
            // Turns the draw into a fraction in [0, 1): the division can round up to 1.0f for the
            // largest draws, so it is capped just below 1.
            const auto r = std::min (static_cast<float> (bits()) / 4294967296.0f, 0.99999988f);
            const auto lo = value (target + "min"), hi = value (target + "max");
            // Also correct when the bounds are reversed: with a min of 1.5 and a max of 0.5,
            // results fall in (0.5, 1.5].
            expected.push_back ({ target, lo + (hi - lo) * r });
        };
        auto integerRule = [&] (const juce::String& target, const juce::String& min, const juce::String& max, const juce::String& lock) {
            if (isOn (lock))
                return;
            const juce::int64 lo = juce::roundToInt (value (min)), hi = juce::roundToInt (value (max));
            // n = hi - lo + 1 and (bits * n) >> 32 spreads the draw over n steps. For min 60 and
            // max 50, n is -9; the arithmetic shift gives -9 to -1, so the result is 51 to 59, and
            // 60 appears only when the draw is 0. Equal bounds give n = 1 and a result of exactly
            // lo, and lo = hi + 1 gives n = 0 and again exactly lo.
            expected.push_back ({ target, static_cast<double> (lo + ((bits() * (hi - lo + 1)) >> 32)) });
        };

        floatRule ("temperature", "lockTemperature");
        floatRule ("topp", "lockTopp");
        integerRule ("maxcontext", "maxcontextmin", "maxcontextmax", "lockMaxContext");
        if (! isOn ("lockModel"))
            expected.push_back ({ "model", static_cast<double> ((bits() * 2) >> 32) });
        // Per voice, velocity is drawn before density.
        for (const auto& v : voiceCodes)
        {
            integerRule ("velocity" + v, "velocitymin" + v, "velocitymax" + v, "lockVelocity" + v);
            integerRule ("density" + v, "densitymin" + v, "densitymax" + v, "lockDensity" + v);
        }
        return expected;
    }

    // Keyed by parameter ID, holding normalised values so that untouched parameters can be
    // compared exactly.
    std::map<juce::String, float> normalisedValues (KadenzoAudioProcessor& p)
    {
        std::map<juce::String, float> values;
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // Randomizes through the page and checks every parameter against the rules.
    void randomizeAndCheck (Bridge& b, const std::string& what)
    {
        const auto before = normalisedValues (*b.processor);
        // The generator is passed by value, so the expected draws use a copy of the system
        // generator's state before the call consumes the same sequence.
        const auto expected = expectedDraws (b, juce::Random::getSystemRandom());
        EXPECT_EQ (oneLine (b.call ("randomizeUnlockedParameters", { "ignored" })), success) << what;

        auto after = normalisedValues (*b.processor);
        for (const auto& [id, plain] : expected)
        {
            // Floats land on the parameter's 0.01 grid.
            const auto tolerance = b.param (id).getNormalisableRange().interval / 2 + 1.0e-4;
            EXPECT_NEAR (get (*b.processor, id), plain, tolerance) << what << ": " << id;
            // Whatever remains in after was never a target, or was locked, and must keep its value
            // exactly.
            after.erase (id);
        }

        for (const auto& [id, value] : after)
            EXPECT_EQ (value, before.at (id)) << what << ": " << id << " is no target, or was locked";
    }
}

TEST (NativeFunctions, RandomizeDrawsEveryUnlockedTargetInOrder)
{
    Bridge b;
    randomizeAndCheck (b, "nothing locked");

    set (*b.processor, "lockTemperature", 1.0f);
    randomizeAndCheck (b, "temperature locked: topp takes its draw");

    set (*b.processor, "lockTemperature", 0.0f);
    // Locking the model and a few voice targets removes their draws and shifts every later draw
    // forward.
    for (const auto& id : { "lockModel", "lockVelocitySD", "lockDensityBD", "lockDensityCY" })
        set (*b.processor, id, 1.0f);
    randomizeAndCheck (b, "a few locks");
}

TEST (NativeFunctions, RandomizeWithEveryLockOnChangesNothingAndDrawsNothing)
{
    Bridge b;
    for (const auto& id : { "lockTemperature", "lockTopp", "lockMaxContext", "lockModel" })
        set (*b.processor, id, 1.0f);
    for (const auto& v : voiceCodes)
    {
        set (*b.processor, "lockVelocity" + v, 1.0f);
        set (*b.processor, "lockDensity" + v, 1.0f);
    }

    const auto before = normalisedValues (*b.processor);
    // A copy of the generator's state: if randomising took even one draw, the next values would
    // differ.
    auto untouched = juce::Random::getSystemRandom();
    EXPECT_EQ (oneLine (b.call ("randomizeUnlockedParameters")), success);
    EXPECT_EQ (normalisedValues (*b.processor), before);
    EXPECT_EQ (juce::Random::getSystemRandom().nextInt(), untouched.nextInt());
}

TEST (NativeFunctions, RandomizeWithinBoundsInEitherOrder)
{
    Bridge b;
    juce::Random::getSystemRandom() = juce::Random (20240613); // the same values in every run

    set (*b.processor, "velocityminBD", 90.0f); // equal bounds
    set (*b.processor, "velocitymaxBD", 90.0f);
    set (*b.processor, "densityminSD", 60.0f); // min above max: from max + 1 up to min
    set (*b.processor, "densitymaxSD", 50.0f);
    set (*b.processor, "velocityminCH", 50.0f); // min = max + 1: exactly min
    set (*b.processor, "velocitymaxCH", 49.0f);
    set (*b.processor, "maxcontextmin", 16.0f); // the whole range, reversed
    set (*b.processor, "maxcontextmax", 1.0f);
    set (*b.processor, "temperaturemin", 1.5f); // a float range, reversed
    set (*b.processor, "temperaturemax", 0.5f);

    // Collects the distinct results across runs to check that both ends of each range are reached.
    std::set<int> densities, contexts;
    for (int i = 0; i < 300; ++i)
    {
        randomizeAndCheck (b, "run " + std::to_string (i));
        EXPECT_EQ (get (*b.processor, "velocityBD"), 90.0f);
        EXPECT_EQ (get (*b.processor, "velocityCH"), 50.0f);
        densities.insert (juce::roundToInt (get (*b.processor, "densitySD")));
        contexts.insert (juce::roundToInt (get (*b.processor, "maxcontext")));
        const auto temperature = get (*b.processor, "temperature");
        EXPECT_TRUE (temperature > 0.4999f && temperature < 1.5001f) << temperature;
        // Stops at the first failure instead of repeating it for all 300 runs.
        if (::testing::Test::HasFailure())
            break;
    }

    // Min itself only comes from a draw of exactly 0, one in 2^32.
    EXPECT_EQ (densities, (std::set<int> { 51, 52, 53, 54, 55, 56, 57, 58, 59 }));
    // With the range reversed from 16 to 1, results run from 2 to 15; 16 needs a draw of exactly
    // 0.
    EXPECT_EQ (*contexts.begin(), 2);
    EXPECT_EQ (*contexts.rbegin(), 15);
}

TEST (NativeFunctions, RandomizeNeverPicksTheFillerOfASingleModel)
{
    Bridge b (1);
    // With one model, the choice list is padded with a "-" filler, and randomising must never land
    // on it.
    ASSERT_EQ (b.processor->getParameterTable().model.choices, juce::StringArray ({ "Iron Kite", "-" }));
    for (int i = 0; i < 50; ++i)
    {
        b.call ("randomizeUnlockedParameters");
        ASSERT_EQ (get (*b.processor, "model"), 0.0f);
    }
}

TEST (NativeFunctions, ResetReturnsEveryParameterToItsDefaultAndTheListenersReact)
{
    Bridge b;

    // Every parameter away from its default; the voices' own locks stay off,
    // so that a new model replaces every hit.
    for (auto* parameter : b.processor->getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only six-character IDs starting with "lock" are left alone; every other parameter,
        // lockModel and the lockVelocity and lockDensity families included, is moved.
        if (ranged.getParameterID().startsWith ("lock") && ! ranged.getParameterID().startsWith ("lockVelocity")
            && ! ranged.getParameterID().startsWith ("lockDensity") && ranged.getParameterID().length() == 6)
            continue;
        // A default below 0.5 goes to 1 and any other default goes to 0, so every moved parameter
        // ends up away from its default.
        ranged.setValueNotifyingHost (ranged.getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    }
    // The model parameter has moved to choice 1, which loads the second model.
    ASSERT_EQ (get (*b.processor, "model"), 1.0f);
    const auto modelOnePattern = b.processor->hooks().getPattern();
    // Confirms the second model's pattern before the reset, so that the checks after it show a
    // change.
    ASSERT_EQ (modelOnePattern.step (0, 0).hits & Tokens::hitMask & ~((1 << CB) | (1 << CY)), 0);

    EXPECT_EQ (oneLine (b.call ("resetParameters", { "ignored" })), success);

    int checked = 0;
    for (auto* parameter : b.processor->getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // After the reset, every parameter's normalised value equals its default.
        EXPECT_EQ (ranged.getValue(), ranged.getDefaultValue()) << ranged.getParameterID();
        ++checked;
    }
    EXPECT_EQ (checked, 181);
    EXPECT_EQ (get (*b.processor, "model"), 0.0f);
    EXPECT_EQ (get (*b.processor, "pitchSD"), 38.0f);

    // The model listener loaded model 0 again: only its voices sound.
    const auto pattern = b.processor->hooks().getPattern();
    int kicks = 0;
    // Covers 8 voices by 32 steps: no CB or CY hit and at least one BD hit.
    for (int v = 0; v < 8; ++v)
        for (int s = 0; s < 32; ++s)
        {
            EXPECT_EQ (pattern.step (v, s).hits & ((1 << CB) | (1 << CY)), 0);
            kicks += (pattern.step (v, s).hits >> BD) & 1;
        }
    EXPECT_GT (kicks, 0);
}

TEST (NativeFunctions, RandomizeAndResetAreOneGestureOfEachParameterTheyChange)
{
    Bridge b;
    // Three parameters are moved away from their defaults so that the reset has at least three to
    // change.
    set (*b.processor, "velocityBD", 50.0f);
    set (*b.processor, "model", 1.0f);
    set (*b.processor, "lockDensitySD", 1.0f);

    for (const auto* name : { "resetParameters", "randomizeUnlockedParameters", "randomizeUnlockedParameters" })
    {
        SCOPED_TRACE (name);
        const auto before = normalisedValues (*b.processor);
        // Records the notifications the host receives for each parameter during this one call.
        HostEar ear (*b.processor);
        EXPECT_EQ (oneLine (b.call (name)), success);
        const auto after = normalisedValues (*b.processor);

        int changed = 0;
        for (const auto& [id, value] : after)
        {
            // A parameter that keeps its value is not sent at all.
            const auto expected = value != before.at (id) ? juce::StringArray { "begin", "value", "end" } : juce::StringArray {};
            EXPECT_EQ (ear.of (id), expected) << id;
            changed += value != before.at (id) ? 1 : 0;
        }
        EXPECT_GE (changed, 3);
    }
}

namespace
{
    // A listener that fails as a host's or another listener's code might.
    struct Throwing : juce::AudioProcessorParameter::Listener
    {
        // Throws from inside the value notification, in the middle of a randomise or reset.
        void parameterValueChanged (int, float) override { throw std::runtime_error ("listener failed"); }
        // Does nothing, so gesture notifications still pass through.
        void parameterGestureChanged (int, bool) override {}
    };
}

TEST (NativeFunctions, AFailureStopsRandomizeAndResetWhereItHappens)
{
    Bridge b;
    Throwing throwing;

    // Visited in order: temperature is drawn, topp fails, maxcontext is not reached.
    const auto maxcontext = get (*b.processor, "maxcontext");
    const auto temperature = get (*b.processor, "temperature");
    // A narrow range for temperature, the first target in the visiting order.
    set (*b.processor, "temperaturemin", 0.5f);
    set (*b.processor, "temperaturemax", 0.6f);
    b.param ("topp").addListener (&throwing);
    // The exception becomes a failure answer rather than escaping the call.
    EXPECT_EQ (oneLine (b.call ("randomizeUnlockedParameters")), failure ("Failed to randomize parameters"));
    // Removed before Throwing goes out of scope, which happens before the Bridge's parameters are
    // destroyed.
    b.param ("topp").removeListener (&throwing);
    EXPECT_NE (get (*b.processor, "temperature"), temperature);
    EXPECT_EQ (get (*b.processor, "maxcontext"), maxcontext);

    // Host order: patternlength comes before velocityBD, which comes before swing.
    set (*b.processor, "patternlength", 5.0f);
    set (*b.processor, "velocityBD", 50.0f);
    set (*b.processor, "swing", 60.0f);
    b.param ("velocityBD").addListener (&throwing);
    HostEar ear (*b.processor);
    EXPECT_EQ (oneLine (b.call ("resetParameters")), failure ("Failed to reset parameters"));
    b.param ("velocityBD").removeListener (&throwing);
    // patternlength, visited before the failure, is back at its default of 16, while swing, after
    // it, keeps 60.
    EXPECT_EQ (get (*b.processor, "patternlength"), 16.0f);
    EXPECT_EQ (get (*b.processor, "swing"), 60.0f);
    // The failing parameter's gesture is ended all the same (the listener threw before the host heard the value).
    EXPECT_EQ (ear.of ("velocityBD"), (juce::StringArray { "begin", "end" }));
}
