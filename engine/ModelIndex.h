#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class ModelFile;

// What loading prepares so that generation walks and weighs a model fast,
// while the trie itself is still read in place: a hash of every parent's
// children by key (the first in chain order, as the walk takes it), and the
// float at every 8-byte slot of the file with its base-2 logarithm, so that
// a node's weights and their logs lie side by side from (its offset / 8 + 1).
// Built once per load, on the loading thread; read by any thread afterwards.
class ModelIndex
{
public:
    ModelIndex() = default;
    explicit ModelIndex (const ModelFile& model);

    // The byte offset of parent's child with key, or nothing when it has none.
    // Only meaningful when hasChildIndex() is true.
    std::optional<std::size_t> findChild (std::size_t parentOffset, std::uint16_t key) const noexcept;

    // False for a damaged file whose child chains overlap so much that indexing
    // them would cost more than walking them: the walk then scans in place.
    bool hasChildIndex() const noexcept { return ! slots.empty(); }

    // The weights of the node at nodeOffset, one per entry, and their log2;
    // nothing for a node that does not start on an 8-byte boundary (only in
    // damaged files).
    const float* weights (std::size_t nodeOffset) const noexcept { return atNode (slotWeights, nodeOffset); }
    const double* log2Weights (std::size_t nodeOffset) const noexcept { return atNode (slotLogs, nodeOffset); }

private:
    struct Slot
    {
        std::uint64_t key = 0; // (parent offset << 16 | key) + 1; 0 marks an empty slot
        std::uint64_t child = 0;
    };

    static std::uint64_t slotKey (std::size_t parentOffset, std::uint16_t key) noexcept
    {
        return ((static_cast<std::uint64_t> (parentOffset) << 16) | key) + 1;
    }

    std::size_t firstSlot (std::uint64_t key) const noexcept
    {
        return static_cast<std::size_t> ((key * 0x9E3779B97F4A7C15ULL) >> shift);
    }

    template <typename Value>
    static const Value* atNode (const std::vector<Value>& bySlot, std::size_t nodeOffset) noexcept
    {
        return nodeOffset % 8 == 0 && nodeOffset / 8 + 1 <= bySlot.size() ? bySlot.data() + nodeOffset / 8 + 1 : nullptr;
    }

    std::vector<Slot> slots;
    int shift = 64;
    std::vector<float> slotWeights;
    std::vector<double> slotLogs;
};
