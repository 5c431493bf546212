/*
 * Handles files for the tools: path spelling for messages, access to non-UTF-8 names through
 * /proc/self/fd, checked output and whole-file input. OutputTarget can only be created by check,
 * which records whether -o names standard output, an existing regular file (with its mode and
 * resolved path) or a new name. write then puts the bytes in a hidden temporary file beside the
 * destination and renames it over the old file or onto the free name. Every error goes through
 * ToolMain::fail, whose exception unwinds TemporaryFile so the partial file is removed. asJuceFile
 * and shown(juce::File) share one process-wide table of descriptor paths.
 */
#include "ToolFiles.h"
#include "RegularFile.h"
#include "ToolMain.h"
#include "Utf8Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using ToolMain::fail;

    std::string reasonFor (int error) { return std::strerror (error); }

    // /proc/self/fd/N paths handed out by asJuceFile, with the names they stand for.
    std::map<std::string, std::string>& descriptorNames()
    {
        // Entries are only ever added, matching descriptors that asJuceFile leaves open.
        static std::map<std::string, std::string> names;
        return names;
    }

    const char* const onlyRegular = "; -o writes only to a regular file or to a new name in a folder that exists";

    class TemporaryFile
    {
    public:
        explicit TemporaryFile (const std::filesystem::path& beside)
        {
            // A bare name like "out.bin" has no parent, so its temporary goes in ".". It thus
            // lands in the same folder the final rename targets, keeping both on one file system.
            const auto folder = beside.has_parent_path() ? beside.parent_path() : std::filesystem::path (".");
            // Hidden beside the file, with the six characters mkostemps fills in.
            auto name = folder.string();
            name += "/.";
            name += beside.filename().string();
            // "dir/out.bin" becomes "dir/.out.bin.XXXXXX.part". The suffix length 5 passed to
            // mkostemps covers ".part", so only the six X's are replaced.
            name += ".XXXXXX.part";
            // On failure fd stays negative and path stays empty, leaving errno from mkostemps for
            // the caller's message.
            fd = ::mkostemps (name.data(), 5, O_CLOEXEC);
            if (fd >= 0)
                path = name;
        }

        ~TemporaryFile()
        {
            if (fd >= 0)
                ::close (fd);
            // Unless keep() cleared the path, the temporary is removed, including when a fail()
            // exception unwinds through write.
            if (! path.empty())
                ::unlink (path.c_str());
        }

        TemporaryFile (const TemporaryFile&) = delete;
        TemporaryFile& operator= (const TemporaryFile&) = delete;

        bool closeFile()
        {
            // Closing can report a deferred write error, so its result counts. fd is set to -1 so
            // the destructor does not close it a second time.
            const auto ok = ::close (fd) == 0;
            fd = -1;
            return ok;
        }

        void keep() { path.clear(); } // moved into place

        int fd = -1;
        std::string path;
    };

    bool writeAll (int fd, const void* data, std::size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        // write may take fewer bytes than asked, so this loops until everything is written. An
        // interrupted call is retried, and a zero-byte write counts as failure so the loop cannot
        // spin.
        while (size > 0)
        {
            const auto n = ::write (fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            size -= static_cast<std::size_t> (n);
        }
        return true;
    }

    // Moves from to a name that nothing holds; false with EEXIST when
    // something took the name meanwhile.
    bool moveToNewName (const std::string& from, const std::string& to)
    {
        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // Other errors, EEXIST among them, are returned as they are; only a system or file system
        // without support for the flag falls through.
        if (errno != EINVAL && errno != ENOSYS)
            return false;

        // A file system without renameat2: a hard link will not replace either.
        if (::link (from.c_str(), to.c_str()) == 0)
        {
            ::unlink (from.c_str());
            return true;
        }
        if (errno == EEXIST)
            return false;

        // Hard links may be unavailable too. As a last resort the name is checked with lstat and
        // then renamed over, and EEXIST is set by hand when something is already there.
        struct stat existing
        {};
        if (::lstat (to.c_str(), &existing) == 0)
        {
            errno = EEXIST;
            return false;
        }
        return ::rename (from.c_str(), to.c_str()) == 0;
    }
}

std::string ToolFiles::shown (const std::filesystem::path& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute (path, error);
    // Falls back to the given spelling when the absolute form cannot be made.
    return error ? path.string() : absolute.string();
}

