// A model's feel: draws by inverse CDF from its quantiles, the file it lives
// in beside the model, and what a damaged one gives.
#include "EngineTestSupport.h"
#include "FeelTable.h"
#include "FeelTestSupport.h"

#include <bit>
#include <cmath>
#include <limits>

using namespace testing_support;

namespace
{
    // The header is six 32-bit fields, as the damage cases below write them: an identifying field
    // at byte 0, then the version at 4, the voice count at 8, the position count at 12, the class
    // count at 16 and the quantile count at 20.
    constexpr std::size_t headerSize = 24;
    // Each cell is a 4-byte count followed by nine offset quantiles and nine velocity-ratio
    // quantiles as 4-byte floats, so 4 + 72 = 76 bytes; a whole file is 24 + 528 × 76 = 40152
    // bytes.
    constexpr std::size_t cellSize = 4 + 2 * 9 * 4;

    // Two cells are filled: the snare at position 4, class 1, with a count of 40, and the closed
    // hat at position 2, class 0, whose offsets are all 0.1; every other cell stays as a fresh
    // table has it.
    FeelTable sampleTable()
    {
        FeelTable table;
        EXPECT_TRUE (table.set (SD, 4, 1, evenSpread (40)));
        auto late = evenSpread (3);
        for (auto& q : late.offset)
            q = 0.1f;
        EXPECT_TRUE (table.set (CH, 2, 0, late));
        return table;
    }

    std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // Writes the value lowest byte first, so each damage case lands exactly on the header field or
    // float it means to change.
    void putU32 (std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (std::size_t) i] = static_cast<std::uint8_t> (value >> (8 * i));
    }

    // Stores the float's bit pattern unchanged, so NaN and infinity reach the file exactly as
    // given.
    void putFloat (std::vector<std::uint8_t>& bytes, std::size_t at, float value) { putU32 (bytes, at, std::bit_cast<std::uint32_t> (value)); }

    // Where quantile i of a cell's offsets (or ratios) lies in the file.
    std::size_t offsetAt (int cell, int i) { return headerSize + (std::size_t) cell * cellSize + 4 + 4 * (std::size_t) i; }
    // offsetAt skips the header, the earlier cells and this cell's count, and the ratios follow
    // the nine offsets; for cell 0, quantile 0, the offset is at byte 28 and the ratio at 64.
    std::size_t ratioAt (int cell, int i) { return offsetAt (cell, i) + 9 * 4; }
}

TEST (FeelTable, DrawsByInverseCdfBetweenTheQuantiles)
{
    const auto table = sampleTable();
    EXPECT_FALSE (table.isEmpty());

    struct Case
    {
        double uOffset, uVelocity, offset, ratio;
    };
    // u = 1/16 falls halfway between the first two of nine quantiles (at u = 0 and 1/8), so the
    // expected -0.175 is halfway between -0.2 and -0.15. A u outside 0 to 1 is held at the nearer
    // end, giving -0.2 for -1 and 1.4 for 2.
    for (const auto& c : { Case { 0.0, 0.0, -0.2, 0.6 }, Case { 0.5, 0.5, 0.0, 1.0 }, Case { 1.0 / 16.0, 0.75, -0.175, 1.2 },
                           Case { 0.999999, 0.999999, 0.2, 1.4 }, Case { 1.0, 1.0, 0.2, 1.4 }, Case { -1.0, 2.0, -0.2, 1.4 } })
    {
        const auto d = table.draw (SD, 4, 1, c.uOffset, c.uVelocity);
        EXPECT_NEAR (d.offset, c.offset, 1e-5) << c.uOffset;
        EXPECT_NEAR (d.velocityRatio, c.ratio, 1e-5) << c.uVelocity;
    }

    // The other classes and positions of the voice are their own cells.
    EXPECT_EQ (table.draw (SD, 4, 0, 0.0, 0.0), FeelDraw {});
    // Every offset quantile of the hat cell is 0.1, so the draw is 0.1 whatever u is.
    EXPECT_NEAR (table.draw (CH, 2, 0, 0.3, 0.3).offset, 0.1, 1e-6);

    // Out of range, NaN or an empty table: the grid.
    for (const auto& [voice, position, velocityClass] : { std::tuple { -1, 4, 1 }, { Voices::count, 4, 1 }, { SD, -1, 1 }, { SD, 16, 1 }, { SD, 4, -1 }, { SD, 4, 3 } })
        EXPECT_EQ (table.draw (voice, position, velocityClass, 0.0, 0.0), FeelDraw {});
    // A default-constructed table has no filled cell, so even the snare cell gives the zero draw.
    EXPECT_EQ (FeelTable().draw (SD, 4, 1, 0.0, 0.0), FeelDraw {});
    EXPECT_TRUE (FeelTable().isEmpty());
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN u is taken as the low end, so the offset is the first quantile, -0.2.
    EXPECT_NEAR (table.draw (SD, 4, 1, nan, nan).offset, -0.2, 1e-6);
}

