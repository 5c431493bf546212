#include "ExportFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

juce::File ExportFolder::defaultBase()
{
    // The session's private runtime folder: on a memory file system, emptied at logout.
    if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        if (const juce::File folder (juce::CharPointer_UTF8 { runtime }); folder.isDirectory())
            return folder;

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

ExportFolder::ExportFolder (juce::File baseFolder) : base (std::move (baseFolder))
{
}

ExportFolder::~ExportFolder()
{
    // The user's folder stays: another instance may be about to make its own folder in it.
    if (instanceFolder != juce::File() && isOwnFolder (instanceFolder))
        instanceFolder.deleteRecursively (false);
}

juce::File ExportFolder::userFolder() const
{
    return base.getChildFile ("orvo-vuded-" + juce::String (static_cast<juce::int64> (::geteuid())));
}

std::optional<juce::File> ExportFolder::get()
{
    const juce::ScopedLock scoped (lock);

    if (instanceFolder != juce::File() && isOwnFolder (instanceFolder))
        return instanceFolder;

    if (! ensureUserFolder())
        return std::nullopt;

    // mkdtemp makes a new folder, mode 0700, under a name no one else has.
    auto name = userFolder().getChildFile ("instance-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (name.data()) == nullptr)
        return std::nullopt;

    instanceFolder = juce::File (juce::String (name));
    return instanceFolder;
}

bool ExportFolder::ensureUserFolder() const
{
    const auto folder = userFolder();
    const auto* path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    // One that was there already: another user's, or a link to anywhere, is refused.
    if (! isOwnFolder (folder))
        return false;

    // Ours, but open to others (made by hand, say): closed before anything goes in.
    struct stat status = {};
    return ::lstat (path, &status) == 0 && ((status.st_mode & 077) == 0 || ::chmod (path, 0700) == 0);
}

bool ExportFolder::isOwnFolder (const juce::File& folder)
{
    struct stat status = {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &status) == 0 && S_ISDIR (status.st_mode) && status.st_uid == ::geteuid();
}
