#pragma once

#include "ModelFile.h"
#include "PatternSnapshot.h"
#include "VelocityDraws.h"
#include "WeightSampler.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// What one generation reads from the parameters, gathered once per call.
struct GeneratorSettings
{
    int variationType = 0; // 0 "parallel", 1 "beam"
    int continueSteps = 0;
    float temperature = 1.0f;
    float topp = 1.0f;
    int maxContext = 8;
    float temperatureMin = 0.8f, temperatureMax = 1.2f;
    float toppMin = 0.8f, toppMax = 1.0f;
    int maxContextMin = 4, maxContextMax = 12;
    int patternLength = 16;
    std::array<bool, Voices::count> locked {};
};

// Samples eight variations of 32 steps from a model, step by step, into a
// pattern that the caller owns and publishes. Message thread only; never on
// the audio thread.
class VariationGenerator
{
public:
    using Context = std::vector<StepToken>;

    VariationGenerator();

    // voice -1 regenerates every unlocked voice, 0-10 exactly that voice.
    void generate (const ModelFile& model, const GeneratorSettings& settings, int voice, bool firstPass,
                   PatternSnapshot& pattern);

    // A stored step changed by hand: the context that ends with that
    // variation's steps takes the step as edited, so that continuing from the
    // pattern follows what it now holds.
    void followEdit (int variation, int step, int hits);

    struct VariationSettings
    {
        float temperature;
        float topp;
        int contextLength;
    };

    // Variation 0 from the plain parameters, 1 to 7 drawn from the ranges.
    std::array<VariationSettings, Pattern::numVariations> drawVariationSettings (const GeneratorSettings& settings);

    // Weights x^(1/T), cut at top-p in stored order, one draw; -1 when the draw
    // picks nothing (only through rounding or unusable weights).
    int sampleEntry (const ModelFile& model, const ModelFile::TrieNode& node, double temperature, double topp);

    // Draws that the fast weights left to the exact computation (tests, benchmarks).
    std::uint64_t getExactDecisions() const noexcept { return sampler.getExactDecisions(); }

    using Contexts = std::array<Context, Pattern::numVariations>;

    // The steps each variation's context holds; only the first is used after
    // a parallel generation.
    const Contexts& getContexts() const noexcept { return contextHistories; }
    // Contexts taken back as they were (an undo).
    void setContexts (const Contexts& contexts) { contextHistories = contexts; }
    // Contexts from a saved project: which follow which variation is not
    // saved, so edits follow the first.
    void restoreContexts (const Contexts& contexts);
    // Every context starts from the start marker again.
    void restartContexts();

    // Seeds the draws of steps and of velocity classes.
    void seed (juce::int64 stepSeed, juce::int64 velocitySeed);

private:
    void prepareContexts (int continueSteps, bool multi);

    // The voices a generation draws anew, in voice order: voice -1 every
    // unlocked one, 0-10 exactly that one.
    struct Regenerated
    {
        std::uint32_t mask = 0;
        int count = 0;
        std::array<std::uint8_t, Voices::count> voices {};
    };
    static Regenerated regeneratedVoices (int voice, const std::array<bool, Voices::count>& locked) noexcept;

    // Stores one sampled step, keeping the bits and classes of voices not
    // regenerated; one velocity draw per regenerated voice, from velocitySeed.
    static void addStep (PatternSnapshot& pattern, int variation, int step, int token, const Regenerated& regenerated,
                         const VelocityDraws::AllVoices& allVoices, std::uint64_t& velocitySeed) noexcept;

    // One context's way down the trie: the node reached after depth keys.
    struct Walk
    {
        const StepToken* context = nullptr;
        int length = 0;
        std::optional<ModelFile::TrieNode> node;
        int depth = 0;
        bool finished = false;
    };
    static void descendSideBySide (const ModelFile& model, std::array<Walk, Pattern::numVariations>& walks) noexcept;

    StepToken startToken = Tokens::startMarker;
    Contexts contextHistories;
    juce::Random generatorRandom;
    juce::Random velocityRandom;

    // Whether the last generation kept a context per variation (beam), or
    // only the first variation's (parallel).
    bool contextPerVariation = false;

    WeightSampler sampler;
    ModelFile::Path path {};
};
