/*
 * Saves the processor's state to a file and loads one back, through asynchronous file dialogs that
 * start at the last file used, or else in the documents folder. Each dialog's callback hands the
 * chosen file to save or load, and a non-empty message they return is shown through showProblem.
 * save writes atomically and appends the extension when the name lacks it. load checks the file's
 * existence and size, then uses isState to check that the block's root tag matches the one this
 * processor writes, before passing the block on.
 */
#include "StateFiles.h"

#include "AtomicFile.h"
#include "SaveLocation.h"
#include "StateBlock.h"

StateFiles::StateFiles (juce::AudioProcessor& processorToUse, juce::PropertySet& settingsToUse)
    : processor (processorToUse), settings (settingsToUse)
{
    // Default reporting: an asynchronous warning box, so the dialog's callback returns at once.
    showProblem = [] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
}

juce::File StateFiles::dialogStart (bool forSaving) const
{
    const auto lastPath = settings.getValue (lastFileKey);
    // A relative or empty stored path counts as no last file.
    const auto last = juce::File::isAbsolutePath (lastPath) ? juce::File (lastPath) : juce::File();
    const auto folder = SaveLocation::folder (last == juce::File() ? juce::String() : last.getParentDirectory().getFullPathName(),
                                              { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) });
    if (forSaving)
        return SaveLocation::freeName (folder, defaultName);
    // Loading opens on the last file while it still exists, else on its folder.
    return last.existsAsFile() ? last : folder;
}

void StateFiles::askToSave()
{
    // Kept in a member: the chooser has to outlive launchAsync until its callback runs, and a new
    // one replaces the last.
    chooser = std::make_unique<juce::FileChooser> ("Save the state", dialogStart (true), juce::String ("*") + extension);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [this] (const juce::FileChooser& closed) {
        const auto file = closed.getResult();
        // An empty result means the dialog was cancelled.
        if (file == juce::File())
            return;
        if (const auto problem = save (file); problem.isNotEmpty())
            showProblem ("State not saved", problem);
    });
}

void StateFiles::askToLoad()
{
    // Every file: states saved before they had an extension of their own have none.
    chooser = std::make_unique<juce::FileChooser> ("Load a saved state", dialogStart (false), "*");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [this] (const juce::FileChooser& closed) {
        const auto file = closed.getResult();
        if (file == juce::File())
            return;
        if (const auto problem = load (file); problem.isNotEmpty())
            showProblem ("State not loaded", problem);
    });
}

juce::String StateFiles::save (juce::File file)
{
    if (! file.getFileName().endsWithIgnoreCase (extension))
    {
        file = file.getSiblingFile (file.getFileName() + extension);
        // The dialog's overwrite warning was about the name as typed, not this one with the
        // extension, so an existing file gets a free name instead of being replaced.
        if (file.exists())
            file = SaveLocation::freeName (file.getParentDirectory(), file.getFileName());
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! AtomicFile::write (state, file))
        return "The state could not be written to \"" + file.getFullPathName() + "\". Check that the folder exists and can be written to, and that the disk has room.";

    // Remembered only once the write succeeded.
    settings.setValue (lastFileKey, file.getFullPathName());
    return {};
}

juce::String StateFiles::load (const juce::File& file)
{
    // The next dialog opens here again, whatever this file turns out to be.
    settings.setValue (lastFileKey, file.getFullPathName());

    juce::MemoryBlock state;
    // A missing file has size 0, so it gets the could-not-be-read message rather than the
    // too-large one.
    if (! file.existsAsFile() || file.getSize() > maxBytes || ! file.loadFileAsData (state))
    {
        if (file.getSize() > maxBytes)
            return "\"" + file.getFileName() + "\" is not a saved state of " + processor.getName() + ": it is far too large. Nothing was changed.";
        return "\"" + file.getFullPathName() + "\" could not be read. Nothing was changed.";
    }
    if (! isState (state))
        return "\"" + file.getFileName() + "\" is not a saved state of " + processor.getName() + ". Nothing was changed.";

    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return {};
}

bool StateFiles::isState (const juce::MemoryBlock& block) const
{
    // A state block whose root is what this processor writes: another
    // plug-in's block, or any other file, is none.
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto ownXml = StateBlock::readXml (own.getData(), static_cast<int> (own.getSize()));
    const auto xml = StateBlock::readXml (block.getData(), static_cast<int> (block.getSize()));
    // Fails also when the processor's own state is not readable XML.
    return ownXml != nullptr && xml != nullptr && xml->getTagName().equalsIgnoreCase (ownXml->getTagName());
}
