#include "NativeFunctions.h"
#include "AtomicFile.h"
#include "ParameterRandomizer.h"
#include "PluginProcessor.h"
#include "SaveLocation.h"

namespace
{
    constexpr const char* failedToCreateMidi = "Failed to create MIDI file";
    constexpr const char* dialogAlreadyOpen = "Save dialog already open";
    constexpr const char* userCancelled = "User cancelled";
    constexpr const char* failedToSave = "Failed to save file";
    constexpr const char* failedToRandomize = "Failed to randomize parameters";
    constexpr const char* failedToReset = "Failed to reset parameters";
    constexpr const char* urlRequired = "URL parameter is required";
    constexpr const char* urlEmpty = "URL cannot be empty";
    constexpr const char* failedToOpenUrl = "Failed to open URL in default browser";
    constexpr const char* nameAndValueRequired = "Both name and value parameters are required";
    constexpr const char* nameEmpty = "Setting name cannot be empty";
    constexpr const char* failedToWriteSettings = "Failed to write settings file";
    constexpr const char* nameRequired = "Setting name parameter is required";
    constexpr const char* settingNotFound = "Setting not found";

    constexpr const char* saveDialogTitle = "Save MIDI File";
    constexpr const char* midiExtension = "mid";

    // Result objects: success first, then the error or the payload.
    juce::var result (bool success, const char* key = nullptr, const juce::var& value = {})
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("success", success);
        if (key != nullptr)
            object->setProperty (key, value);
        return object.release();
    }

    juce::var succeeded() { return result (true); }
    juce::var succeeded (const char* key, const juce::var& value) { return result (true, key, value); }
    juce::var failed (const char* message) { return result (false, "error", juce::String (message)); }

    // Each call answers once: a later answer, or an exception after the
    // answer, is dropped. An exception before it answers with onException.
    NativeFunctions::Function answeringOnce (NativeFunctions::Function body, juce::var onException)
    {
        return [body = std::move (body), onException] (const juce::Array<juce::var>& arguments, NativeFunctions::Completion completion) {
            auto answered = std::make_shared<bool> (false);
            const NativeFunctions::Completion once = [completion = std::move (completion), answered] (juce::var answer) {
                if (! std::exchange (*answered, true) && completion)
                    completion (std::move (answer));
            };

            try
            {
                body (arguments, once);
            }
            catch (const std::exception&)
            {
                once (onException.clone());
            }
        };
    }
}

struct NativeFunctions::Shared
{
    explicit Shared (Context c) : context (std::move (c)) {}

    Context context;
    bool saveDialogOpen = false;
};

std::vector<NativeFunctions::Named> NativeFunctions::create (Context context)
{
    auto shared = std::make_shared<Shared> (std::move (context));

    // Each function keeps the shared context alive; the dialog's callback needs only its own captures.
    auto bind = [shared] (void (*function) (Shared&, const juce::Array<juce::var>&, const Completion&)) {
        return [shared, function] (const juce::Array<juce::var>& arguments, Completion completion) {
            function (*shared, arguments, completion);
        };
    };

    return {
        { "initModels", answeringOnce (bind (initModels), juce::Array<juce::var>()) },
        { "exportAndDragMidi", answeringOnce (bind (exportAndDragMidi), failed (failedToCreateMidi)) },
        { "exportMIDI", answeringOnce ([shared] (const juce::Array<juce::var>& arguments, Completion completion) { exportMidi (shared, arguments, completion); },
                                       failed (failedToCreateMidi)) },
        { "randomizeUnlockedParameters", answeringOnce (bind (randomizeUnlockedParameters), failed (failedToRandomize)) },
        { "getProductInfo", answeringOnce (bind (getProductInfo), juce::var()) },
        { "resetParameters", answeringOnce (bind (resetParameters), failed (failedToReset)) },
        { "openURL", answeringOnce (bind (openUrl), failed (failedToOpenUrl)) },
        { "saveSetting", answeringOnce (bind (saveSetting), failed (failedToWriteSettings)) },
        { "loadSetting", answeringOnce (bind (loadSetting), failed (settingNotFound)) },
        // Keys reach the host through the browser component; the page only needs an answer.
        { "forwardKeyEvent", [] (const juce::Array<juce::var>&, Completion completion) {
             if (completion)
                 completion (true);
         } },
        { "getModelDetails", answeringOnce (bind (getModelDetails), juce::Array<juce::var>()) },
        { "getModelStatus", answeringOnce (bind (getModelStatus), juce::var()) },
    };
}

