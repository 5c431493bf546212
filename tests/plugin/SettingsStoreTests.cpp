/*
 * Tests for SettingsStore, which keeps named JSON values in a single settings file two folders
 * below a base folder. Each test gets its own temporary base, stores and loads values, then checks
 * the file's exact bytes and its sibling entries: the `.settings.lock` file and the
 * `.settings.damaged` copies. Unreadable contents, pipes, links and folders in the file's place
 * must fail or be set aside without hanging. Later tests run a reader thread, forked child
 * processes and a lock held from outside, to check that readers never see a partial file and that
 * every process's stores are kept.
 */
#include "EngineTestSupport.h"
#include "SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

using namespace testing_support;

namespace
{
    juce::var json (const char* text) { return juce::JSON::parse (text); }
    // Passing true for all-on-one-line gives a compact form, so values can be compared without
    // regard to layout or line ends.
    juce::String oneLine (const juce::var& v) { return juce::JSON::toString (v, true); }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // A std::string holds every byte, including invalid UTF-8, so damaged copies can be compared
    // byte for byte rather than as decoded text.
    std::string rawBytesOf (const juce::File& file)
    {
        const auto block = bytesOf (file);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    void writeBytes (const juce::File& file, const void* data, size_t size)
    {
        // The parent folders are created first because the settings file lies two folders below a
        // base that starts out empty.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Every name in the folder, hidden ones too, sorted.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // The sort is case-sensitive, so the result has a fixed order that can be compared with an
        // expected array.
        names.sort (false);
        return names;
    }

    // Members are built in declaration order, so the temporary base exists before the store is
    // constructed on it. The file member is the path the tests expect the store to use, and the
    // first test checks that.
    struct Store
    {
        TempFolder base;
        SettingsStore store { base.get() };
        juce::File file = base.get().getChildFile ("Orvo").getChildFile ("Vuded").getChildFile (".settings");
    };
}

TEST (SettingsStore, FirstStoreCreatesTheFoldersAndAnObjectInCrLfWithoutByteOrderMark)
{
    Store s;
    EXPECT_EQ (s.store.getFile(), s.file);

    // The output is preset so the test can show that a failed load leaves it unchanged.
    juce::var value ("untouched");
    EXPECT_FALSE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("untouched"));

    ASSERT_TRUE (s.store.store ("theme", "dark"));
    // Exact bytes: CRLF line ends, two-space indent, no byte-order mark and no final line break.
    EXPECT_EQ (bytesOf (s.file).toString(), "{\r\n  \"theme\": \"dark\"\r\n}");

    ASSERT_TRUE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("dark"));

    // The file and the stores' lock file, and no temporary file.
    EXPECT_EQ (namesIn (s.file.getParentDirectory()), juce::StringArray (".settings", ".settings.lock"));
}

TEST (SettingsStore, ReplacesAValueInPlaceAndKeepsTheOthersInTheirOrder)
{
    Store s;
    ASSERT_TRUE (s.store.store ("zoom", 2));
    ASSERT_TRUE (s.store.store ("theme", "dark"));
    ASSERT_TRUE (s.store.store ("accent", json ("{\"r\": 1}")));
    ASSERT_TRUE (s.store.store ("theme", "light"));

    const auto text = bytesOf (s.file).toString();
    // Members stay in first-insertion order (zoom, theme, accent), and replacing theme keeps it
    // second.
    EXPECT_EQ (text, "{\r\n  \"zoom\": 2,\r\n  \"theme\": \"light\",\r\n  \"accent\": {\r\n    \"r\": 1\r\n  }\r\n}");
    EXPECT_FALSE (text.contains ("dark"));
}

TEST (SettingsStore, ValuesOfEveryJsonTypeReadBackUnchanged)
{
    struct Case
    {
        const char* name;
        juce::var value;
        // The predicate the loaded value must satisfy, so the type survives as well as the text.
        // For example, 3.0 must come back as a double, not an int.
        bool (juce::var::*isType)() const noexcept;
    };

    const std::vector<Case> cases {
        { "text", "dark \"quoted\" \\ \u00e9\u6f22 \xf0\x9f\xa5\x81", &juce::var::isString },
        { "integer", 42, &juce::var::isInt },
        { "negative", -7, &juce::var::isInt },
        { "large", juce::int64 (1) << 40, &juce::var::isInt64 },
        { "fraction", 0.1, &juce::var::isDouble },
        { "whole double", 3.0, &juce::var::isDouble },
        { "true", true, &juce::var::isBool },
        { "false", false, &juce::var::isBool },
        { "null", juce::var(), &juce::var::isVoid },
        { "array", json ("[1, \"a\", [true, null], {\"k\": 2.5}]"), &juce::var::isArray },
        { "object", json ("{\"b\": {\"c\": [1, 2]}, \"a\": \"x\"}"), &juce::var::isObject },
        { "empty object", json ("{}"), &juce::var::isObject },
    };

    Store s;
    for (const auto& c : cases)
        ASSERT_TRUE (s.store.store (c.name, c.value)) << c.name;

    // Read back after all the stores: each store kept the others.
    for (const auto& c : cases)
    {
        juce::var loaded;
        ASSERT_TRUE (s.store.load (c.name, loaded)) << c.name;
        EXPECT_TRUE ((loaded.*c.isType)()) << c.name << ": " << oneLine (loaded);
        EXPECT_EQ (oneLine (loaded), oneLine (c.value)) << c.name;
        // Doubles are also compared numerically, since equal text alone could hide a rounding of a
        // value such as 0.1.
        if (c.value.isDouble())
        {
            EXPECT_EQ (static_cast<double> (loaded), static_cast<double> (c.value)) << c.name;
        }
    }
}