TEST (FeelTable, LargestEarlyOffsetIsTheEarliestQuantileOfAnyCell)
{
    FeelTable table;
    EXPECT_EQ (table.largestEarlyOffset(), 0.0);

    auto late = evenSpread (1);
    for (auto& q : late.offset)
        q = 0.25f;
    table.set (BD, 0, 2, late);
    EXPECT_EQ (table.largestEarlyOffset(), 0.0); // nothing early

    table.set (SD, 4, 1, evenSpread (5));
    // The earliest quantile here, -0.2, is reported as a positive lead of 0.2.
    EXPECT_NEAR (table.largestEarlyOffset(), 0.2, 1e-6);

    // Replacing the earliest cell lowers it again.
    table.set (SD, 4, 1, late);
    // The lead falls back to 0.0, so it is not simply the largest value ever seen.
    EXPECT_EQ (table.largestEarlyOffset(), 0.0);

    auto earliest = evenSpread (1);
    // This stays in order, because -maxOffset is at or below the other quantiles; it sits exactly
    // on the allowed bound and is accepted.
    earliest.offset.front() = -static_cast<float> (FeelTable::maxOffset);
    table.set (LT, 15, 0, earliest);
    EXPECT_NEAR (table.largestEarlyOffset(), FeelTable::maxOffset, 1e-6);
    // The lead can never exceed maxOffset, because set refuses any offset earlier than -maxOffset.
    EXPECT_LE (table.largestEarlyOffset(), FeelTable::maxOffset);
}

TEST (FeelTable, RefusesToHoldAnInvalidDistribution)
{
    FeelTable table;
    auto unsorted = evenSpread (1);
    // Swapping quantiles 2 and 3 breaks their ascending order.
    std::swap (unsorted.offset[2], unsorted.offset[3]);
    auto tooEarly = evenSpread (1);
    // -0.5 is earlier than the -maxOffset bound.
    tooEarly.offset[0] = -0.5f;
    auto nanRatio = evenSpread (1);
    nanRatio.velocityRatio[4] = std::numeric_limits<float>::quiet_NaN();

    for (const auto& d : { unsorted, tooEarly, nanRatio })
        EXPECT_FALSE (table.set (SD, 0, 0, d));
    EXPECT_FALSE (table.set (Voices::count, 0, 0, evenSpread (1)));
    // A refused set leaves the table as it was, so after four refusals it is still empty.
    EXPECT_TRUE (table.isEmpty());
}

