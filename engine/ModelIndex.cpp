#include "ModelIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

ModelIndex::ModelIndex (const ModelFile& model)
{
    const auto size = model.size();
    if (size > maxIndexedSize)
        return;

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
    const auto budget = size / 8 + 1;

    if (const auto root = model.root())
        parents.push_back (root->offset);

    while (! parents.empty())
    {
        const auto parentOffset = parents.back();
        parents.pop_back();

        if (visited[parentOffset])
            continue;
        visited[parentOffset] = true;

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

    const auto capacity = std::bit_ceil (std::max<std::size_t> (2 * children.size(), 16));
    shift = 64 - std::countr_zero (capacity);
    slots.resize (capacity);

    for (const auto& child : children)
    {
        auto at = firstSlot (child.parent, child.key);
        while (slots[at].parent != emptySlot && ! (slots[at].parent == child.parent && slots[at].key == child.key))
            at = (at + 1) & (capacity - 1);

        if (slots[at].parent == emptySlot) // a later sibling with the same key is never reached
            slots[at] = child;
    }
}

std::optional<ModelFile::TrieNode> ModelIndex::findChild (const ModelFile::TrieNode& parent, StepToken key) const noexcept
{
    const auto mask = slots.size() - 1;

    for (auto at = firstSlot (parent.offset, key);; at = (at + 1) & mask)
    {
        const auto& slot = slots[at];

        if (slot.parent == parent.offset && slot.key == key)
            return ModelFile::TrieNode { slot.child, slot.nextSiblingOffset, slot.key, slot.hasChildren, slot.entryCount };
        if (slot.parent == emptySlot)
            return std::nullopt;
    }
}
