/*
 * Reads, checks and writes the feel file, and keeps the table's derived fields in step with its
 * cells. Reader decodes little-endian u32 and float32 from a byte pointer, and putU32 encodes them
 * the same way. read checks the header field by field, then passes each cell through problemWith
 * and stores it with set. write emits the same layout. loadBeside fetches the file next to a model
 * through RegularFile and hands the bytes to read.
 */
#include "FeelTable.h"
#include "RegularFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
    constexpr char magic[4] = { 'O', 'V', 'F', 'L' };
    // The magic plus five u32s: version and the four sizes, 24 bytes. A cell is its count plus
    // nine offset and nine ratio floats, 4 + 72 = 76 bytes.
    constexpr std::size_t headerSize = 4 + 5 * 4;
    constexpr std::size_t cellSize = 4 + 2 * FeelTable::numQuantiles * 4;

    // Little-endian on every machine, one byte at a time.
    struct Reader
    {
        // Not owned, and never bounds-checked here: read checks the block's size before each
        // stretch it reads.
        const std::uint8_t* bytes;
        std::size_t at = 0;

        std::uint32_t u32() noexcept
        {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= static_cast<std::uint32_t> (bytes[at++]) << (8 * i);
            return value;
        }

        // The bits are taken as they are, so NaN and infinities come through and problemWith
        // rejects them.
        float f32() noexcept { return std::bit_cast<float> (u32()); }
    };

    void putU32 (juce::MemoryOutputStream& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
    }

    // At most four decimals, without trailing zeros: "0.3333", "2".
    juce::String shortNumber (double value)
    {
        // Four fixed decimals, then trimmed: 2.0 gives "2.0000", then "2.", then "2". A tiny
        // negative such as -0.00001 gives "-0.0000", then "-0", which the next line maps to "0".
        auto text = juce::String (value, 4);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? "0" : text;
    }
}

const FeelTable::Distribution& FeelTable::distribution (int voice, int position, int velocityClass) const noexcept
{
    // Zero offsets and ratio 1: the grid's draw.
    static const Distribution grid;
    if (voice < 0 || voice >= Voices::count || position < 0 || position >= Pattern::barPositions || velocityClass < 0 || velocityClass >= numClasses)
        return grid;
    return cells[static_cast<std::size_t> (cellIndex (voice, position, velocityClass))];
}

juce::String FeelTable::problemWith (const Distribution& d)
{
    // The file stores float32: what is checked is what is drawn from.
    auto checkRow = [] (const std::array<float, numQuantiles>& q, double low, double high, const char* name) -> juce::String {
        // Reports only the first failure, in the order finite, within bounds, not below the
        // previous quantile.
        for (std::size_t i = 0; i < q.size(); ++i)
        {
            if (! std::isfinite (q[i]))
                return juce::String (name) + " quantile " + juce::String ((int) i) + " is not a finite number";
            if (q[i] < low || q[i] > high)
                return juce::String (name) + " quantile " + juce::String ((int) i) + " is " + shortNumber (q[i]) + ", outside " + shortNumber (low) + " to " + shortNumber (high);
            if (i > 0 && q[i] < q[i - 1])
                return juce::String (name) + " quantiles are not in order at " + juce::String ((int) i);
        }
        return {};
    };

    // maxOffset as the nearest float32 that does not exceed it either way.
    const auto bound = static_cast<double> (static_cast<float> (maxOffset));
    if (auto p = checkRow (d.offset, -bound, bound, "offset"); p.isNotEmpty())
        return p;
    return checkRow (d.velocityRatio, 0.0, maxVelocityRatio, "velocity ratio");
}

bool FeelTable::set (int voice, int position, int velocityClass, const Distribution& d)
{
    if (voice < 0 || voice >= Voices::count || position < 0 || position >= Pattern::barPositions || velocityClass < 0 || velocityClass >= numClasses
        || problemWith (d).isNotEmpty())
        return false;

    cells[static_cast<std::size_t> (cellIndex (voice, position, velocityClass))] = d;
    empty = false;
    // Rebuilt over every cell. front() is a cell's lowest offset, since quantiles are checked
    // non-decreasing. Fronts of -0.1 and 0.05 give 0.1. A table of only late cells stays at 0.
    largestEarly = 0.0;
    for (const auto& cell : cells)
        largestEarly = std::max (largestEarly, -static_cast<double> (cell.offset.front()));
    largestEarly = std::min (largestEarly, maxOffset);
    return true;
}

