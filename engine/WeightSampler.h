#pragma once

#include "ModelFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// Draws one next step from a trie node: weights x^(1/T) in stored order, cut
// where their running share first reaches top-p, then one draw over what the
// cut kept. Every decision is the one that the exact computation below makes
// (weights by PortablePower, shares, running sums and the draw in double
// precision, in stored order), so a seed gives the same bytes on every
// machine. Most decisions are taken on fast weights of bounded error instead:
// a cut or a draw that lands within that bound of a boundary is taken again
// with the exact weights. Message thread (the generator's); allocates nothing.
class WeightSampler
{
public:
    // The weight the decisions are defined on: x itself at exponent 1 (no
    // power is taken), else x^exponent by PortablePower.
    static double exactWeight (float x, double exponent) noexcept;

    // Draws exactly one nextDouble from random, whatever the weights. The
    // index of the entry drawn, or -1 when the draw picks none (only through
    // rounding, or when the weights are unusable: all zero, or not numbers).
    int sample (const ModelFile& model, const ModelFile::TrieNode& node, double temperature, double topp,
                juce::Random& random) noexcept;

    // Asks the processor for the memory that sampling node will read, so that
    // several nodes' misses overlap. Changes nothing.
    void prefetch (const ModelFile& model, const ModelFile::TrieNode& node, double temperature) const noexcept;

    // How many draws the fast weights left too close to call (tests, benchmarks).
    std::uint64_t getExactDecisions() const noexcept { return exactDecisions; }

private:
    // Fills weights with values within errorBound (relative) of the exact
    // weights and returns their sum, or NaN when that cannot be promised
    // (weights out of range, negative or not numbers).
    double approximateWeights (const ModelFile& model, const ModelFile::TrieNode& node, double exponent,
                               double& errorBound) noexcept;

    // The exact computation's pick, when the approximate weights settle it.
    std::optional<int> decide (int count, double total, double topp, double draw, double errorBound) noexcept;

    // The same decision at exponent 1 from the index's running sums of the
    // weights: the cut and the draw found by searches, touching a few sums.
    static std::optional<int> decideOnRunning (const double* running, int count, double topp, double draw) noexcept;

    int sampleExactly (const ModelFile& model, const ModelFile::TrieNode& node, double exponent, double topp,
                       double draw) noexcept;

    static constexpr std::size_t maxEntries = 255;
    std::array<double, maxEntries> weights {};
    std::array<double, maxEntries> logWeights {};
    std::array<double, maxEntries> shares {};
    std::uint64_t exactDecisions = 0;
};
