/*
 * Reads trie nodes from the raw bytes and walks from parent to child. nodeAt is where bounds are
 * checked. firstChild and nextSibling compute offsets from the pre-order layout and pass them
 * through nodeAt. findChild uses the index when one is attached and otherwise scans the sibling
 * chain. descendPath follows a context down one token per level.
 */
#include "ModelFile.h"
#include "ModelIndex.h"

std::optional<ModelFile::TrieNode> ModelFile::nodeAt (std::size_t offset) const noexcept
{
    if (bytes == nullptr || offset >= numBytes || numBytes - offset < nodeHeaderSize)
        return std::nullopt;

    TrieNode node;
    node.offset = offset;
    // Header layout: bytes 0–3 hold the sibling offset, 4–5 the key, 6 the children flag and 7 the
    // entry count, so a node holds at most 255 entries.
    node.nextSiblingOffset = readU32 (offset);
    node.key = readU16 (offset + 4);
    node.hasChildren = bytes[offset + 6] != 0;
    node.entryCount = bytes[offset + 7];

    // Dividing avoids overflow. Example: with 30 bytes, offset 10 leaves 12 bytes after the
    // header, room for one entry, so a count of 2 is refused.
    if ((numBytes - offset - nodeHeaderSize) / entrySize < static_cast<std::size_t> (node.entryCount))
        return std::nullopt;

    return node;
}

std::optional<ModelFile::TrieNode> ModelFile::firstChild (const TrieNode& parent) const noexcept
{
    if (! parent.hasChildren)
        return std::nullopt;

    return nodeAt (parent.offset + nodeHeaderSize + entrySize * static_cast<std::size_t> (parent.entryCount));
}

std::optional<ModelFile::TrieNode> ModelFile::nextSibling (const TrieNode& node) const noexcept
{
    // Offsets are unsigned and always forward; zero ends the chain.
    if (node.nextSiblingOffset == 0)
        return std::nullopt;

    return nodeAt (node.offset + node.nextSiblingOffset);
}

std::optional<ModelFile::TrieNode> ModelFile::findChild (const TrieNode& parent, StepToken key) const noexcept
{
    if (index != nullptr && index->hasChildIndex())
        return parent.hasChildren ? index->findChild (parent, key) : std::nullopt;

    for (auto child = firstChild (parent); child.has_value(); child = nextSibling (*child))
        if (child->key == key)
            return child;

    return std::nullopt;
}

ModelFile::Descent ModelFile::descend (const StepToken* context, int contextLength) const noexcept
{
    Path path;
    Descent result;
    const auto depth = descendPath (context, contextLength, path);

    if (depth >= 0)
    {
        result.node = path[static_cast<std::size_t> (depth)];
        result.depth = depth;
    }

    return result;
}

int ModelFile::descendPath (const StepToken* context, int contextLength, Path& path) const noexcept
{
    auto node = root();
    // -1 tells descend that not even the root could be read.
    if (! node.has_value())
        return -1;

    path[0] = *node;
    int depth = 0;

    while (depth < contextLength && depth < maxPathDepth && path[static_cast<std::size_t> (depth)].hasChildren)
    {
        // Tokens are taken from the end of the context, so depth 0 matches the most recent one.
        const auto child = findChild (path[static_cast<std::size_t> (depth)], context[contextLength - 1 - depth]);
        if (! child.has_value())
            break;
        path[static_cast<std::size_t> (++depth)] = *child;
    }

    return depth;
}
