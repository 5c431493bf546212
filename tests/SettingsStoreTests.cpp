/*
 * Tests SettingsStore through the file it keeps on disk. Each test builds a store over a fresh
 * temporary base folder, calls store and load, and checks the exact bytes written with bytesOf.
 * writeBytes and writeText plant damaged, foreign or oversized files beforehand. The cases cover
 * layout and member order, a round trip of every JSON type, depth and size limits, refused values,
 * a folder in the file's place, and two instances or a concurrent reader sharing one file.
 */
#include "EngineTestSupport.h"
#include "SettingsStore.h"

#include <atomic>
#include <thread>

using namespace testing_support;

namespace
{
    juce::var json (const char* text) { return juce::JSON::parse (text); }
    // Passing true gives a compact one-line form, so two values can be compared as text, with
    // type-dependent formatting such as 3.0 against 3 showing up.
    juce::String oneLine (const juce::var& v) { return juce::JSON::toString (v, true); }

    // Reads the raw bytes, so line ends and any byte-order mark are seen exactly as written.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // The parent folders are made first because the store's file lies two folders below the base,
    // and they do not exist until a first store.
    void writeBytes (const juce::File& file, const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        // Writes the UTF-8 bytes only, without the terminating null.
        writeBytes (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Member order matters: base is declared before store, so the folder exists when store is
    // built, and file is the path the first test expects the store to report.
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

    juce::var value ("untouched");
    // A missing file makes load return false and leaves the output var as it was.
    EXPECT_FALSE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("untouched"));

    ASSERT_TRUE (s.store.store ("theme", "dark"));
    EXPECT_EQ (bytesOf (s.file).toString(), "{\r\n  \"theme\": \"dark\"\r\n}");

    ASSERT_TRUE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("dark"));

    // Nothing but the file is left in the folder (the temporary file is gone).
    EXPECT_EQ (s.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    // The filtered count is 0 because the settings file's name starts with a dot; the unfiltered
    // count of 1 shows no temporary file remains.
    EXPECT_EQ (s.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SettingsStore, ReplacesAValueInPlaceAndKeepsTheOthersInTheirOrder)
{
    Store s;
    ASSERT_TRUE (s.store.store ("zoom", 2));
    ASSERT_TRUE (s.store.store ("theme", "dark"));
    ASSERT_TRUE (s.store.store ("accent", json ("{\"r\": 1}")));
    // Storing an existing key again must rewrite that member where it stands, not append a second
    // one.
    ASSERT_TRUE (s.store.store ("theme", "light"));

    const auto text = bytesOf (s.file).toString();
    EXPECT_EQ (text, "{\r\n  \"zoom\": 2,\r\n  \"theme\": \"light\",\r\n  \"accent\": {\r\n    \"r\": 1\r\n  }\r\n}");
    EXPECT_FALSE (text.contains ("dark"));
}

TEST (SettingsStore, ValuesOfEveryJsonTypeReadBackUnchanged)
{
    struct Case
    {
        const char* name;
        juce::var value;
        // Member predicate of var, so each case names the type its value must read back as.
        bool (juce::var::*isType)() const noexcept;
    };

    // 42 fits an int while 1 << 40 needs int64, and 3.0 must stay a double rather than read back
    // as an integer.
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
        // Doubles are also compared as numbers, which catches a value whose printed text matches
        // but whose parsed value differs.
        if (c.value.isDouble())
        {
            EXPECT_EQ (static_cast<double> (loaded), static_cast<double> (c.value)) << c.name;
        }
    }
}

TEST (SettingsStore, DamagedFilesReadAsNothingAndAStoreReplacesThemWithOneSetting)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };

    // In the last case, 64 brackets plus the object make 65 levels, one more than the 63 plus the
    // object that the next test reads successfully.
    const std::vector<Case> cases {
        { "empty", "" },
        { "invalid JSON", "{\"theme\": \"dark\"" },
        { "an array", "[\"theme\", \"dark\"]" },
        { "a text", "\"dark\"" },
        { "a number", "5" },
        { "invalid UTF-8", "{\"theme\": \"d\xff\xfe\x80rk\"}" },
        { "nesting that would exhaust the reader's stack", "{\"theme\": " + std::string (200000, '[') },
        { "nesting just too deep", "{\"theme\": " + std::string (64, '[') + std::string (64, ']') + "}" },
    };

    for (const auto& c : cases)
    {
        Store s;
        writeBytes (s.file, c.bytes.data(), c.bytes.size());

        juce::var value ("untouched");
        EXPECT_FALSE (s.store.load ("theme", value)) << c.what;
        EXPECT_EQ (value, juce::var ("untouched")) << c.what;

        // A store over a damaged file replaces it with a file holding only the new member, rather
        // than failing.
        ASSERT_TRUE (s.store.store ("zoom", 2)) << c.what;
        EXPECT_EQ (bytesOf (s.file).toString(), "{\r\n  \"zoom\": 2\r\n}") << c.what;
    }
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
    EXPECT_TRUE (s.store.load ("deep", value));

    // A member that is not there.
    EXPECT_FALSE (s.store.load ("other", value));

    // Too large to be a settings file, however valid.
    writeText (s.file, "{\"theme\": \"dark\"}" + juce::String::repeatedString (" ", static_cast<int> (SettingsStore::maxFileBytes)));
    EXPECT_FALSE (s.store.load ("theme", value));

    // A file that never ends (its size says 0).
    s.file.deleteFile();
    // The link's target reports size 0 but never ends, so a load that trusted the size or read to
    // the end would misbehave; the store then puts a regular file in the link's place.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (s.file, true));
    EXPECT_FALSE (s.store.load ("theme", value));
    ASSERT_TRUE (s.store.store ("theme", "light"));
    EXPECT_FALSE (s.file.isSymbolicLink());
    EXPECT_TRUE (s.store.load ("theme", value));
    EXPECT_EQ (value, juce::var ("light"));
}

