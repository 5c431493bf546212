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
// (its offset / 8 + 1). Built once per load, on the loading thread; read by
// any thread afterwards.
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

private:
    static constexpr std::uint32_t emptySlot = 0xFFFFFFFF; // no node can start there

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

    std::vector<Slot> slots;
    int shift = 64;
    std::vector<float> slotWeights;
    std::vector<double> slotLogs;
};
