#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// Which files are models, their order, names and styles: the bundle's own
// models, then the user's in a folder of their own that no install touches.
// Any thread but the audio thread: listing reads the file system.
namespace ModelCatalogue
{
    // The "*.bin" files directly inside folder (links followed, folders
    // left out), numeric base names by value, others by text; empty when the
    // folder is missing. A name that is not valid UTF-8 cannot be shown or
    // chosen, and is left out (namesNotUtf8 lists them).
    juce::Array<juce::File> listModels (const juce::File& folder);
    std::vector<std::string> namesNotUtf8 (const juce::File& folder);

    juce::String displayName (const juce::File& modelFile);
    // The name a model file of this name shows under, from the bundle or the user's folder.
    juce::String displayName (const juce::String& fileName, bool usersOwn);

    // The style a built-in model was trained on ("rock", "jazz", ...), by the
    // number of its file; empty for numbers no model ships under.
    juce::String builtInStyle (const juce::File& modelFile);

    // One model as the window's menu and the tools show it.
    struct Entry
    {
        juce::File file;
        juce::String name;
        juce::String style; // empty for the user's own models
        bool usersOwn = false;
    };

    // The bundle's models first, with the built-in names and styles, so that
    // their indices never depend on the user's; then the user's own under
    // their file names. Either folder may be missing.
    std::vector<Entry> entries (const juce::File& bundleFolder, const juce::File& userFolder);

    // The value of a base name that is the canonical decimal text of a 32-bit
    // signed integer (no sign but '-', no leading zeros, nothing else).
    std::optional<int> numericValue (const juce::String& baseName);

    // <bundle>/Contents/Resources of the binary this code runs in: the .vst3 or
    // .lv2 folder of a plug-in, the executable's folder for a standalone app.
    juce::File bundleResourceFolder();
    juce::File resourceFolderForBinary (const juce::File& binary);

    // The user's own models: $XDG_DATA_HOME/orvo-vuded/models, by default
    // ~/.local/share/orvo-vuded/models.
    juce::File userModelFolder();
}