TEST (SettingsStore, WhatCannotBeReadIsKeptBesideBeforeAFreshFileIsWritten)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };

    // The 64 arrays plus the enclosing object make one level more than the object plus 63 arrays
    // that the reading test accepts.
    const std::vector<Case> cases {
        { "invalid JSON", "{\"theme\": \"dark\"" },
        { "an array", "[\"theme\", \"dark\"]" },
        { "a text", "\"dark\"" },
        { "a number", "5" },
        { "one byte of invalid UTF-8 among settings", "{\"keepme\":1,\"x\":\"caf\xe9\"}" },
        { "nesting that would exhaust the reader's stack", "{\"theme\": " + std::string (200000, '[') },
        { "nesting just too deep", "{\"theme\": " + std::string (64, '[') + std::string (64, ']') + "}" },
        { "over the size limit", "{\"keepme\": 1}" + std::string (static_cast<size_t> (SettingsStore::maxFileBytes), ' ') },
    };

    for (const auto& c : cases)
    {
        // A fresh Store for each case, so each damaged copy takes the plain `.damaged` name.
        Store s;
        writeBytes (s.file, c.bytes.data(), c.bytes.size());

        juce::var value ("untouched");
        EXPECT_FALSE (s.store.load ("theme", value)) << c.what;
        EXPECT_EQ (value, juce::var ("untouched")) << c.what;

        ASSERT_TRUE (s.store.store ("zoom", 2)) << c.what;
        EXPECT_EQ (bytesOf (s.file).toString(), "{\r\n  \"zoom\": 2\r\n}") << c.what;
        // The damaged copy must hold the original bytes unchanged, including invalid UTF-8 and the
        // oversized padding.
        EXPECT_TRUE (rawBytesOf (s.file.getSiblingFile (".settings.damaged")) == c.bytes) << c.what; // too large to print
    }

    // An empty file holds nothing to keep; a second damaged file takes the next name.
    Store s;
    // An empty file is replaced without being kept, so no `.damaged` entry appears.
    writeText (s.file, "");
    ASSERT_TRUE (s.store.store ("zoom", 2));
    EXPECT_FALSE (s.file.getSiblingFile (".settings.damaged").exists());
    for (const auto* damaged : { "first", "second" })
    {
        writeText (s.file, damaged);
        ASSERT_TRUE (s.store.store ("zoom", 2)) << damaged;
    }
    EXPECT_EQ (s.file.getSiblingFile (".settings.damaged").loadFileAsString(), "first");
    // Once `.damaged` is taken, the next damaged file goes to `.damaged-2` and the first copy is
    // not overwritten.
    EXPECT_EQ (s.file.getSiblingFile (".settings.damaged-2").loadFileAsString(), "second");
}

