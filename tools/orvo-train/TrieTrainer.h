#pragma once

#include "DrumCorpus.h"
#include "ModelWriter.h"

#include <map>
#include <memory>

// Counts next steps for every context up to a maximum order and turns the
// counts into a model: each node's distribution interpolated with its shorter
// context's (Witten-Bell), so deep contexts seen a few times still offer the
// steps their suffix knows; negligible entries and rare contexts pruned.
class TrieTrainer
{
public:
    enum class StartMarkers
    {
        fileStart,
        everyBar
    };

    struct Options
    {
        int maxOrder = 6; // 1 to 16
        int minContextCount = 2; // rarer contexts are left to their suffix
        double minProbability = 0.002; // interpolated entries below this are dropped
        double backoffWeight = 1.0; // scales the share Witten-Bell leaves to the suffix
        double discount = 0.0; // 0: Witten-Bell; otherwise absolute discounting by this much
        double minGainBits = 0.0; // leaf contexts that sharpen their suffix by less are dropped
        bool smoothing = true;
        bool positionAwareSmoothing = true; // a shorter context lends only steps that fit the position
        double sharpen = 1.0; // every node's weights raised to this power and renormalised
        StartMarkers startMarkers = StartMarkers::everyBar;
    };

    explicit TrieTrainer (Options options);

    // Bit c is set when a step of position class c can follow a context whose
    // keys are given most recent first: the keys' classes pin down where in
    // the half bar the context ends. All four bits for the empty context.
    static int followingClasses (const std::vector<StepToken>& contextKeys) noexcept;

    void add (const DrumCorpus::Sequence& sequence);

    ModelWriter::Node build() const;

    std::int64_t stepsCounted() const noexcept { return steps; }

private:
    struct CountNode
    {
        std::map<StepToken, std::uint32_t> next;
        std::uint64_t total = 0;
        std::map<StepToken, std::unique_ptr<CountNode>> children;
    };

    void count (const std::vector<StepToken>& history, std::size_t end, int depth, StepToken next);
    void sharpenWeights (ModelWriter::Node& node) const;
    double divergenceBits (const std::vector<ModelWriter::Entry>& node, const std::vector<std::pair<StepToken, double>>& parent) const;
    void buildNode (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                    std::vector<StepToken>& contextKeys, ModelWriter::Node& out) const;

    Options options;
    CountNode root;
    std::int64_t steps = 0;
};