std::optional<juce::File> ToolFiles::asJuceFile (const std::filesystem::path& path)
{
    const auto absolute = shown (path);
    if (Utf8Text::isValid (absolute))
        return juce::File (juce::String::fromUTF8 (absolute.data(), static_cast<int> (absolute.size())));

    // O_PATH opens without read or write access, which is enough for /proc/self/fd/N to reach the
    // same file or folder. The descriptor is left open so that path keeps working.
    const auto fd = ::open (absolute.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto proc = "/proc/self/fd/" + std::to_string (fd);
    descriptorNames()[proc] = absolute;
    return juce::File (proc);
}

std::string ToolFiles::shown (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // A recorded prefix matches only at a path boundary, so "/proc/self/fd/3" does not claim
    // "/proc/self/fd/35". "/proc/self/fd/3/a.txt" is shown as the recorded name plus "/a.txt".
    for (const auto& [proc, name] : descriptorNames())
        if (path.compare (0, proc.size(), proc) == 0 && (path.size() == proc.size() || path[proc.size()] == '/'))
            return name + path.substr (proc.size());
    return path;
}

ToolFiles::OutputTarget ToolFiles::OutputTarget::check (const std::filesystem::path& given)
{
    OutputTarget target;
    target.given = given;

    if (given.empty())
        fail ("the output file name is empty");

    if (given == "-")
    {
        if (::isatty (STDOUT_FILENO))
            fail ("standard output is a terminal; redirect it to a file, or give -o FILE");
        target.standardOutput = true;
        return target;
    }

    const auto name = given.string();
    struct stat link
    {};
    if (::lstat (name.c_str(), &link) == 0)
    {
        // info starts as the name's own lstat and is replaced by the target's when the name is a
        // symlink, so the checks below apply to what a write would reach.
        struct stat info = link;
        const auto isLink = S_ISLNK (link.st_mode);
        if (isLink && ::stat (name.c_str(), &info) != 0)
            fail (ToolFiles::shown (given) + " is a link that leads nowhere (" + reasonFor (errno) + ")" + onlyRegular);

        // kindOf gives a non-empty description for anything that is not a regular file, and that
        // refuses the target.
        if (const auto kind = RegularFile::kindOf (info.st_mode); kind.isNotEmpty())
            fail (ToolFiles::shown (given) + (isLink ? " leads to " : " is ") + kind.toStdString() + onlyRegular);

        target.replaces = true;
        // Only the permission, setuid, setgid and sticky bits are carried over to the replacement.
        target.mode = info.st_mode & 07777;
        target.file = given;
        if (isLink)
        {
            char resolved[PATH_MAX];
            if (::realpath (name.c_str(), resolved) == nullptr)
                fail ("cannot follow the link " + ToolFiles::shown (given) + " (" + reasonFor (errno) + ")");
            // The resolved path is what gets renamed over, so the link stays a link and the file
            // it leads to gets the new content.
            target.file = resolved;
        }
        return target;
    }

    // After lstat fails, only ENOENT means a new name; every other error stops here.
    if (errno != ENOENT)
    {
        if (errno == ENOTDIR)
            fail ("a part of " + ToolFiles::shown (given) + " is not a folder");
        fail ("cannot use " + ToolFiles::shown (given) + " (" + reasonFor (errno) + ")");
    }

    // A trailing slash names a folder that does not exist, and that cannot become a file.
    if (name.back() == '/')
        fail ("the folder " + ToolFiles::shown (given) + " does not exist; -o takes a file name");

    // "out.bin" needs "." to exist, and "a/b/out.bin" needs a/b to be a folder.
    const auto folder = given.has_parent_path() ? given.parent_path() : std::filesystem::path (".");
    struct stat info
    {};
    if (::stat (folder.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            fail ("the folder " + ToolFiles::shown (folder) + " does not exist");
        if (errno == ENOTDIR)
            fail ("a part of " + ToolFiles::shown (folder) + " is not a folder");
        fail ("cannot use the folder " + ToolFiles::shown (folder) + " (" + reasonFor (errno) + ")");
    }
    if (! S_ISDIR (info.st_mode))
        fail (ToolFiles::shown (folder) + " is not a folder");

    target.file = given;
    return target;
}

std::string ToolFiles::OutputTarget::shown() const
{
    return standardOutput ? std::string ("standard output") : ToolFiles::shown (given);
}

void ToolFiles::OutputTarget::write (const void* data, std::size_t size) const
{
    if (standardOutput)
    {
        if (! writeAll (STDOUT_FILENO, data, size))
            fail ("cannot write to standard output (" + reasonFor (errno) + ")");
        return;
    }

    TemporaryFile temporary (file);
    if (temporary.fd < 0)
        fail ("cannot write " + shown() + ": cannot create a file in its folder (" + reasonFor (errno) + ")");

    // The file keeps its permissions; a new one gets what the umask allows.
    const auto mask = ::umask (0);
    ::umask (mask);
    ::fchmod (temporary.fd, replaces ? static_cast<mode_t> (mode) : static_cast<mode_t> (0666 & ~mask));

    if (! writeAll (temporary.fd, data, size))
        fail ("cannot write " + shown() + " (" + reasonFor (errno) + ")");
    if (! temporary.closeFile())
        fail ("cannot write " + shown() + " (" + reasonFor (errno) + ")");

    const auto to = file.string();
    if (replaces)
    {
        // Still the regular file it was when checked: nothing else is replaced.
        struct stat info
        {};
        // lstat rather than stat, so a name that has since become a link or another kind of file
        // is not replaced.
        if (::lstat (to.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            fail (shown() + " changed while it was being written; it was left as it is");
        // rename swaps in the new file in one step, so readers see either the old content or the
        // new.
        if (::rename (temporary.path.c_str(), to.c_str()) != 0)
            fail ("cannot write " + shown() + " (" + reasonFor (errno) + ")");
    }
    else if (! moveToNewName (temporary.path, to))
    {
        if (errno == EEXIST)
            fail (shown() + " appeared while it was being written; it was left as it is");
        fail ("cannot write " + shown() + " (" + reasonFor (errno) + ")");
    }
    // The temporary is kept only after the move; any fail above throws, and the destructor removes
    // it.
    temporary.keep();
}

juce::MemoryBlock ToolFiles::readInput (const std::filesystem::path& path, juce::int64 maxBytes, const std::string& what)
{
    // what is prefixed with no separator, so it must bring its own trailing space.
    auto read = RegularFile::read (path, maxBytes);
    if (! read.bytes.has_value())
        fail (what + shown (path) + " " + read.reason.toStdString());
    return std::move (*read.bytes);
}