FeelTable FeelTable::read (const juce::MemoryBlock& bytes, juce::String& error)
{
    error.clear();
    const auto size = bytes.getSize();
    // Compared only after the header, so a file of another shape is reported by the size that
    // differs rather than by its byte count.
    const auto expected = headerSize + cellSize * static_cast<std::size_t> (numCells);

    if (size < headerSize)
    {
        error = "is too short for a feel file (" + juce::String ((juce::int64) size) + " bytes)";
        return {};
    }
    if (std::memcmp (bytes.getData(), magic, sizeof (magic)) != 0)
    {
        error = "is not a feel file";
        return {};
    }

    // Starts just past the magic already compared.
    Reader in { static_cast<const std::uint8_t*> (bytes.getData()), sizeof (magic) };
    if (const auto v = in.u32(); v != version)
    {
        error = "is a feel file of version " + juce::String (v) + ", not " + juce::String (version);
        return {};
    }

    const std::array<std::uint32_t, 4> sizes { Voices::count, Pattern::barPositions, numClasses, numQuantiles };
    const std::array<const char*, 4> names { "voices", "positions", "velocity classes", "quantiles" };
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        if (const auto n = in.u32(); n != sizes[i])
        {
            error = "has " + juce::String (n) + " " + names[i] + " where " + juce::String (sizes[i]) + " are expected";
            return {};
        }
    }

    if (size != expected)
    {
        error = "has " + juce::String ((juce::int64) size) + " bytes where " + juce::String ((juce::int64) expected) + " are expected";
        return {};
    }

    FeelTable table;
    for (int c = 0; c < numCells; ++c)
    {
        Distribution d;
        d.count = in.u32();
        for (auto& q : d.offset)
            q = in.f32();
        for (auto& q : d.velocityRatio)
            q = in.f32();

        if (const auto problem = problemWith (d); problem.isNotEmpty())
        {
            // Undoes cellIndex, c = (voice * barPositions + position) * numClasses + class. With
            // 16 positions and 3 classes, c = 50 gives voice 1, position 0, class 2.
            const auto voice = c / (Pattern::barPositions * numClasses);
            const auto position = (c / numClasses) % Pattern::barPositions;
            error = "is damaged: voice " + juce::String (Voices::codes[(std::size_t) voice]) + ", position " + juce::String (position)
                  + ", velocity class " + juce::String (c % numClasses) + ": " + problem;
            return {};
        }
        // The check above already passed and the indices come from c < numCells, so this succeeds.
        // It also clears empty and updates largestEarly.
        table.set (c / (Pattern::barPositions * numClasses), (c / numClasses) % Pattern::barPositions, c % numClasses, d);
    }
    return table;
}

juce::MemoryBlock FeelTable::write() const
{
    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    putU32 (out, version);
    // Same order as read checks them.
    for (const auto n : { Voices::count, Pattern::barPositions, numClasses, numQuantiles })
        putU32 (out, static_cast<std::uint32_t> (n));

    for (const auto& d : cells)
    {
        putU32 (out, d.count);
        // Written as raw bits, so read gets back exactly the floats that were checked and drawn
        // from.
        for (const auto q : d.offset)
            putU32 (out, std::bit_cast<std::uint32_t> (q));
        for (const auto q : d.velocityRatio)
            putU32 (out, std::bit_cast<std::uint32_t> (q));
    }
    return out.getMemoryBlock();
}

juce::File FeelTable::fileBeside (const juce::File& modelFile)
{
    // "kit.model" gives "kit.feel" in the same folder.
    return modelFile.getSiblingFile (modelFile.getFileNameWithoutExtension() + ".feel");
}

FeelTable FeelTable::loadBeside (const juce::File& modelFile, juce::String& error)
{
    error.clear();
    const auto file = fileBeside (modelFile);
    // maxFileBytes (1 MiB) is the limit handed to RegularFile.
    auto result = RegularFile::read (file.getFullPathName().toStdString(), maxFileBytes);
    // No feel file is not an error: the error stays cleared and the model plays on the grid.
    if (result.problem == RegularFile::Problem::missing)
        return {};
    if (! result.bytes.has_value())
    {
        error = result.reason;
        return {};
    }
    return read (*result.bytes, error);
}
