/*
 * Reads a regular file whole, up to a byte limit, and reports why it could not when it cannot. The
 * path is checked with stat before it is opened, then checked again with fstat on the open
 * descriptor, and only then read into a block of the size fstat gave. Every exit goes through the
 * local helpers, which build a Result that carries a Problem and a reason and no bytes.
 */
#include "RegularFile.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using RegularFile::Problem;
    using RegularFile::Result;

    Result refused (Problem problem, const juce::String& reason)
    {
        Result r;
        r.problem = problem;
        r.reason = reason;
        return r;
    }

    // Empty when the file may be read. The limit is shown in whole MiB, rounded down: a maxBytes
    // of 8388608 and a file of 9000000 bytes give "is 9000000 bytes, more than the 8 MiB it may
    // have".
    std::optional<Result> refusal (const struct stat& info, juce::int64 maxBytes)
    {
        if (const auto kind = RegularFile::kindOf (info.st_mode); kind.isNotEmpty())
            return refused (Problem::notAFile, "is " + kind + ", not a file");
        if (info.st_size > maxBytes)
            return refused (Problem::tooLarge, "is " + juce::String (static_cast<juce::int64> (info.st_size)) + " bytes, more than the "
                                                   + juce::String (maxBytes / (1024 * 1024)) + " MiB it may have");
        return std::nullopt;
    }

    // A missing file and a path through something that is not a folder are both reported as
    // missing; any other error makes the file unreadable.
    Result failedWith (int error)
    {
        if (error == ENOENT || error == ENOTDIR)
            return refused (Problem::missing, "does not exist");

        // The system's words are in the host's locale, which need not be UTF-8.
        const auto* words = std::strerror (error);
        const auto why = Utf8Text::isValid (words) ? juce::String (juce::CharPointer_UTF8 (words)) : "error " + juce::String (error);
        return refused (Problem::unreadable, "cannot be read (" + why + ")");
    }

    // Closes the descriptor on every return from read. Copying is deleted so that it is closed
    // only once, and a failed open (negative fd) is never closed.
    class Descriptor
    {
    public:
        explicit Descriptor (int f) : fd (f) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        const int fd;
    };
}

juce::String RegularFile::kindOf (unsigned int mode)
{
    if (S_ISREG (mode))
        return {};
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a named pipe";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    return "not a regular file";
}

RegularFile::Result RegularFile::read (const std::filesystem::path& file, juce::int64 maxBytes)
{
    struct stat info
    {};
    if (::stat (file.c_str(), &info) != 0)
        return failedWith (errno);
    if (auto r = refusal (info, maxBytes))
        return *r;

    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since stat, and O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal.
    const Descriptor in (::open (file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.fd < 0)
        return failedWith (errno);

    // Again as opened: the name may lead elsewhere by now.
    if (::fstat (in.fd, &info) != 0)
        return failedWith (errno);
    if (auto r = refusal (info, maxBytes))
        return *r;

    // The size comes from fstat, so bytes added after it are not read.
    const auto size = static_cast<std::size_t> (info.st_size);
    juce::MemoryBlock bytes (size, false);
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = ::read (in.fd, static_cast<char*> (bytes.getData()) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failedWith (errno);
        // The file shrank after fstat: a read of zero before size bytes means it ended early.
        if (n == 0)
            return refused (Problem::unreadable, "cannot be read whole (it ended after " + juce::String (static_cast<juce::int64> (done))
                                                     + " of " + juce::String (static_cast<juce::int64> (size)) + " bytes)");
        done += static_cast<std::size_t> (n);
    }

    Result r;
    r.bytes = std::move (bytes);
    return r;
}