//==============================================================================
void NativeFunctions::initModels (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    // The files this processor's "model" choices were made from, so index i is choice i.
    juce::Array<juce::var> names;
    for (const auto& file : shared.context.processor.getModelFiles())
        names.add (KadenzoAudioProcessor::getModelDisplayName (file));
    complete (names);
}

void NativeFunctions::getModelDetails (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    // In the order of initModels' names, which are the "model" choices.
    juce::Array<juce::var> models;
    for (const auto& entry : shared.context.processor.getModelCatalogue())
    {
        auto model = std::make_unique<juce::DynamicObject>();
        model->setProperty ("name", entry.name);
        model->setProperty ("style", entry.style);
        model->setProperty ("own", entry.usersOwn);
        models.add (model.release());
    }
    complete (models);
}

void NativeFunctions::getModelStatus (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    // A result object, success first, then the status's own fields.
    auto answer = std::make_unique<juce::DynamicObject>();
    answer->setProperty ("success", true);
    const auto status = shared.context.processor.getModelStatus().toVar();
    for (const auto& property : status.getDynamicObject()->getProperties())
        answer->setProperty (property.name, property.value);
    complete (answer.release());
}

std::optional<juce::File> NativeFunctions::exportFresh (Shared& shared)
{
    auto& context = shared.context;
    const auto exportFile = context.exportFile ? context.exportFile() : context.processor.getExportFile();

    // A failed export may leave an older file behind: that is not this pattern.
    if (exportFile == juce::File() || ! context.processor.exportMidiFileTo (exportFile) || ! exportFile.existsAsFile())
        return std::nullopt;

    return exportFile;
}

void NativeFunctions::exportAndDragMidi (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    const auto exportFile = exportFresh (shared);
    if (! exportFile.has_value())
    {
        complete (failed (failedToCreateMidi));
        return;
    }

    // The drag starts after the answer, from the message loop, once the page's
    // window has let go of the pointer; the editor may be gone by then.
    juce::MessageManager::callAsync ([source = juce::Component::SafePointer<juce::Component> (&shared.context.dragSource),
                                      releasePointer = shared.context.releasePointer,
                                      startDrag = shared.context.startDrag,
                                      files = juce::StringArray (exportFile->getFullPathName())] {
        if (source == nullptr)
            return;

        releasePointer ([source, startDrag, files] {
            if (auto* component = source.getComponent())
                startDrag (files, *component);
        });
    });

    complete (succeeded ("filePath", exportFile->getFullPathName()));
}

void NativeFunctions::exportMidi (const std::shared_ptr<Shared>& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    // One dialog at a time: the pending call keeps its answer for when it closes.
    if (shared->saveDialogOpen)
    {
        complete (failed (dialogAlreadyOpen));
        return;
    }

    const auto exportFile = exportFresh (*shared);
    if (! exportFile.has_value())
    {
        complete (failed (failedToCreateMidi));
        return;
    }

    // A dialog that opens on a name, where the last file went (the music
    // folder at first): given only a folder that is missing, the dialog would
    // offer the folder's own name as the file's.
    auto& context = shared->context;
    context.saveDialog = std::make_unique<juce::FileChooser> (saveDialogTitle, midiDialogStart (context), "*.mid", true, false, nullptr);

    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;

    shared->saveDialogOpen = true;
    context.launchSaveDialog (*context.saveDialog, flags, [weakShared = std::weak_ptr<Shared> (shared), exportFile = *exportFile, complete] (const juce::File& chosen) {
        const auto answer = saveChosenFile (exportFile, chosen);
        if (auto s = weakShared.lock())
        {
            s->saveDialogOpen = false;
            if (answer["success"])
                s->context.settings.store (lastMidiFolderSetting, juce::File (answer["filePath"].toString()).getParentDirectory().getFullPathName());
        }
        complete (answer);
    });
}

juce::File NativeFunctions::midiDialogStart (const Context& context)
{
    juce::var last;
    context.settings.load (lastMidiFolderSetting, last);
    return SaveLocation::freeName (SaveLocation::folder (last.toString(), { context.musicFolder, context.homeFolder }), midiFileName);
}

