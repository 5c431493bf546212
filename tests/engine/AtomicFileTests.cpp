#include "AtomicFile.h"
#include "EngineTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace testing_support;

namespace
{
    enum class Read
    {
        missing,
        whole,
        other
    };

    // Opens and reads the file as another program would, in one go.
    Read readAs (const juce::File& file, const std::vector<std::string>& wholeContents)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Read::missing;

        std::string content;
        char chunk[16384];
        for (ssize_t got; (got = ::read (fd, chunk, sizeof (chunk))) > 0;)
            content.append (chunk, static_cast<size_t> (got));
        ::close (fd);

        return std::find (wholeContents.begin(), wholeContents.end(), content) != wholeContents.end() ? Read::whole : Read::other;
    }

    bool write (const std::string& content, const juce::File& target)
    {
        return AtomicFile::write (content.data(), content.size(), target);
    }

    int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
    }

    mode_t modeOf (const juce::File& file)
    {
        struct stat s = {};
        ::lstat (file.getFullPathName().toRawUTF8(), &s);
        return s.st_mode & 07777;
    }
}

// A host importing the dragged file, or another instance reading the
// settings, may open the file at any moment while it is replaced.
TEST (AtomicFile, WritersReplacingTheFileNeverLetAReaderFindItMissingOrPartWritten)
{
    TempFolder folder;
    const auto target = folder.file ("orvo_drums_export.mid");

    // Several writers at once, as two instances exporting: each content is
    // large enough to take many system calls to write.
    std::vector<std::string> contents;
    for (const auto& [size, fill] : { std::pair<size_t, char> { 48000, 'a' }, { 64000, 'b' }, { 80000, 'c' } })
        contents.push_back (std::string (size, fill));
    ASSERT_TRUE (write (contents[0], target));

    std::atomic<int> writersDone { 0 }, failedWrites { 0 };
    std::vector<std::thread> writers;
    for (size_t w = 0; w < contents.size(); ++w)
        writers.emplace_back ([&, w] {
            for (int i = 0; i < 150; ++i)
                if (! write (contents[(w + static_cast<size_t> (i)) % contents.size()], target))
                    ++failedWrites;
            ++writersDone;
        });

    int reads = 0, missing = 0, partial = 0;
    while (writersDone.load() < static_cast<int> (writers.size()))
    {
        const auto result = readAs (target, contents);
        missing += result == Read::missing;
        partial += result == Read::other;
        ++reads;
    }
    for (auto& w : writers)
        w.join();

    EXPECT_GT (reads, 0);
    EXPECT_EQ (missing, 0);
    EXPECT_EQ (partial, 0);
    EXPECT_EQ (failedWrites.load(), 0);
    EXPECT_EQ (readAs (target, contents), Read::whole);
    EXPECT_EQ (filesIn (folder.get()), 1); // no temporary file left behind
}

TEST (AtomicFile, ReplacesWhatIsInTheTargetsPlaceAsAFileWouldBeAndFailsOnAFolder)
{
    TempFolder folder;

    // A file replaced keeps its permissions; a new one gets the umask's.
    const auto privateFile = folder.file ("private");
    ASSERT_TRUE (write ("old", privateFile));
    ASSERT_EQ (::chmod (privateFile.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (write ("new", privateFile));
    EXPECT_EQ (privateFile.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (privateFile), 0600u);

    const auto previousMask = ::umask (022);
    const auto fresh = folder.file ("sub").getChildFile ("fresh"); // the folder is made too
    EXPECT_TRUE (write ("x", fresh));
    ::umask (previousMask);
    EXPECT_EQ (modeOf (fresh), 0644u);

    // A link planted in the target's place is replaced; what it points at is untouched.
    const auto pointee = folder.file ("pointee");
    ASSERT_TRUE (write ("someone else's", pointee));
    const auto link = folder.file ("link");
    ASSERT_TRUE (pointee.createSymbolicLink (link, true));
    ASSERT_TRUE (write ("ours", link));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "ours");
    EXPECT_EQ (pointee.loadFileAsString(), "someone else's");

    // A folder in the target's place, or a file in its folder's: nothing written, nothing left.
    const auto folderInPlace = folder.file ("taken");
    folderInPlace.getChildFile ("keep").create();
    EXPECT_FALSE (write ("x", folderInPlace));
    EXPECT_TRUE (folderInPlace.getChildFile ("keep").existsAsFile());
    EXPECT_FALSE (write ("x", privateFile.getChildFile ("below a file")));

    EXPECT_EQ (filesIn (folder.get()), 5); // private, sub, pointee, link, taken: no temporary file
}
