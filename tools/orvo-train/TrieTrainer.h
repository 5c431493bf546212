#pragma once

#include "DrumCorpus.h"
#include "GrooveShaper.h"
#include "ModelWriter.h"

#include <map>
#include <memory>

// Counts next steps for every context up to a maximum order and turns the
// counts into a model: each node's distribution interpolated with what its
// shorter context lends (Witten-Bell, the lending Kneser-Ney style), so deep
// contexts seen a few times still offer the steps their suffix knows;
// negligible entries and rare contexts pruned. Shaping the weights for the
// generator is GrooveShaper's.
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
        bool continuationCounts = true; // a shorter context lends by how many contexts a step follows there
        int pauseSteps = 16; // this many empty steps or more are a pause, not a rest; 0: every silence is a rest
        StartMarkers startMarkers = StartMarkers::everyBar;
        // A bar chosen on neither hand is carried by the contexts that reach
        // back to its mark, kept however rare for this many steps after it;
        // further on they earn their place as any other.
        int noHandKeptSteps = 16;
        // A bar whose hand is the ride keeps it only where the context
        // reaches back to its last ride hit: pruned to a shorter one, the
        // context forgets the ride and the background's hats take over. A
        // context whose oldest key plays the ride and no newer key does is
        // kept however rare for this many steps after that hit (0: pruned
        // as any other).
        int rideKeptSteps = 0;
        // A bar that chose the ride on the opening and played it once or
        // twice may still drop it: the contexts that reach back to the mark
        // are kept only until the ride is heard, and a level up the first
        // hits, with the opening's hats before them, read as a stray. The
        // contexts that reach back to the mark are kept however rare for
        // this many steps after it, heard or not (0: until the ride is heard).
        int rideChoiceKeptSteps = 0;
        GrooveShaper::Options shaping; // its longRest also keeps contexts of rests from pruning
    };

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

    // The weight of a background's counts that gives it `share` of all counts.
    static double backgroundWeight (double share, std::int64_t ownSteps, std::int64_t backgroundSteps) noexcept;

    // The smoothed and pruned tree, shaped for the generator.
    ModelWriter::Node build() const;

    // The same before shaping, for shaping it in different ways.
    ModelWriter::Node buildUnshaped() const;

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
    bool keepsNode (const std::vector<StepToken>& contextKeys) const noexcept;
    std::vector<std::pair<StepToken, double>> lending (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                                                       int fittingClasses, int fittingMark) const;
    int fittingMark (const std::vector<StepToken>& contextKeys) const noexcept;
    double divergenceBits (const std::vector<ModelWriter::Entry>& node, const std::vector<std::pair<StepToken, double>>& parent) const;
    void buildNode (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                    std::vector<StepToken>& contextKeys, ModelWriter::Node& out) const;

    Options options;
    CountNode root;
    std::int64_t steps = 0;
};
