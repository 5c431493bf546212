#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The processor's state in files of the user's choosing, from the
// standalone's menu: dialogs that open where the last state file went (the
// documents folder at first) on a file with the app's own extension, and
// that say in words what went wrong. Message thread only.
class StateFiles
{
public:
    static constexpr const char* extension = ".orvostate";
    static constexpr const char* defaultName = "orvo-state.orvostate";
    // The last state file saved or loaded, in the standalone's properties
    // (the framework's standalone wrapper's key).
    static constexpr const char* lastFileKey = "lastStateFile";
    // A saved state is a few dozen kilobytes; a file this large is none.
    static constexpr juce::int64 maxBytes = 16 * 1024 * 1024;

    StateFiles (juce::AudioProcessor& processor, juce::PropertySet& settings);

    // The dialogs; a problem is shown when they close.
    void askToSave();
    void askToLoad();

    // Where a dialog starts: to save, a free defaultName in the folder of the
    // last state file while it is there, else in the documents folder, else
    // at home; to load, the last state file while it is there, else that folder.
    juce::File dialogStart (bool forSaving) const;

    // The state into file, with the extension added where its name lacks it
    // (beside a file of that name, not over it: the dialog asked about the
    // name as typed). Empty, or what went wrong in a user's words.
    juce::String save (juce::File file);
    // The state from file, when it is one: empty, or why nothing changed.
    juce::String load (const juce::File& file);

    // How a problem is shown: an alert window in the app's look (tests
    // replace it).
    std::function<void (const juce::String& title, const juce::String& message)> showProblem;

private:
    bool isState (const juce::MemoryBlock& block) const;

    juce::AudioProcessor& processor;
    juce::PropertySet& settings;
    std::unique_ptr<juce::FileChooser> chooser;
};