// Reading must not wait for a writer that never comes: the standalone reads
// the theme before its window shows, a host when it opens the plug-in's.
TEST (SettingsStore, APipeInTheFilesPlaceIsNeitherOpenedNorWaitedOn)
{
    Store s;
    s.file.getParentDirectory().createDirectory();
    // A FIFO opened for reading blocks until some writer opens it, so a load that opened it would
    // hang.
    ASSERT_EQ (::mkfifo (s.file.getFullPathName().toRawUTF8(), 0600), 0);

    auto loading = std::async (std::launch::async, [&] {
        juce::var value;
        return s.store.load ("theme", value);
    });
    // The wait is bounded so that a hang is reported as a failure.
    if (loading.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        // Let the blocked reader go, so that the failure is reported and not a hang.
        ::close (::open (s.file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
        // Opening the FIFO for writing above releases a reader blocked in open, so the future can
        // finish before the test fails.
        loading.wait();
        FAIL() << "reading waited on a pipe";
    }
    EXPECT_FALSE (loading.get());

    // Kept as it is beside the fresh file, like any other file that cannot be read.
    ASSERT_TRUE (s.store.store ("theme", "dark"));
    EXPECT_EQ (bytesOf (s.file).toString(), "{\r\n  \"theme\": \"dark\"\r\n}");
    struct stat kept = {};
    // lstat examines the entry itself without following links. S_ISFIFO shows the pipe itself was
    // set aside, not a copy of its contents.
    ASSERT_EQ (::lstat (s.file.getSiblingFile (".settings.damaged").getFullPathName().toRawUTF8(), &kept), 0);
    EXPECT_TRUE (S_ISFIFO (kept.st_mode));
}

TEST (SettingsStore, ReadsWhatOthersWroteWithinItsLimits)
{
    Store s;

    // Edited by hand: a byte-order mark, LF line ends, no layout.
    writeText (s.file, juce::String::fromUTF8 ("\xef\xbb\xbf{\"theme\":\"dark\",\n\"n\":[[1]]}"));
    juce::var value;
    ASSERT_TRUE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("dark"));

    // Nested as deep as the limit allows (the object is the first level).
    writeText (s.file, "{\"deep\": " + juce::String::repeatedString ("[", 63) + juce::String::repeatedString ("]", 63) + "}");
    // The object plus 63 arrays is the deepest nesting a load accepts.
    EXPECT_TRUE (s.store.load ("deep", value));

    // A member that is not there.
    EXPECT_FALSE (s.store.load ("other", value));

    // Too large to be a settings file, however valid.
    writeText (s.file, "{\"theme\": \"dark\"}" + juce::String::repeatedString (" ", static_cast<int> (SettingsStore::maxFileBytes)));
    // The file is valid JSON, but its size is over maxFileBytes by the length of the object text.
    EXPECT_FALSE (s.store.load ("theme", value));

    // A file that never ends (its size says 0).
    s.file.deleteFile();
    // /dev/zero reports size 0 yet never ends, so the load must bound its own read instead of
    // trusting the reported size.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (s.file, true));
    EXPECT_FALSE (s.store.load ("theme", value));
    ASSERT_TRUE (s.store.store ("theme", "light"));
    // The store replaces the link with a regular file rather than writing through it.
    EXPECT_FALSE (s.file.isSymbolicLink());
    EXPECT_TRUE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("light"));
}

TEST (SettingsStore, AFolderInThePlaceOfTheFileOrItsFolderFailsAndIsLeftAlone)
{
    {
        Store s;
        // Creating a child makes `.settings` a folder holding a file that must survive.
        s.file.getChildFile ("keep.txt").create();

        juce::var value;
        EXPECT_FALSE (s.store.load ("theme", value));
        EXPECT_FALSE (s.store.store ("theme", "dark"));
        EXPECT_TRUE (s.file.getChildFile ("keep.txt").existsAsFile());
        EXPECT_EQ (namesIn (s.file.getParentDirectory()), juce::StringArray (".settings", ".settings.lock")); // no temporary file left
    }
    {
        Store s;
        // This writes a file where the Vuded folder belongs, so the store cannot create the folder
        // it needs.
        writeText (s.file.getParentDirectory(), "a file where the folder should be");
        EXPECT_FALSE (s.store.store ("theme", "dark"));
        EXPECT_TRUE (s.file.getParentDirectory().existsAsFile());
    }
}

TEST (SettingsStore, RefusesValuesThatWouldNotReadBackAndKeepsTheFile)
{
    Store s;

    // In the file, the settings object is the first level of nesting.
    auto nested = [] (int levels) {
        // Builds the given number of nested arrays around 1; for example, nested (3) gives
        // [[[1]]].
        juce::var v = juce::Array<juce::var> { 1 };
        for (int i = 1; i < levels; ++i)
            v = juce::Array<juce::var> { v };
        return v;
    };
    // Together with the settings object this makes maxDepth levels, the deepest that stores and
    // reads back.
    const auto deepest = nested (SettingsStore::maxDepth - 1);
    ASSERT_TRUE (s.store.store ("deepest", deepest));
    juce::var loaded;
    ASSERT_TRUE (s.store.load ("deepest", loaded));
    EXPECT_EQ (oneLine (loaded), oneLine (deepest));
    // Each refused store must leave these bytes exactly as they are.
    const auto before = bytesOf (s.file);

    auto objectWithMethod = std::make_unique<juce::DynamicObject>();
    // The unique_ptr owns the object until release hands it to the var below.
    objectWithMethod->setMethod ("f", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });

    const std::vector<std::pair<const char*, juce::var>> refused {
        { "undefined", juce::var::undefined() },
        { "not a number", std::numeric_limits<double>::quiet_NaN() },
        { "infinity", std::numeric_limits<double>::infinity() },
        { "binary data", juce::var (juce::MemoryBlock (4, true)) },
        { "an object holding a method", juce::var (objectWithMethod.release()) },
        { "nested too deep", nested (SettingsStore::maxDepth) },
    };

    for (const auto& [what, value] : refused)
    {
        EXPECT_FALSE (s.store.store ("x", value)) << what;
        EXPECT_EQ (bytesOf (s.file), before) << what;
    }
    // An empty member name is refused as well.
    EXPECT_FALSE (s.store.store ("", "dark"));
    EXPECT_EQ (bytesOf (s.file), before);
}

