/*
 * Builds, once per model, tables that spare lookups the sibling scan. The constructor reads each
 * 8-byte slot's float and its log2 and walks the tree from the root, collecting each parent's
 * children. It hands the visited nodes to sumRunning for per-node cumulative weights, then stores
 * the children in an open-addressing table keyed by parent offset and key, which findChild probes.
 * Files over maxIndexedSize get no tables.
 */
#include "ModelIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

ModelIndex::ModelIndex (const ModelFile& model)
{
    const auto size = model.size();
    if (size > maxIndexedSize)
        return;

    // Every slot is read, headers included. A node's entries line up with slots only when the node
    // starts on a multiple of 8.
    slotWeights.resize (size / 8);
    slotLogs.resize (size / 8);
    for (std::size_t slot = 0; slot < slotWeights.size(); ++slot)
    {
        slotWeights[slot] = model.floatAt (8 * slot);
        slotLogs[slot] = std::log2 (static_cast<double> (slotWeights[slot]));
    }

    // Every node's children, parents visited once each. In a sound file every
    // node is one parent's child, so the chains hold fewer nodes than the file
    // has 8-byte slots; chains that overlap beyond that are left unindexed.
    std::vector<Slot> children;
    std::vector<bool> visited (size, false);
    std::vector<std::size_t> parents;
    std::vector<std::size_t> nodeOffsets;
    // One more than the slot count. Once the collected children reach it, the constructor returns
    // with no table and no running sums.
    const auto budget = size / 8 + 1;

    if (const auto root = model.root())
        parents.push_back (root->offset);

    while (! parents.empty())
    {
        const auto parentOffset = parents.back();
        parents.pop_back();

        // A node reached from several parents is expanded only once, so overlapping chains cannot
        // loop.
        if (visited[parentOffset])
            continue;
        visited[parentOffset] = true;
        nodeOffsets.push_back (parentOffset);

        const auto parent = model.nodeAt (parentOffset);
        for (auto child = model.firstChild (*parent); child.has_value(); child = model.nextSibling (*child))
        {
            if (children.size() >= budget)
                return;

            children.push_back ({ static_cast<std::uint32_t> (parentOffset), child->key, child->hasChildren,
                                  static_cast<std::uint8_t> (child->entryCount), static_cast<std::uint32_t> (child->offset),
                                  child->nextSiblingOffset });
            parents.push_back (child->offset);
        }
    }

    sumRunning (model, nodeOffsets);

    // At most half the slots are filled, so a probe always meets an empty one. Example: 10
    // children give max (20, 16) = 20, rounded up to 32 slots, and shift = 64 - 5 = 59.
    const auto capacity = std::bit_ceil (std::max<std::size_t> (2 * children.size(), 16));
    shift = 64 - std::countr_zero (capacity);
    slots.resize (capacity);

    for (const auto& child : children)
    {
        auto at = firstSlot (child.parent, child.key);
        // Linear probing. One parent's children are inserted in chain order, so the first of
        // duplicate keys wins, as it does in the scan.
        while (slots[at].parent != emptySlot && ! (slots[at].parent == child.parent && slots[at].key == child.key))
            at = (at + 1) & (capacity - 1);

        if (slots[at].parent == emptySlot) // a later sibling with the same key is never reached
            slots[at] = child;
    }
}

void ModelIndex::sumRunning (const ModelFile& model, const std::vector<std::size_t>& nodeOffsets)
{
    const auto entrySlots = [&] (std::size_t offset, int& count) {
        const auto node = model.nodeAt (offset);
        // An unaligned node gets no entries here. An aligned node's first entry slot follows its
        // header slot.
        count = node.has_value() && offset % 8 == 0 ? node->entryCount : 0;
        return offset / 8 + 1;
    };

    // How many nodes claim each slot as an entry's: a node whose entries are
    // another's too gets no running sums, since one array cannot hold both.
    std::vector<std::uint8_t> claims (slotWeights.size(), 0);
    for (const auto offset : nodeOffsets)
    {
        int count = 0;
        const auto first = entrySlots (offset, count);
        for (auto slot = first; slot < first + static_cast<std::size_t> (count) && slot < claims.size(); ++slot)
            claims[slot] = static_cast<std::uint8_t> (std::min (claims[slot] + 1, 2));
    }

    slotRunning.assign (slotWeights.size() + runningSumsReadAhead, 0.0);
    std::vector<std::size_t> ready;

    for (const auto offset : nodeOffsets)
    {
        int count = 0;
        const auto first = entrySlots (offset, count);
        if (count == 0 || first + static_cast<std::size_t> (count) > slotWeights.size())
            continue;

        auto usable = true;
        double running = 0.0;
        for (auto slot = first; slot < first + static_cast<std::size_t> (count); ++slot)
        {
            const auto weight = slotWeights[slot];
            usable &= claims[slot] == 1 && weight >= 0.0f && weight <= std::numeric_limits<float>::max();
            running += static_cast<double> (weight);
            // Example: entries 1, 2 and 0.5 in slots 3 to 5 store 1, 3 and 3.5. Their node at byte
            // 16 then gets the mark in slot 2.
            slotRunning[slot] = running;
        }

        // The header slot must be no entry's, since the mark is written there.
        if (usable && claims[offset / 8] == 0)
            ready.push_back (offset);
    }

    // Marked once every sum is in place, in slots no entry claims.
    for (const auto offset : ready)
        slotRunning[offset / 8] = runningMark;
}

std::optional<ModelFile::TrieNode> ModelIndex::findChild (const ModelFile::TrieNode& parent, StepToken key) const noexcept
{
    const auto mask = slots.size() - 1;

    // Ends at the first match or the first empty slot.
    for (auto at = firstSlot (parent.offset, key);; at = (at + 1) & mask)
    {
        const auto& slot = slots[at];

        if (slot.parent == parent.offset && slot.key == key)
            return ModelFile::TrieNode { slot.child, slot.nextSiblingOffset, slot.key, slot.hasChildren, slot.entryCount };
        if (slot.parent == emptySlot)
            return std::nullopt;
    }
}
