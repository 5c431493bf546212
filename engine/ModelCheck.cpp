/*
 * Validates a whole model file with an explicit stack instead of recursion. Walk::run reads each
 * node in file order. visit tallies each node and checks its weights, while a Frame per open node
 * tracks where that node's next child must start. When a subtree is finished, its byte span is
 * compared with its stored sibling offset and the parent's cursor moves past it. The first fault
 * is written into the shared result, and that result is returned.
 */
#include "ModelCheck.h"

#include <cmath>

namespace
{
    // A node whose subtree is being walked: where its next child starts, and
    // whether one is due there.
    struct Frame
    {
        std::size_t offset;
        std::uint32_t nextSiblingOffset;
        int depth;
        // Starts right after the node's entries, where a first child must lie, and moves past each
        // finished child.
        std::size_t cursor;
        bool childDue;
    };

    juce::String at (std::size_t offset) { return "at byte " + juce::String (static_cast<juce::int64> (offset)); }

    class Walk
    {
    public:
        explicit Walk (const ModelFile& m) : model (m) {}

        ModelCheck::Result run()
        {
            if (model.size() == 0)
                return fail ("the file is empty");

            const auto root = model.root();
            if (! root.has_value())
                return fail (model.size() < ModelFile::nodeHeaderSize ? "it is shorter than one node"
                                                                      : "its first node reaches past the end of the file");
            if (! visit (*root, 0))
                return result;

            std::vector<Frame> stack { frameFor (*root, 0) };

            while (true)
            {
                auto& top = stack.back();

                // A child is read at the cursor, so each node must start where the previous
                // subtree ended.
                if (top.childDue)
                {
                    top.childDue = false;
                    const auto child = model.nodeAt (top.cursor);
                    if (! child.has_value())
                        return fail ("a node " + at (top.cursor) + " reaches past the end of the file");
                    // Checked before pushing, so the stack never holds more than maxDepth + 1
                    // frames.
                    if (top.depth + 1 > ModelCheck::maxDepth)
                        return fail ("it nests deeper than " + juce::String (ModelCheck::maxDepth) + " levels");
                    if (! visit (*child, top.depth + 1))
                        return result;
                    stack.push_back (frameFor (*child, top.depth + 1));
                    continue;
                }

                // The subtree of top is complete: it spans offset to cursor.
                const auto done = top;
                stack.pop_back();
                // Example: a leaf at byte 100 with two entries spans 8 + 2 × 8 = 24 bytes, so its
                // next sibling offset must be 0 or 24.
                const auto size = done.cursor - done.offset;

                if (stack.empty())
                {
                    result.bytesUsed = size;
                    break;
                }

                auto& parent = stack.back();
                // The parent continues from the end of this subtree. With no next sibling, its
                // childDue stays false, so the parent completes on the next turn.
                parent.cursor = done.cursor;

                if (done.nextSiblingOffset == 0)
                    continue; // the last child

                if (done.nextSiblingOffset != size)
                    return fail ("the node " + at (done.offset) + " says its next sibling is " + juce::String (done.nextSiblingOffset)
                                 + " bytes on, but its subtree takes " + juce::String (static_cast<juce::int64> (size)));
                parent.childDue = true;
            }

            // Checked only once the tree is whole, so the message gives both where the tree ends
            // and the file's size.
            if (result.bytesUsed != model.size())
                return fail ("the tree ends " + at (result.bytesUsed) + " of " + juce::String (static_cast<juce::int64> (model.size())));

            if (! playsANote)
                return fail ("no context offers a step that plays a note");

            result.ok = true;
            return result;
        }

    private:
        static Frame frameFor (const ModelFile::TrieNode& node, int depth)
        {
            // Entries sit right after the 8-byte header, and a first child, if any, sits right
            // after them.
            const auto end = node.offset + ModelFile::nodeHeaderSize + ModelFile::entrySize * static_cast<std::size_t> (node.entryCount);
            return { node.offset, node.nextSiblingOffset, depth, end, node.hasChildren };
        }

        bool visit (const ModelFile::TrieNode& node, int depth)
        {
            if (static_cast<int> (result.nodesPerDepth.size()) <= depth)
                result.nodesPerDepth.resize (static_cast<std::size_t> (depth) + 1, 0);
            ++result.nodesPerDepth[static_cast<std::size_t> (depth)];
            result.entries += node.entryCount;

            for (int i = 0; i < node.entryCount; ++i)
            {
                const auto entry = model.entry (node, i);
                // NaN and the infinities fail std::isfinite. -0.0f passes, since it does not
                // compare below zero.
                if (! std::isfinite (entry.weight) || entry.weight < 0.0f)
                {
                    fail ("an entry of the node " + at (node.offset) + " has the weight " + juce::String (entry.weight));
                    return false;
                }

                // The root's entries are never sampled.
                if (depth > 0 && entry.weight > 0.0f && (entry.nextStep & Tokens::hitMask) != 0 && entry.nextStep != Tokens::startMarker)
                    playsANote = true;
            }
            return true;
        }

        // Returns a copy for run to pass on. visit ignores that copy and returns false, leaving
        // the fault in result.
        ModelCheck::Result fail (const juce::String& problem)
        {
            result.ok = false;
            result.problem = problem;
            return result;
        }

        const ModelFile& model;
        ModelCheck::Result result;
        bool playsANote = false;
    };
}

ModelCheck::Result ModelCheck::check (const ModelFile& model)
{
    return Walk (model).run();
}
