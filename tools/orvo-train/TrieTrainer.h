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
        double sharpenVoices = 1.0; // each voice's odds of sounding at a node raised to this power
        double sharpenTime = 1.0; // the same for the time-keeping hand: hats, ride or crash
        double sharpenOpenings = 1.0; // the opening, the start marker alone: voice odds sharpened by this power more
        int pauseSteps = 16; // this many empty steps or more are a pause, not a rest; 0: every silence is a rest
        int longRest = 4; // after this many empty steps (0: no limit) ...
        double longRestChance = 0.25; // ... a rest goes on with at most this probability
        StartMarkers startMarkers = StartMarkers::everyBar;
    };

    // The voices of the hand that keeps time.
    static constexpr int timeKeeping = (1 << CH) | (1 << OH) | (1 << CB) | (1 << CY);

    explicit TrieTrainer (Options options);

    // Bit c is set when a step of position class c can follow a context whose
    // keys are given most recent first: the keys' classes pin down where in
    // the half bar the context ends. All four bits for the empty context.
    static int followingClasses (const std::vector<StepToken>& contextKeys) noexcept;

    // weight scales every count the sequence adds: below 1 for a background
    // of other styles that only fills in what the style's own files lack.
    void add (const DrumCorpus::Sequence& sequence, double weight = 1.0);

    // The stretches [begin, end) of a sequence that are learned: from a hit to
    // the last hit before a pause of pauseSteps or more empty steps, or before
    // the end. pauseSteps 0 gives the whole sequence.
    static std::vector<std::pair<std::size_t, std::size_t>> phrases (const std::vector<StepToken>& tokens, int pauseSteps);

    // A set of voices whose odds of sounding (any of them) are sharpened.
    struct Feature
    {
        int mask;
        double power;
    };

    // Tilts a distribution so that each feature's odds are raised to its power,
    // as far as the features are independent of each other, and sorts the
    // entries most probable first again.
    static void sharpenOdds (std::vector<ModelWriter::Entry>& entries, const std::vector<Feature>& features);

    // The weight of a background's counts that gives it `share` of all counts.
    static double backgroundWeight (double share, std::int64_t ownSteps, std::int64_t backgroundSteps) noexcept;

    ModelWriter::Node build() const;

    std::int64_t stepsCounted() const noexcept { return steps; }

private:
    struct CountNode
    {
        std::map<StepToken, double> next;
        double total = 0.0;
        std::map<StepToken, std::unique_ptr<CountNode>> children;
    };

    void addPhrase (const std::vector<StepToken>& tokens, std::size_t begin, std::size_t end, double weight);
    void count (const std::vector<StepToken>& history, std::size_t end, int depth, StepToken next, double weight);
    void sharpenWeights (ModelWriter::Node& node, int depth) const;
    void limitRests (ModelWriter::Node& node, int depth, int resting) const;
    bool keepsRestNode (const std::vector<StepToken>& contextKeys) const noexcept;
    double divergenceBits (const std::vector<ModelWriter::Entry>& node, const std::vector<std::pair<StepToken, double>>& parent) const;
    void buildNode (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                    std::vector<StepToken>& contextKeys, ModelWriter::Node& out) const;

    Options options;
    CountNode root;
    std::int64_t steps = 0;
};
