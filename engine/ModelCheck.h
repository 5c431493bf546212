#pragma once

#include "ModelFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The whole-file check a model passes before it is used: the tree fills the
// file exactly (every node and entry inside it, each sibling offset the size
// of the subtree before it, nothing left over), every weight is a number not
// below zero, and some context offers a step that plays a note. Anything
// else would generate silence or nonsense without a word.
//
// One pass in file order that stops at the first fault, so a file of any
// content costs at most one look at each byte; no recursion. Any thread but
// the audio thread: it allocates.
namespace ModelCheck
{
    // Deeper than any context the generator uses, and than any trainer writes.
    static constexpr int maxDepth = 256;

    struct Result
    {
        bool ok = false;
        juce::String problem; // what is wrong, for "<file> is damaged: <problem>"; empty when ok

        // What the walk saw, up to the fault when there is one.
        std::vector<std::int64_t> nodesPerDepth;
        std::int64_t entries = 0;
        std::size_t bytesUsed = 0; // bytes the tree reaches
    };

    Result check (const ModelFile& model);
}