TEST (SettingsStore, AFolderInThePlaceOfTheFileOrItsFolderFailsAndIsLeftAlone)
{
    {
        Store s;
        // Makes a folder named like the settings file, holding keep.txt.
        s.file.getChildFile ("keep.txt").create();

        juce::var value;
        EXPECT_FALSE (s.store.load ("theme", value));
        EXPECT_FALSE (s.store.store ("theme", "dark"));
        EXPECT_TRUE (s.file.getChildFile ("keep.txt").existsAsFile());
        // The one child is the folder standing in the file's place.
        EXPECT_EQ (s.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary file left
    }
    {
        Store s;
        // A file stands where the settings file's folder should be.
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
        juce::var v = juce::Array<juce::var> { 1 };
        for (int i = 1; i < levels; ++i)
            v = juce::Array<juce::var> { v };
        return v;
    };
    // maxDepth - 1 arrays inside the settings object come to exactly maxDepth levels, the most
    // that is accepted.
    const auto deepest = nested (SettingsStore::maxDepth - 1);
    ASSERT_TRUE (s.store.store ("deepest", deepest));
    juce::var loaded;
    ASSERT_TRUE (s.store.load ("deepest", loaded));
    EXPECT_EQ (oneLine (loaded), oneLine (deepest));
    const auto before = bytesOf (s.file);

    auto objectWithMethod = std::make_unique<juce::DynamicObject>();
    objectWithMethod->setMethod ("f", [] (const juce::var::NativeFunctionArgs&) { return juce::var(); });

    // The first three have no JSON form; the others cannot be written as JSON either, or would
    // read back as deeper than the limit.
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
    // An empty key is refused, and the file keeps its old bytes.
    EXPECT_FALSE (s.store.store ("", "dark"));
    EXPECT_EQ (bytesOf (s.file), before);
}

TEST (SettingsStore, AStoreByAnotherInstanceSurvivesTheNextStoreOfThisOne)
{
    TempFolder base;
    SettingsStore first (base.get()), second (base.get());

    ASSERT_TRUE (first.store ("zoom", 2));
    ASSERT_TRUE (second.store ("theme", "dark"));
    // This third store must not write back first's view of the file from before second's store.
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
    // a and b differ in length and letter, so any partly written or mixed file matches neither.
    const juce::String b = juce::String::repeatedString ("b", 200000);
    ASSERT_TRUE (s.store.store ("theme", a));

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, torn { 0 };
    std::thread reader ([&] {
        const SettingsStore other (s.base.get());
        while (! done)
        {
            juce::var value;
            // A failed load also counts as torn, since the file exists from the first store on.
            if (! other.load ("theme", value) || (value.toString() != a && value.toString() != b))
                ++torn;
            ++reads;
        }
    });

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (s.store.store ("theme", i % 2 == 0 ? b : a));

    done = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}
