/*
 * Serialises an in-memory trie in pre-order, little-endian. Each node is written as an 8-byte
 * header (next-sibling offset, key, a has-children byte and an entry count), then 8 bytes per
 * entry, then its children in order. subtreeSize gives the byte count of a node with all its
 * descendants, which serves both as the sibling offset and as the buffer's reservation.
 */
#include "ModelWriter.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr std::size_t maxEntries = 255;

    void put32 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    void put16 (std::vector<std::uint8_t>& out, std::uint16_t value)
    {
        out.push_back (static_cast<std::uint8_t> (value));
        out.push_back (static_cast<std::uint8_t> (value >> 8));
    }

    void write (const ModelWriter::Node& node, bool lastSibling, std::vector<std::uint8_t>& out)
    {
        const auto numEntries = std::min (node.entries.size(), maxEntries);
        // A parent's last child gets 0. Any other child points past its whole subtree to its next
        // sibling: a leaf with 2 entries is 8 + 16 = 24 bytes.
        put32 (out, lastSibling ? 0u : static_cast<std::uint32_t> (ModelWriter::subtreeSize (node)));
        put16 (out, node.key);
        out.push_back (node.children.empty() ? 0 : 1);
        out.push_back (static_cast<std::uint8_t> (numEntries));

        for (std::size_t i = 0; i < numEntries; ++i)
        {
            std::uint32_t bits = 0;
            // The weight is stored as its raw float bits, copied rather than converted.
            std::memcpy (&bits, &node.entries[i].weight, sizeof (bits));
            put32 (out, bits);
            put16 (out, node.entries[i].nextStep);
            put16 (out, 0);
        }

        for (std::size_t i = 0; i < node.children.size(); ++i)
            write (node.children[i], i + 1 == node.children.size(), out);
    }
}

std::size_t ModelWriter::subtreeSize (const Node& node)
{
    // This caps entries exactly as write does, so offsets match the bytes written.
    auto size = 8 + 8 * std::min (node.entries.size(), maxEntries);
    for (const auto& child : node.children)
        size += subtreeSize (child);
    return size;
}

std::vector<std::uint8_t> ModelWriter::serialise (const Node& root)
{
    std::vector<std::uint8_t> out;
    out.reserve (subtreeSize (root));
    write (root, true, out);
    return out;
}
