#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where one processor instance writes the file it drags into the host: a
// folder of the instance's own, inside a folder of the user's own that no
// one else may enter. The shared temporary folder itself would let another
// user's file or link of the same name make every export fail or be
// followed, and two instances would race on the one name.
//
//   $XDG_RUNTIME_DIR/orvo-vuded-<uid>/instance-XXXXXX/orvo_drums_export.mid
// or, where that is not set, the same below the temporary folder.
class ExportFolder
{
public:
    // Any thread: $XDG_RUNTIME_DIR when it names an absolute folder, else the
    // temporary folder.
    static juce::File defaultBase();

    // Any thread: makes nothing yet.
    explicit ExportFolder (juce::File base = defaultBase());
    // The thread that made it: removes the instance's folder and what is in it.
    ~ExportFolder();

    // Message thread (or a tool's only thread): the instance's folder, made on
    // first use and again if something removed it (a cleaner of old temporary
    // files). Nothing when no safe folder can be had: the user's folder is
    // another user's, or a link, or not a folder.
    std::optional<juce::File> get();

    // Any thread: the user's folder, as get() makes it.
    juce::File userFolder() const;

private:
    // Makes or checks the user's folder: ours, a real folder, closed to others.
    bool ensureUserFolder() const;
    static bool isOwnFolder (const juce::File& folder);

    const juce::File base;
    juce::File instanceFolder;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ExportFolder)
};
