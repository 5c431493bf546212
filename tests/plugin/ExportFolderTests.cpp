/*
 * These tests check where exports go. Each processor instance gets its own owner-only folder
 * inside a per-user folder under the runtime folder, and that folder is removed with the instance.
 * A user folder that is a file, a link or another user's is refused, and one open to everyone is
 * closed. Folders removed from under a running instance are made again. statusOf uses lstat so a
 * link is seen as a link, and isPrivateFolderOfMine turns that into the one condition every folder
 * check relies on.
 */
#include "ExportFolder.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
    struct Status
    {
        bool exists = false, isFolder = false, isLink = false;
        uid_t owner = 0;
        mode_t mode = 0;
    };

    Status statusOf (const juce::File& file)
    {
        struct stat s = {};
        // lstat does not follow links, so a link to a folder gives isLink true and isFolder false.
        // A failed call returns the default Status, where exists is false.
        if (::lstat (file.getFullPathName().toRawUTF8(), &s) != 0)
            return {};
        // The 07777 mask drops the file-type bits but keeps the setuid, setgid and sticky bits. A
        // folder passes the 0700 check only with exactly owner read, write and search.
        return { true, S_ISDIR (s.st_mode), S_ISLNK (s.st_mode), s.st_uid, s.st_mode & 07777 };
    }

    bool isPrivateFolderOfMine (const juce::File& folder)
    {
        const auto s = statusOf (folder);
        // All four must hold: a folder of mine with mode 0755, or a link to a 0700 folder, fails.
        return s.isFolder && ! s.isLink && s.owner == ::geteuid() && s.mode == 0700;
    }

    // The processor's folder follows the environment, as in a host.
    class ScopedRuntimeFolder
    {
    public:
        explicit ScopedRuntimeFolder (const juce::File& folder)
        {
            // The old value is copied into a string before setenv replaces the variable.
            if (const auto* old = std::getenv ("XDG_RUNTIME_DIR"))
                previous = old;
            ::setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
        }
        ~ScopedRuntimeFolder()
        {
            // If there was no previous value the variable is removed, so later tests see the
            // environment as it was.
            if (previous.has_value())
                ::setenv ("XDG_RUNTIME_DIR", previous->c_str(), 1);
            else
                ::unsetenv ("XDG_RUNTIME_DIR");
        }

    private:
        std::optional<std::string> previous;
    };
}

TEST (ExportFolder, EachInstanceWritesInAPrivateFolderOfItsOwnThatGoesWithIt)
{
    TempFolder runtime;
    // This is set before any processor or ExportFolder is made, so both read the temporary runtime
    // folder.
    const ScopedRuntimeFolder scoped (runtime.get());
    writeModel (runtime.file ("0.bin"), rockModel());

    // Left in the shared folder by someone else: a file and a link of the export's name.
    const auto victim = runtime.file ("victim");
    victim.replaceWithText ("not to be written");
    // This link has the export's file name and points at victim. An export written directly into
    // the shared folder would go through the link into victim, which the check below catches.
    ASSERT_TRUE (victim.createSymbolicLink (runtime.file ("orvo_drums_export.mid"), true));

    auto first = makeProcessor (runtime.get());
    auto second = makeProcessor (runtime.get());
    ASSERT_TRUE (first->exportMidiFile());
    ASSERT_TRUE (second->exportMidiFile());

    const auto firstFile = first->getExportFile(), secondFile = second->getExportFile();
    // Both files have the same name, so they can only differ by their parent folders.
    EXPECT_NE (firstFile, secondFile);
    for (const auto& file : { firstFile, secondFile })
    {
        EXPECT_EQ (file.getFileName(), "orvo_drums_export.mid");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (isPrivateFolderOfMine (file.getParentDirectory())) << file.getFullPathName();
        // The layout is runtime folder, then user folder, then the instance's folder, then the
        // file.
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), ExportFolder (runtime.get()).userFolder());
    }
    EXPECT_TRUE (isPrivateFolderOfMine (ExportFolder (runtime.get()).userFolder()));
    EXPECT_EQ (victim.loadFileAsString(), "not to be written");

    // The same file for every export of one instance.
    ASSERT_TRUE (first->exportMidiFile());
    EXPECT_EQ (first->getExportFile(), firstFile);

    first.reset();
    // Destroying the instance removes its folder, while the other instance's file stays.
    EXPECT_FALSE (firstFile.getParentDirectory().exists());
    EXPECT_TRUE (secondFile.existsAsFile());
}

TEST (ExportFolder, AUserFolderThatIsNotTheUsersOwnIsRefusedAndOneOpenToOthersIsClosed)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& userFolder, const juce::File& elsewhere)> plant;
    };

    const std::vector<Case> refused {
        { "a file", [] (const juce::File& f, const juce::File&) { return f.replaceWithText ("x"); } },
        { "a link to a folder of mine", [] (const juce::File& f, const juce::File& elsewhere) {
             return elsewhere.createDirectory().wasOk() && elsewhere.createSymbolicLink (f, true);
         } },
        { "another user's folder", [] (const juce::File& f, const juce::File&) {
             // Only the superuser can give a folder away; elsewhere the case cannot be made.
             return ::geteuid() == 0 && f.createDirectory().wasOk() && ::chown (f.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
         } },
    };

    for (const auto& c : refused)
    {
        TempFolder base;
        ExportFolder folder (base.get());
        // A false return means the case could not be set up; it is reported and skipped, not
        // failed.
        if (! c.plant (folder.userFolder(), base.file ("elsewhere")))
        {
            std::cout << "skipped, cannot be set up without the superuser: " << c.what << "\n";
            continue;
        }
        EXPECT_FALSE (folder.get().has_value()) << c.what;
        // Nothing may be created inside elsewhere, for example through the planted link.
        EXPECT_EQ (base.file ("elsewhere").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
    }

    // Mine but open to everyone: closed before anything goes in.
    TempFolder base;
    ExportFolder folder (base.get());
    ASSERT_TRUE (folder.userFolder().createDirectory());
    // The folder is opened to everyone before the first get(), which must still succeed and leave
    // the mode at 0700.
    ASSERT_EQ (::chmod (folder.userFolder().getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_TRUE (folder.get().has_value());
    EXPECT_TRUE (isPrivateFolderOfMine (folder.userFolder()));
}

// A cleaner of old temporary files may remove the folders while a host runs for days.
TEST (ExportFolder, IsMadeAgainWhenSomethingRemovedIt)
{
    TempFolder base;
    ExportFolder folder (base.get());
    const auto before = folder.get();
    ASSERT_TRUE (before.has_value());

    ASSERT_TRUE (folder.userFolder().deleteRecursively());
    // Deleting the user folder also removed the instance folder, so get() must make both again.
    const auto after = folder.get();
    ASSERT_TRUE (after.has_value());
    EXPECT_TRUE (isPrivateFolderOfMine (*after));
    EXPECT_TRUE (isPrivateFolderOfMine (folder.userFolder()));
}
