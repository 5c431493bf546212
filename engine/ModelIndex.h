#pragma once

#include "ModelFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What loading prepares so that generation walks and weighs a model fast,
// while the trie itself is still read in place: a hash of every parent's
// children by key (the first in chain order, as the walk takes it) that
// holds each child's header, so that a step down the trie touches one place
// in memory; and the float at every 8-byte slot of the file with its base-2
// logarithm, so that a node's weights and their logs lie side by side from
// (its offset / 8 + 1); and there too, for every node of the tree, the running
// sums of its weights, which decide a draw at temperature 1 by two searches
// instead of a pass over every weight. Built once per load, on the loading
// thread; read by any thread afterwards.
class ModelIndex
{
public:
    // Larger files get no index: generation then reads them in place alone.
    static constexpr std::size_t maxIndexedSize = std::size_t { 256 } << 20;

    ModelIndex() = default;
    explicit ModelIndex (const ModelFile& model);

    // parent's child with key, as ModelFile::findChild finds it. Only
    // meaningful when hasChildIndex() is true.
    std::optional<ModelFile::TrieNode> findChild (const ModelFile::TrieNode& parent, StepToken key) const noexcept;

    // False for a file too large, or damaged so that its child chains overlap
    // more than indexing them is worth: the walk then scans in place.
    bool hasChildIndex() const noexcept { return ! slots.empty(); }

    // The weights of the node at nodeOffset, one per entry, and their log2;
    // nothing for a node that does not start on an 8-byte boundary (only in
    // damaged files) or without an index.
    const float* weights (std::size_t nodeOffset) const noexcept { return atNode (slotWeights, nodeOffset); }
    const double* log2Weights (std::size_t nodeOffset) const noexcept { return atNode (slotLogs, nodeOffset); }

    // The node's weights summed in stored order in double precision, the
    // i-th the sum of the first i + 1; nothing where a weight is negative,
    // infinite or not a number, for a node that shares its entries' bytes
    // with another (only in damaged files), or without an index. At least
    // runningSumsReadAhead values may be read however few entries the node
    // has, so that a search compares several at once; those past the node's
    // own mean nothing.
    static constexpr std::size_t runningSumsReadAhead = 8;
    const double* runningSums (std::size_t nodeOffset) const noexcept
    {
        return nodeOffset % 8 == 0 && nodeOffset / 8 < slotRunning.size() && slotRunning[nodeOffset / 8] == runningMark
                 ? slotRunning.data() + nodeOffset / 8 + 1
                 : nullptr;
    }

private:
    static constexpr std::uint32_t emptySlot = 0xFFFFFFFF; // no node can start there

    // In the slot of a node's header: its running sums follow. Beside them,
    // so that telling costs no other fetch; no sum is negative.
    static constexpr double runningMark = -1.0;

    struct Slot
    {
        std::uint32_t parent = emptySlot;
        StepToken key = 0;
        bool hasChildren = false;
        std::uint8_t entryCount = 0;
        std::uint32_t child = 0;
        std::uint32_t nextSiblingOffset = 0;
    };

    std::size_t firstSlot (std::size_t parent, StepToken key) const noexcept
    {
        const auto combined = (static_cast<std::uint64_t> (parent) << 16) | key;
        return static_cast<std::size_t> ((combined * 0x9E3779B97F4A7C15ULL) >> shift);
    }

    template<typename Value>
    static const Value* atNode (const std::vector<Value>& bySlot, std::size_t nodeOffset) noexcept
    {
        return nodeOffset % 8 == 0 && nodeOffset / 8 + 1 <= bySlot.size() ? bySlot.data() + nodeOffset / 8 + 1 : nullptr;
    }

    void sumRunning (const ModelFile& model, const std::vector<std::size_t>& nodeOffsets);

    std::vector<Slot> slots;
    int shift = 64;
    std::vector<float> slotWeights;
    std::vector<double> slotLogs;
    std::vector<double> slotRunning;
};
