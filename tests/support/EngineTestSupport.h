#pragma once

#include <gtest/gtest.h>

#include "ModelWriter.h"
#include "PatternSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What the engine's tests and the processor's share: model files, folders
// and a scripted transport.
namespace testing_support
{
    // A folder under the temporary directory, removed with its contents.
    class TempFolder
    {
    public:
        // Unique per process: CTest runs tests in parallel processes.
        TempFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("orvo-test-" + juce::Uuid().toDashedString()))
        {
            folder.createDirectory();
        }
        ~TempFolder() { folder.deleteRecursively(); }

        const juce::File& get() const noexcept { return folder; }
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
    };

    inline void writeModel (const juce::File& file, const ModelWriter::Node& root)
    {
        const auto bytes = ModelWriter::serialise (root);
        file.replaceWithData (bytes.data(), bytes.size());
    }

    // The bytes as the whole file, an empty one included (replaceWithData
    // deletes the file instead).
    inline void writeBytes (const juce::File& file, const std::vector<std::uint8_t>& bytes)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        out.write (bytes.data(), bytes.size());
    }

    inline StepToken token (int hits, int step)
    {
        return Step::contextToken (hits, step);
    }

    // Hits of a plain rock beat: kick on 0 and 8, snare on 4 and 12, hats on eighths.
    inline int rockHits (int step)
    {
        const auto p = step % 16;
        auto hits = (p % 2 == 0) ? (1 << CH) : 0;
        if (p == 0 || p == 8 || p == 10)
            hits |= 1 << BD;
        if (p == 4 || p == 12)
            hits |= 1 << SD;
        return hits;
    }

    // An order-1 model of the rock beat, with a weaker alternative at every step,
    // so that generation always finds a context and has something to choose.
    inline ModelWriter::Node rockModel()
    {
        ModelWriter::Node root;
        auto addContext = [&] (StepToken key, int nextStep) {
            ModelWriter::Node child;
            child.key = key;
            child.entries.push_back ({ 4.0f, token (rockHits (nextStep), nextStep) });
            child.entries.push_back ({ 1.0f, token (rockHits (nextStep) ^ (1 << OH), nextStep) });
            root.children.push_back (child);
        };

        addContext (Tokens::startMarker, 0);
        for (int s = 0; s < 16; ++s)
        {
            addContext (token (rockHits (s), s), s + 1);
            addContext (token (rockHits (s) ^ (1 << OH), s), s + 1);
        }
        return root;
    }

    // Every context leads to the same two-entry distribution, A first.
    inline ModelWriter::Node twoChoiceModel (int hitsA, int hitsB, float weightA, float weightB)
    {
        ModelWriter::Node root;
        std::vector<StepToken> keys { Tokens::startMarker };
        for (int c = 0; c < 4; ++c)
        {
            keys.push_back (static_cast<StepToken> (hitsA | (c << 11)));
            keys.push_back (static_cast<StepToken> (hitsB | (c << 11)));
        }
        for (auto key : keys)
        {
            ModelWriter::Node child;
            child.key = key;
            child.entries = { { weightA, static_cast<StepToken> (hitsA) }, { weightB, static_cast<StepToken> (hitsB) } };
            root.children.push_back (child);
        }
        return root;
    }

    // One model file of each kind that is damaged, or that would generate
    // nothing, made from the rock model's bytes; problem is part of what the
    // check says of it.
    struct DamagedModel
    {
        const char* kind;
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };

    inline std::vector<DamagedModel> damagedModels()
    {
        const auto valid = ModelWriter::serialise (rockModel()); // root at 0, first child at 8 (24 bytes), ...
        auto changed = [&] (std::size_t offset, std::vector<std::uint8_t> replacement) {
            auto bytes = valid;
            std::copy (replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t> (offset));
            return bytes;
        };

        std::vector<std::uint8_t> random (256);
        juce::Random generator (21);
        for (auto& b : random)
            b = static_cast<std::uint8_t> (generator.nextInt (256));

        auto trailing = valid;
        trailing.insert (trailing.end(), 8, 0);

        // 20000 nodes each the only child of the one before: far deeper than any model.
        std::vector<std::uint8_t> chain;
        for (int i = 0; i < 20000; ++i)
            chain.insert (chain.end(), { 0, 0, 0, 0, 1, 0, 1, 0 });
        chain.insert (chain.end(), { 0, 0, 0, 0, 1, 0, 0, 0 });

        const auto silent = ModelWriter::serialise (twoChoiceModel (0, 0, 1.0f, 1.0f));

        return {
            { "empty", {}, "the file is empty" },
            { "shorter than a node", { 0, 0, 0, 0, 0 }, "shorter than one node" },
            { "random bytes", random, "" },
            { "zeros", std::vector<std::uint8_t> (64, 0), "the tree ends at byte 8 of 64" },
            { "a root alone", std::vector<std::uint8_t> (8, 0), "no context offers a step that plays a note" },
            { "a root that claims 255 entries", changed (7, { 255 }), "first node reaches past the end" },
            { "a sibling offset that is not its subtree's size", changed (8, { 32, 0, 0, 0 }), "next sibling is 32 bytes on, but its subtree takes 24" },
            { "a sibling offset far past the end", changed (8, { 0xFF, 0xFF, 0xFF, 0x7F }), "but its subtree takes 24" },
            { "children promised at the end", changed (valid.size() - 24 + 6, { 1 }), "reaches past the end of the file" },
            { "bytes after the tree", trailing, "the tree ends at byte " },
            { "a weight that is not a number", changed (16, { 0, 0, 0xC0, 0x7F }), "has the weight" },
            { "a negative weight", changed (16, { 0, 0, 0x80, 0xBF }), "has the weight -1" },
            { "only empty steps", silent, "no context offers a step that plays a note" },
            { "a chain deeper than any context", chain, "deeper than 256 levels" },
        };
    }

    // A scripted transport for driving playback block by block.
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! present)
                return {};
            PositionInfo info;
            info.setIsPlaying (playing);
            if (withSamples)
                info.setTimeInSamples (timeInSamples);
            if (bpm > 0.0)
                info.setBpm (bpm);
            if (ppq.has_value())
                info.setPpqPosition (*ppq);
            return info;
        }

        bool present = true;
        bool playing = true;
        bool withSamples = true;
        juce::int64 timeInSamples = 0;
        double bpm = 120.0;
        std::optional<double> ppq;
    };

    struct TimedEvent
    {
        juce::int64 time; // absolute sample
        int status, note, velocity;
        bool operator== (const TimedEvent&) const = default;
    };
}
