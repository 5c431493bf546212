#pragma once

#include "SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KadenzoAudioProcessor;

// The functions the page calls by name: the model list, the pattern as a MIDI
// file (dragged or saved through a dialog), randomize and reset, settings,
// links, the product version, and the models' styles and what became of the
// model last chosen. Each takes the page's arguments and answers
// through its completion exactly once; every answer is what the page's
// promise resolves to.
class NativeFunctions
{
public:
    using Completion = std::function<void (juce::var)>;
    // The web view's native function type.
    using Function = std::function<void (const juce::Array<juce::var>& arguments, Completion completion)>;
    using Named = std::pair<juce::Identifier, Function>;

    // The project's version, from the build.
    static constexpr const char* productVersion = ORVO_VERSION;

    // The name the MIDI save dialog offers, and the setting that keeps the
    // folder a MIDI file was last saved in.
    static constexpr const char* midiFileName = "orvo-pattern.mid";
    static constexpr const char* lastMidiFolderSetting = "lastMidiFolder";

    // A save dialog's launch: runs the dialog with these flags and calls
    // onClosed with the chosen file, or an empty File when it was cancelled.
    using SaveDialogLauncher = std::function<void (juce::FileChooser& dialog, int flags, std::function<void (const juce::File&)> onClosed)>;
    // Starts an external drag of files from source; false when none started.
    using DragStarter = std::function<bool (const juce::StringArray& files, juce::Component& source)>;
    // Has the page's window let go of the pointer, then runs the continuation
    // (on the message thread; never, if the window goes first).
    using PointerRelease = std::function<void (std::function<void()> then)>;
    using UrlLauncher = std::function<bool (const juce::URL& url)>;

    // What the functions work through. An editor fills the first three from
    // its members; tests replace the folders and the launchers with stand-ins.
    struct Context
    {
        template<typename Editor>
        requires std::derived_from<Editor, juce::Component> && std::derived_from<Editor, juce::DragAndDropContainer>
        Context (KadenzoAudioProcessor& processorToUse, Editor& editor, std::unique_ptr<juce::FileChooser>& editorsSaveDialog)
            : processor (processorToUse), dragSource (editor), saveDialog (editorsSaveDialog)
        {
        }

        KadenzoAudioProcessor& processor;
        juce::Component& dragSource; // the editor
        std::unique_ptr<juce::FileChooser>& saveDialog; // the editor's, made by the first exportMIDI
        SettingsStore settings;
        juce::File musicFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        // Where the pattern goes before it is dragged or saved: the
        // processor's export file when empty.
        std::function<juce::File()> exportFile;
        juce::File homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory); // where there is no music folder
        juce::File temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
        UrlLauncher openUrl = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };
        SaveDialogLauncher launchSaveDialog = launchAsync;
        DragStarter startDrag = startExternalDrag;
        // While the button that started the page's drag is down, the page's
        // window holds the pointer and no drag can start: an editor hands in
        // its web view's release here. Without one, the drag is tried at once.
        PointerRelease releasePointer = [] (std::function<void()> then) { then(); };
    };

    // Message thread: the twelve functions, in the order the editor registers them.
    // They share the context, and live as long as the last copy of any of them.
    static std::vector<Named> create (Context context);

    // Message thread: the file the MIDI save dialog offers: a free
    // midiFileName in the folder a MIDI file was last saved in while it is
    // there, else in the music folder, else in the home folder.
    static juce::File midiDialogStart (const Context& context);

    // Message thread: what happens to the export file once the save dialog
    // closes with chosen (empty when cancelled). The answer exportMIDI gives.
    static juce::var saveChosenFile (const juce::File& exportFile, juce::File chosen);

    // Any thread: whether the page may have this address opened by the desktop:
    // an http, https or mailto address with nothing a shell would read.
    static bool isOpenableAddress (const juce::String& address);

    // Message thread: the real launchers. The drag starts only while the
    // left button is down: started after it, it would hold the pointer until
    // the next click and drop wherever that lands.
    static void launchAsync (juce::FileChooser& dialog, int flags, std::function<void (const juce::File&)> onClosed);
    static bool startExternalDrag (const juce::StringArray& files, juce::Component& source);

private:
    struct Shared;

    static void initModels (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void exportAndDragMidi (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void exportMidi (const std::shared_ptr<Shared>&, const juce::Array<juce::var>&, const Completion&);
    static void randomizeUnlockedParameters (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void getProductInfo (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void resetParameters (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void openUrl (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void saveSetting (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void loadSetting (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void getModelDetails (Shared&, const juce::Array<juce::var>&, const Completion&);
    static void getModelStatus (Shared&, const juce::Array<juce::var>&, const Completion&);

    // The export file, freshly written; nothing when it could not be.
    static std::optional<juce::File> exportFresh (Shared&);
};