TEST (SettingsStore, AStoreByAnotherInstanceSurvivesTheNextStoreOfThisOne)
{
    TempFolder base;
    SettingsStore first (base.get()), second (base.get());

    ASSERT_TRUE (first.store ("zoom", 2));
    ASSERT_TRUE (second.store ("theme", "dark"));
    // The theme written by second survives only if this store works from the file as it is now,
    // not from what first held before.
    ASSERT_TRUE (first.store ("zoom", 3));

    juce::var theme, zoom;
    ASSERT_TRUE (first.load ("theme", theme));
    ASSERT_TRUE (second.load ("zoom", zoom));
    EXPECT_EQ (theme, juce::var ("dark"));
    EXPECT_EQ (zoom, juce::var (3));
}

// Another instance, in this host or another, may read while this one writes.
TEST (SettingsStore, AReaderSeesTheOldFileOrTheNewOneNeverAPart)
{
    Store s;
    // Large enough that a write takes many system calls.
    const juce::String a = juce::String::repeatedString ("a", 300000);
    // The two values differ in content and length, so a torn or mixed read matches neither of
    // them.
    const juce::String b = juce::String::repeatedString ("b", 200000);
    ASSERT_TRUE (s.store.store ("theme", a));

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, torn { 0 };
    std::thread reader ([&] {
        // The reader uses its own SettingsStore, as another instance would. A failed load, or a
        // value that is neither a nor b, counts as torn.
        const SettingsStore other (s.base.get());
        while (! done)
        {
            juce::var value;
            if (! other.load ("theme", value) || (value.toString() != a && value.toString() != b))
                ++torn;
            ++reads;
        }
    });

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (s.store.store ("theme", i % 2 == 0 ? b : a));

    done = true;
    reader.join();
    // At least one read must have run, or a zero torn count would prove nothing.
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}

// Each store reads, changes and writes the whole file: without a lock
// between processes, two overlapping stores each write what they read, and
// one of them is lost while both report success.
TEST (SettingsStore, StoresFromSeveralProcessesAtOnceAreAllKept)
{
    Store s;
    ASSERT_TRUE (s.store.store ("theme", "dark"));

    // Four processes with 60 keys each give 240 distinct keys, which must all be present at the
    // end.
    constexpr int processes = 4, keysEach = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
    {
        // Each child gets a copy of the parent's memory, including s, but builds its own store on
        // the shared base folder.
        const auto pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            // The child only stores, and says by its exit status how many stores failed.
            const SettingsStore mine (s.base.get());
            // At most 60 failures, which fits in an exit status.
            int failed = 0;
            for (int k = 0; k < keysEach; ++k)
                failed += mine.store ("p" + juce::String (p) + "k" + juce::String (k), k) ? 0 : 1;
            ::_exit (failed);
        }
        children.push_back (pid);
    }

    for (const auto pid : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (WIFEXITED (status));
        // Each child must exit normally with zero failed stores.
        EXPECT_EQ (WEXITSTATUS (status), 0) << "stores that failed";
    }

    int kept = 0;
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < keysEach; ++k)
        {
            juce::var value;
            // A key counts only if it loads and holds the number that was stored under it.
            kept += s.store.load ("p" + juce::String (p) + "k" + juce::String (k), value) && value == juce::var (k);
        }
    EXPECT_EQ (kept, processes * keysEach);

    juce::var theme;
    // The theme stored before forking must survive all the children's writes.
    ASSERT_TRUE (s.store.load ("theme", theme));
    EXPECT_EQ (theme, juce::var ("dark"));
}

// A store stuck in another process (stopped in a debugger, say) holds the
// lock: this store gives up instead of hanging the message thread, and
// writes nothing.
TEST (SettingsStore, AStoreThatCannotTakeTheLockFailsAndLeavesTheFileAlone)
{
    Store s;
    ASSERT_TRUE (s.store.store ("theme", "dark"));
    const auto before = bytesOf (s.file);

    // A separate open file description, so its flock conflicts with the store's own lock even
    // within this process.
    const auto other = ::open (s.file.getSiblingFile (".settings.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX), 0);

    // The store must fail at once rather than wait for the lock, and must leave the file
    // unchanged.
    EXPECT_FALSE (s.store.store ("theme", "light"));
    EXPECT_EQ (bytesOf (s.file), before);

    ::close (other);
    // Closing the descriptor releases the lock, and the same store then succeeds.
    EXPECT_TRUE (s.store.store ("theme", "light"));
}