TEST (FeelTable, WritesAndReadsBackTheSameTable)
{
    const auto table = sampleTable();
    const auto bytes = table.write();
    // Every cell is written, filled or not: 24 + 528 × 76 = 40152 bytes.
    EXPECT_EQ (bytes.getSize(), headerSize + 11 * 16 * 3 * cellSize);

    juce::String error;
    const auto back = FeelTable::read (bytes, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (back == table);
    EXPECT_EQ (back.distribution (SD, 4, 1).count, 40u);
    // The header has no field for the lead, so read must rebuild it from the cells.
    EXPECT_EQ (back.largestEarlyOffset(), table.largestEarlyOffset());
    // Writing what was read gives identical bytes, so nothing is lost or altered on the way
    // through.
    EXPECT_EQ (back.write(), bytes);
}

TEST (FeelTable, DamagedFilesGiveAnEmptyTableAndSayWhat)
{
    const auto good = bytesOf (sampleTable().write());
    // This is cell 527, which the messages name as CY, position 15, class 2; cell 0 is BD,
    // position 0, class 0, which fits cells running by voice, then position, then class.
    const auto lastCell = 11 * 16 * 3 - 1;

    struct Case
    {
        const char* kind;
        std::function<void (std::vector<std::uint8_t>&)> damage;
        const char* problem;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases {
        { "empty", [] (auto& b) { b.clear(); }, "is too short for a feel file (0 bytes)" },
        { "header cut short", [] (auto& b) { b.resize (headerSize - 1); }, "is too short for a feel file (23 bytes)" },
        { "another kind of file", [] (auto& b) { b[0] = 'M'; }, "is not a feel file" },
        { "a later version", [] (auto& b) { putU32 (b, 4, 2); }, "is a feel file of version 2, not 1" },
        { "more voices", [] (auto& b) { putU32 (b, 8, 12); }, "has 12 voices where 11 are expected" },
        { "fewer positions", [] (auto& b) { putU32 (b, 12, 8); }, "has 8 positions where 16 are expected" },
        { "more classes", [] (auto& b) { putU32 (b, 16, 4); }, "has 4 velocity classes where 3 are expected" },
        { "huge quantile count", [] (auto& b) { putU32 (b, 20, 0xffffffffu); }, "has 4294967295 quantiles where 9 are expected" },
        { "truncated in a cell", [] (auto& b) { b.resize (b.size() - 3); }, "has 40149 bytes where 40152 are expected" },
        { "a byte too many", [] (auto& b) { b.push_back (0); }, "has 40153 bytes where 40152 are expected" },
        { "NaN offset", [] (auto& b) { putFloat (b, offsetAt (0, 0), std::numeric_limits<float>::quiet_NaN()); },
          "voice BD, position 0, velocity class 0: offset quantile 0 is not a finite number" },
        { "infinite ratio", [&] (auto& b) { putFloat (b, ratioAt (lastCell, 8), inf); },
          "voice CY, position 15, velocity class 2: velocity ratio quantile 8 is not a finite number" },
        { "offset past a third", [] (auto& b) { putFloat (b, offsetAt (5, 8), 0.34f); }, "offset quantile 8 is 0.34, outside -0.3333 to 0.3333" },
        { "negative ratio", [] (auto& b) { putFloat (b, ratioAt (7, 0), -0.1f); }, "velocity ratio quantile 0 is -0.1, outside 0 to 2" },
        { "ratio above two", [] (auto& b) { putFloat (b, ratioAt (7, 8), 2.5f); }, "velocity ratio quantile 8 is 2.5, outside 0 to 2" },
        { "offsets out of order", [] (auto& b) { putFloat (b, offsetAt (3, 4), -0.1f); }, "offset quantiles are not in order at 4" },
        { "ratios out of order", [] (auto& b) { putFloat (b, ratioAt (3, 0), 1.5f); }, "velocity ratio quantiles are not in order at 1" },
    };

    // Each case damages its own copy of the good bytes. Any damage must give an empty table whose
    // draws fall on the grid.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        auto bytes = good;
        c.damage (bytes);
        juce::String error;
        const auto table = FeelTable::read (juce::MemoryBlock (bytes.data(), bytes.size()), error);
        EXPECT_TRUE (table.isEmpty());
        // The check uses contains rather than equality, so the message may carry more text around
        // the stated problem.
        EXPECT_TRUE (error.contains (c.problem)) << error;
        EXPECT_EQ (table.draw (SD, 4, 1, 0.0, 0.0), FeelDraw {});
    }
}

TEST (FeelTable, LoadsTheFileBesideTheModel)
{
    TempFolder folder;
    const auto model = folder.file ("3.bin");
    // Only the last extension is replaced, so my.groove.bin becomes my.groove.feel.
    EXPECT_EQ (FeelTable::fileBeside (model), folder.file ("3.feel"));
    EXPECT_EQ (FeelTable::fileBeside (folder.file ("my.groove.bin")), folder.file ("my.groove.feel"));

    // The error starts out non-empty, which shows that loadBeside clears it when no file exists.
    juce::String error = "stale";
    EXPECT_TRUE (FeelTable::loadBeside (model, error).isEmpty()); // none: plays on the grid, no complaint
    EXPECT_TRUE (error.isEmpty()) << error;

    const auto written = sampleTable().write();
    folder.file ("3.feel").replaceWithData (written.getData(), written.getSize());
    EXPECT_TRUE (FeelTable::loadBeside (model, error) == sampleTable());
    EXPECT_TRUE (error.isEmpty()) << error;

    // The text is longer than the 24-byte header, so reading fails on the identifying field rather
    // than on length.
    folder.file ("3.feel").replaceWithText ("plain text, long enough for a header");
    EXPECT_TRUE (FeelTable::loadBeside (model, error).isEmpty());
    EXPECT_EQ (error, "is not a feel file");

    folder.file ("3.feel").deleteFile();
    // A folder in the file's place must also give an empty table, with an error that mentions a
    // folder.
    folder.file ("3.feel").createDirectory();
    EXPECT_TRUE (FeelTable::loadBeside (model, error).isEmpty());
    EXPECT_TRUE (error.contains ("folder")) << error;
}
