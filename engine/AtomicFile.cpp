#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Unique among processes and threads: the name is claimed by creating it
    // exclusively, so a name another writer took only costs another draw.
    juce::String temporaryName (const juce::File& target)
    {
        static std::atomic<juce::uint32> counter { 0 };
        juce::uint64 random = 0;
        if (getrandom (&random, sizeof (random), GRND_NONBLOCK) != static_cast<ssize_t> (sizeof (random)))
            random = static_cast<juce::uint64> (juce::Time::getHighResolutionTicks());

        return "." + target.getFileName() + "." + juce::String (static_cast<int> (getpid())) + "-"
             + juce::String::toHexString (static_cast<juce::int64> (random ^ counter.fetch_add (1))) + ".part";
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t> (written);
        }
        return true;
    }
}

bool AtomicFile::write (const void* data, size_t size, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile (temporaryName (target));
        // 0666 less the umask, as any new file; O_EXCL claims the name, and
        // follows no link planted under it.
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // A file replaced keeps who may read it (a settings file made private stays private).
    struct stat existing = {};
    auto ok = true;
    if (::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        ok = ::fchmod (fd, existing.st_mode & 07777) == 0;

    ok = ok && writeAll (fd, static_cast<const char*> (data), size);
    // On disk before the rename: otherwise a crash could leave the new name on an empty file.
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;

    // rename(2) swaps the name in one step; nothing is deleted first.
    if (ok && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}

bool AtomicFile::write (const juce::MemoryBlock& bytes, const juce::File& target)
{
    return write (bytes.getData(), bytes.getSize(), target);
}
