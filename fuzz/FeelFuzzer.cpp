// Arbitrary bytes as a feel file, both whole and laid over the cells of a
// good one (so that the header passes and the cells' checks are what is
// tried): a file read must never read outside the data; one accepted must
// write back to the same bytes, and every draw from it must stay within the
// bounds playback relies on.
#include "FeelTable.h"

#include <cmath>
#include <cstring>

namespace
{
    const juce::MemoryBlock& goodFile()
    {
        static const auto bytes = [] {
            FeelTable table;
            FeelTable::Distribution d;
            for (int i = 0; i < FeelTable::numQuantiles; ++i)
                d.offset[(std::size_t) i] = -0.25f + 0.05f * (float) i;
            table.set (0, 0, 0, d);
            return table.write();
        }();
        return bytes;
    }

    void tryBytes (const juce::MemoryBlock& bytes, const std::uint8_t* data, std::size_t size)
    {
        juce::String error;
        const auto table = FeelTable::read (bytes, error);
        if (table.isEmpty() != error.isNotEmpty())
            __builtin_trap();
        if (table.isEmpty())
            return;

        if (table.write() != bytes)
            __builtin_trap();

        const auto early = table.largestEarlyOffset();
        if (! (early >= 0.0 && early <= FeelTable::maxOffset))
            __builtin_trap();

        for (int voice = 0; voice < Voices::count; ++voice)
            for (int position = 0; position < Pattern::barPositions; ++position)
                for (int c = 0; c < FeelTable::numClasses; ++c)
                {
                    const auto k = static_cast<std::size_t> ((voice * 16 + position) * 3 + c);
                    const auto u = size > 0 ? data[k % size] / 255.0 : 0.5;
                    const auto d = table.draw (voice, position, c, u, 1.0 - u);
                    if (! (std::abs (d.offset) <= FeelTable::maxOffset && d.offset >= -early - 1e-9 && d.velocityRatio >= 0.0
                           && d.velocityRatio <= FeelTable::maxVelocityRatio))
                        __builtin_trap();
                }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    tryBytes (juce::MemoryBlock (data, size), data, size);

    // Over the cells of a good file, from just after its header.
    auto overlaid = goodFile();
    const std::size_t header = 24;
    std::memcpy (static_cast<std::uint8_t*> (overlaid.getData()) + header, data, std::min (size, overlaid.getSize() - header));
    tryBytes (overlaid, data, size);
    return 0;
}
