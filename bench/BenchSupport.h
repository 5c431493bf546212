/*
 * Builds the tries, temporary model folders and parameter settings the benchmarks run on. Both
 * trie builders return a root whose children are the start-marker context and the plain contexts.
 * Folder gives each processor its own model directory, and set drives a parameter through the host
 * path.
 */
#pragma once

#include "ModelWriter.h"
#include "ParameterValue.h"
#include "PluginProcessor.h"

namespace bench_support
{
    // 16 levels deep, 255 entries a node: every context the generator builds
    // walks the whole chain, and every draw runs over 255 powers.
    inline ModelWriter::Node worstCaseTrie()
    {
        const StepToken step = 0x1800 | 0x155; // all class bits set: the context token never changes
        ModelWriter::Node chain;
        for (int level = 16; level >= 1; --level)
        {
            ModelWriter::Node node;
            node.key = step;
            for (int e = 0; e < 255; ++e)
                node.entries.push_back ({ 1.0f + (float) (e % 7), step });
            // Level 16 is built first and stays a leaf. Each lower level adopts the chain so far
            // as its only child, so the loop ends with level 1 holding 15 levels below it.
            if (level < 16)
                node.children.push_back (std::move (chain));
            chain = std::move (node);
        }
        // This copy is taken before chain is moved into root, so the start-marker branch is a full
        // second chain rather than a shared one.
        ModelWriter::Node start = chain;
        start.key = Tokens::startMarker;
        ModelWriter::Node root;
        root.children.push_back (std::move (start));
        root.children.push_back (std::move (chain));
        return root;
    }

    // What trained models look like: nodes of 30 entries, contexts known to
    // depth 8, three continuations at every level.
    inline ModelWriter::Node realisticTrie()
    {
        const std::array<StepToken, 3> steps { 0x1800 | 0x005, 0x1800 | 0x004, 0x1800 | 0x00A };
        // std::function lets the lambda call itself. Each node below depth 8 gets three children,
        // so each of root's four subtrees holds 1 + 3 + ... + 3^7 = 3280 nodes.
        std::function<ModelWriter::Node (StepToken, int)> build = [&] (StepToken key, int depth) {
            ModelWriter::Node node;
            node.key = key;
            for (int e = 0; e < 30; ++e)
                node.entries.push_back ({ 30.0f - (float) e, steps[(size_t) (e + depth) % 3] });
            if (depth < 8)
                for (auto s : steps)
                    node.children.push_back (build (s, depth + 1));
            return node;
        };
        ModelWriter::Node root;
        root.children.push_back (build (Tokens::startMarker, 1));
        for (auto s : steps)
            root.children.push_back (build (s, 1));
        return root;
    }

    struct Folder
    {
        Folder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-bench-" + juce::Uuid().toDashedString()))
        {
            folder.createDirectory();
        }
        ~Folder() { folder.deleteRecursively(); }
        juce::File folder;
    };

    inline void set (KadenzoAudioProcessor& p, const char* id, float plain)
    {
        auto& param = p.getParameterTable().at (id).parameter();
        param.setValueNotifyingHost (param.convertTo0to1 (plain));
    }

    inline juce::File largestShippedModel()
    {
        juce::File largest;
        // The strict greater-than keeps the first of equal sizes. With no files, the default File
        // is returned.
        for (const auto& f : KadenzoAudioProcessor::getTrieFiles (juce::File (ORVO_MODELS_DIR)))
            if (largest == juce::File() || f.getSize() > largest.getSize())
                largest = f;
        return largest;
    }
}
