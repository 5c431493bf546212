// A model is checked whole before it is used, and only a regular file of a
// sane size is read as one.
#include "EngineTestSupport.h"
#include "ModelCheck.h"
#include "ModelReader.h"
#include "Utf8Text.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

TEST (ModelCheck, RefusesEachKindOfDamageAndSaysWhat)
{
    for (const auto& damaged : damagedModels())
    {
        SCOPED_TRACE (damaged.kind);
        const auto result = ModelCheck::check (ModelFile (damaged.bytes.data(), damaged.bytes.size()));
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.problem.contains (damaged.problem)) << result.problem;
        EXPECT_TRUE (result.problem.isNotEmpty());

        // The same bytes as a file: refused as damaged, before any generation.
        TempFolder folder;
        writeBytes (folder.file ("m.bin"), damaged.bytes);
        const auto read = ModelReader::read (folder.file ("m.bin"));
        EXPECT_FALSE (read.bytes.has_value());
        EXPECT_EQ (read.problem, ModelReader::Problem::damaged);
        EXPECT_EQ (read.reason, "is damaged: " + result.problem);
    }
}

TEST (ModelCheck, PassesWholeModelsAndCountsWhatItWalked)
{
    for (const auto& root : { rockModel(), twoChoiceModel (1 << CB, 1 << CY, 1.0f, 0.0f) })
    {
        const auto bytes = ModelWriter::serialise (root);
        const auto result = ModelCheck::check (ModelFile (bytes.data(), bytes.size()));
        EXPECT_TRUE (result.ok) << result.problem;
        EXPECT_EQ (result.bytesUsed, bytes.size());
        EXPECT_EQ (result.nodesPerDepth, (std::vector<std::int64_t> { 1, static_cast<std::int64_t> (root.children.size()) }));
        EXPECT_EQ (result.entries, static_cast<std::int64_t> (2 * root.children.size()));
    }
}

TEST (ModelCheck, OverlappingSubtreesAreNotWalkedAgain)
{
    // Each of 200 nodes has a child right after it and a sibling at the same
    // place: a walk that followed both would take 2^200 steps. The check
    // stops at the first sibling offset that is not its subtree's size.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 200; ++i)
        bytes.insert (bytes.end(), { 8, 0, 0, 0, 1, 0, 1, 0 });
    bytes.insert (bytes.end(), { 0, 0, 0, 0, 1, 0, 0, 0 });
    const auto result = ModelCheck::check (ModelFile (bytes.data(), bytes.size()));
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.problem.contains ("next sibling is 8 bytes on, but its subtree takes 16")) << result.problem;
}

TEST (ModelReader, ReadsOnlyRegularFilesOfAModelsSize)
{
    TempFolder folder;
    const auto valid = ModelWriter::serialise (rockModel());
    folder.file ("valid.bin").replaceWithData (valid.data(), valid.size());
    folder.file ("a folder.bin").createDirectory();
    ASSERT_EQ (::mkfifo (folder.file ("fifo.bin").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", folder.file ("zeros.bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (folder.file ("valid.bin").getFullPathName().toRawUTF8(), folder.file ("link.bin").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (folder.file ("nothing").getFullPathName().toRawUTF8(), folder.file ("dangling.bin").getFullPathName().toRawUTF8()), 0);
    // Sparse: no disk is used, but it is larger than any model may be.
    ASSERT_EQ (::truncate ((folder.file ("huge.bin").create(), folder.file ("huge.bin").getFullPathName().toRawUTF8()), ModelReader::maxBytes + 1), 0);

    struct Case
    {
        const char* name;
        ModelReader::Problem problem;
        const char* reason;
    };
    const Case cases[] {
        { "valid.bin", ModelReader::Problem::none, "" },
        { "link.bin", ModelReader::Problem::none, "" },
        { "missing.bin", ModelReader::Problem::missing, "does not exist" },
        { "dangling.bin", ModelReader::Problem::missing, "does not exist" },
        { "a folder.bin", ModelReader::Problem::notAFile, "is a folder, not a model file" },
        { "fifo.bin", ModelReader::Problem::notAFile, "is a named pipe, not a model file" }, // never opened: it would block
        { "zeros.bin", ModelReader::Problem::notAFile, "is a device, not a model file" },
        { "huge.bin", ModelReader::Problem::tooLarge, "is 67108865 bytes, more than the 64 MiB it may have: not a model" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = ModelReader::read (folder.file (c.name));
        EXPECT_EQ (read.problem, c.problem);
        EXPECT_EQ (read.reason, c.reason);
        EXPECT_EQ (read.bytes.has_value(), c.problem == ModelReader::Problem::none);
        if (read.bytes.has_value())
            EXPECT_EQ (read.bytes->getSize(), valid.size());
    }
}

TEST (Utf8Text, AcceptsOnlyWellFormedUtf8)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] {
        { "", true },
        { "plain", true },
        { "caf\xc3\xa9", true },
        { "\xe2\x80\x9c\xf0\x9f\xa5\x81", true }, // a quote and a drum
        { "\x80", false }, // a continuation alone
        { "\xc0", false }, // a lead byte at the end
        { "\xc0\xaf", false }, // overlong '/'
        { "caf\xe9", false }, // Latin-1
        { "\xed\xa0\x80", false }, // a surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf0\x9f\xa5", false }, // cut short
        { std::string ("a\0b", 3), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::isValid (c.bytes), c.valid) << c.bytes;
}
