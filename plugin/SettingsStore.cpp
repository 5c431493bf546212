#include "SettingsStore.h"
#include "AtomicFile.h"

// The web layer's JSON depth check alone; it needs only the core module.
#include <browser/JsonText.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class FileDescriptor
    {
    public:
        explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
        ~FileDescriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool isOpen() const noexcept { return fd >= 0; }
        int get() const noexcept { return fd; }

    private:
        int fd;
        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };

    // An exclusive flock(2) on the lock file, for as long as it lives. flock
    // belongs to the open file, so two instances in one process exclude each
    // other as well as two processes do. Waits a bounded time: a store is a
    // few milliseconds, and the message thread must not hang on a stuck one.
    class StoreLock
    {
    public:
        explicit StoreLock (const juce::File& lockFile)
            : file (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600))
        {
            struct stat status = {};
            if (! file.isOpen() || ::fstat (file.get(), &status) != 0 || ! S_ISREG (status.st_mode))
                return;

            const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (SettingsStore::lockTimeoutMs);
            while (! (held = ::flock (file.get(), LOCK_EX | LOCK_NB) == 0))
            {
                if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() > deadline)
                    return;
                juce::Thread::sleep (1);
            }
        }

        // Closing the file releases the lock.
        bool isHeld() const noexcept { return held; }

    private:
        FileDescriptor file;
        bool held = false;
    };

    constexpr int maxDamagedCopies = 100;
}

SettingsStore::SettingsStore()
    : SettingsStore (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory))
{
}

SettingsStore::SettingsStore (const juce::File& applicationDataFolder)
    : folder (applicationDataFolder.getChildFile (companyFolderName).getChildFile (productFolderName))
{
}

juce::File SettingsStore::getFile() const
{
    return folder.getChildFile (fileName);
}

bool SettingsStore::load (const juce::String& name, juce::var& value) const
{
    try
    {
        const auto contents = read();
        const auto* settings = contents.object.getDynamicObject();
        if (contents.kind != Contents::Kind::object || settings == nullptr || ! settings->hasProperty (name))
            return false;

        const auto& found = settings->getProperty (name);
        if (found.isMethod())
            return false;

        value = found;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SettingsStore::store (const juce::String& name, const juce::var& value) const
{
    try
    {
        // Refused before anything is touched: written, it could not be read back.
        if (name.isEmpty() || ! isStorable (value, 2))
            return false;

        if (! folder.exists())
            folder.createDirectory(); // a failure shows when the lock file is made

        // From reading to renaming, no other store in any process: each
        // store starts from what the one before it wrote.
        const StoreLock lock (folder.getChildFile (lockFileName));
        if (! lock.isHeld())
            return false;

        auto contents = read();
        switch (contents.kind)
        {
            case Contents::Kind::object:
                break;
            case Contents::Kind::folder:
                return false;
            case Contents::Kind::damaged:
                if (! keepDamagedCopy())
                    return false;
                contents.object = new juce::DynamicObject();
                break;
            case Contents::Kind::absent:
            case Contents::Kind::empty:
                contents.object = new juce::DynamicObject();
                break;
        }

        contents.object.getDynamicObject()->setProperty (name, value);

        // The framework's multi-line layout already ends its lines with CR LF.
        const auto text = juce::JSON::toString (contents.object, false, 15);
        return AtomicFile::write (text.toRawUTF8(), text.getNumBytesAsUTF8(), getFile());
    }
    catch (const std::exception&)
    {
        return false;
    }
}

SettingsStore::Contents SettingsStore::read() const
{
    using Kind = Contents::Kind;
    const auto path = getFile().getFullPathName();

    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const FileDescriptor file (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (! file.isOpen())
    {
        if (errno == ENOENT)
            return { Kind::absent, {} };
        return { juce::File (path).isDirectory() ? Kind::folder : Kind::damaged, {} };
    }

    struct stat status = {};
    if (::fstat (file.get(), &status) != 0)
        return { Kind::damaged, {} };
    if (S_ISDIR (status.st_mode))
        return { Kind::folder, {} };
    if (! S_ISREG (status.st_mode))
        return { Kind::damaged, {} };

    // Read from the open file until it ends, with a limit: the size found
    // under the file's name may be another file's once another instance has
    // renamed a new one over it.
    juce::MemoryBlock bytes;
    for (char chunk[8192];;)
    {
        const auto got = ::read (file.get(), chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return { Kind::damaged, {} };
        if (got == 0)
            break;
        bytes.append (chunk, static_cast<size_t> (got));
        if (bytes.getSize() > static_cast<size_t> (maxFileBytes))
            return { Kind::damaged, {} };
    }

    if (bytes.isEmpty())
        return { Kind::empty, {} };

    // The framework's text functions trust that UTF-8 is valid; a damaged
    // file must not lead them past its end.
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = static_cast<int> (bytes.getSize());
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (data, size))
        return { Kind::damaged, {} };

    const auto text = juce::String::fromUTF8 (data, size);
    if (quodl::JsonText::nestsTooDeep (text))
        return { Kind::damaged, {} };

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return { Kind::damaged, {} };

    return { Kind::object, parsed };
}

bool SettingsStore::keepDamagedCopy() const
{
    // A hard link: the damaged bytes stay where they are, under a second
    // name that no later store touches, and the settings file is never
    // missing meanwhile. link(2) never replaces an earlier copy.
    const auto path = getFile().getFullPathName();
    for (int n = 1; n <= maxDamagedCopies; ++n)
    {
        const auto copy = folder.getChildFile (juce::String (damagedFileName) + (n == 1 ? juce::String() : "-" + juce::String (n)));
        if (::link (path.toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// What the framework writes as valid JSON and reads back as the same value:
// null, booleans, numbers, text, and arrays and objects of these, an array or
// object at depth counting as that level of nesting in the file.
bool SettingsStore::isStorable (const juce::var& value, int depth)
{
    if (value.isDouble())
        return std::isfinite (static_cast<double> (value)); // the framework writes the others as null

    if (value.isVoid() || value.isBool() || value.isInt() || value.isInt64() || value.isString())
        return true;

    if ((value.isArray() || value.isObject()) && depth > maxDepth)
        return false;

    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            if (! isStorable (element, depth + 1))
                return false;
        return true;
    }

    if (value.isObject())
    {
        auto* object = value.getDynamicObject();
        if (object == nullptr)
            return false;

        for (const auto& property : object->getProperties())
            if (property.name.toString().isEmpty() || ! isStorable (property.value, depth + 1))
                return false;
        return true;
    }

    return false; // undefined, methods and binary data have no JSON form
}