juce::var NativeFunctions::saveChosenFile (const juce::File& exportFile, juce::File chosen)
{
    if (chosen == juce::File())
        return failed (userCancelled);

    if (! chosen.getFileName().endsWithIgnoreCase (juce::String (".") + midiExtension))
    {
        chosen = chosen.withFileExtension (midiExtension);

        // The dialog asked before overwriting the name that was typed, not this
        // one: someone's file of this name stays, the copy goes beside it.
        const auto typed = chosen;
        for (int n = 2; chosen.exists() && chosen != exportFile; ++n)
            chosen = typed.getSiblingFile (typed.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + typed.getFileExtension());
    }

    // File's own comparison follows the file system's letter case: on Linux
    // another case of the export file's name is another file, to be written.
    if (chosen != exportFile)
    {
        juce::MemoryBlock bytes;
        if (! exportFile.existsAsFile() || ! exportFile.loadFileAsData (bytes))
            return failed (failedToSave);

        // Written beside the destination and moved over it: a failed copy
        // leaves the file that was there.
        if (! AtomicFile::write (bytes, chosen))
            return failed (failedToSave);
    }

    return succeeded ("filePath", chosen.getFullPathName());
}

void NativeFunctions::randomizeUnlockedParameters (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    auto& processor = shared.context.processor;
    ParameterRandomizer::randomize (processor.getParameterTable(), processor.getModelFiles().size(), juce::Random::getSystemRandom());
    complete (succeeded());
}

void NativeFunctions::getProductInfo (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    auto info = std::make_unique<juce::DynamicObject>();
    info->setProperty ("productName", shared.context.processor.getName());
    info->setProperty ("productVersion", productVersion);
    complete (info.release());
}

void NativeFunctions::resetParameters (Shared& shared, const juce::Array<juce::var>&, const Completion& complete)
{
    ParameterRandomizer::reset (shared.context.processor.getParameterTable());
    complete (succeeded());
}

void NativeFunctions::openUrl (Shared& shared, const juce::Array<juce::var>& arguments, const Completion& complete)
{
    if (arguments.isEmpty())
    {
        complete (failed (urlRequired));
        return;
    }

    const auto address = arguments[0].toString();
    if (address.isEmpty())
    {
        complete (failed (urlEmpty));
        return;
    }

    // The launcher hands the address to a shell: only web and mail addresses,
    // checked again as the launcher will write them.
    const juce::URL url (address);
    if (! isOpenableAddress (address) || ! isOpenableAddress (url.toString (true)) || ! shared.context.openUrl (url))
    {
        complete (failed (failedToOpenUrl));
        return;
    }

    complete (succeeded());
}

bool NativeFunctions::isOpenableAddress (const juce::String& address)
{
    const auto colon = address.indexOfChar (':');
    if (colon <= 0)
        return false;

    const auto scheme = address.substring (0, colon).toLowerCase();
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        return false;

    // Inside the launcher's double quotes a shell still reads these; a proper
    // address has them percent-encoded. Spaces and controls have no place either.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= ' ' || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '\\')
            return false;
    }

    return true;
}

void NativeFunctions::saveSetting (Shared& shared, const juce::Array<juce::var>& arguments, const Completion& complete)
{
    if (arguments.size() < 2)
    {
        complete (failed (nameAndValueRequired));
        return;
    }

    const auto name = arguments[0].toString();
    if (name.isEmpty())
    {
        complete (failed (nameEmpty));
        return;
    }

    complete (shared.context.settings.store (name, arguments[1]) ? succeeded() : failed (failedToWriteSettings));
}

void NativeFunctions::loadSetting (Shared& shared, const juce::Array<juce::var>& arguments, const Completion& complete)
{
    if (arguments.isEmpty())
    {
        complete (failed (nameRequired));
        return;
    }

    const auto name = arguments[0].toString();
    if (name.isEmpty())
    {
        complete (failed (nameEmpty));
        return;
    }

    juce::var value;
    complete (shared.context.settings.load (name, value) ? succeeded ("value", value) : failed (settingNotFound));
}

//==============================================================================
void NativeFunctions::launchAsync (juce::FileChooser& dialog, int flags, std::function<void (const juce::File&)> onClosed)
{
    dialog.launchAsync (flags, [onClosed = std::move (onClosed)] (const juce::FileChooser& closed) {
        onClosed (closed.getResult());
    });
}

bool NativeFunctions::startExternalDrag (const juce::StringArray& files, juce::Component& source)
{
    if (! juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown())
        return false;

    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, [] {});
}
