#include "TrieTrainer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

TrieTrainer::TrieTrainer (Options o) : options (o)
{
    options.maxOrder = std::clamp (options.maxOrder, 1, 16);
}

// Counts `next` after the `depth` tokens of history ending before `end`.
void TrieTrainer::count (const std::vector<StepToken>& history, std::size_t end, int depth, StepToken next)
{
    auto* node = &root;
    for (int d = 0; d < depth; ++d)
    {
        auto& child = node->children[history[end - 1 - static_cast<std::size_t> (d)]];
        if (child == nullptr)
            child = std::make_unique<CountNode>();
        node = child.get();
    }
    ++node->next[next];
    ++node->total;
}

void TrieTrainer::add (const DrumCorpus::Sequence& sequence)
{
    // A new pattern starts on the one: only a bar whose downbeat sounds is
    // learned as an opening. One that opens on a rest (a pickup, a break) would
    // teach patterns to open silent, and silence goes on a long time once begun.
    const auto sounds = [] (StepToken token) { return (token & Tokens::hitMask) != 0; };

    std::vector<StepToken> history;
    history.reserve (sequence.tokens.size() + 1);
    if (! sequence.tokens.empty() && sounds (sequence.tokens.front()))
        history.push_back (Tokens::startMarker);
    const auto firstPredicted = history.size();
    history.insert (history.end(), sequence.tokens.begin(), sequence.tokens.end());

    for (auto i = firstPredicted; i < history.size(); ++i)
    {
        const auto next = history[i];
        count (history, i, 0, next);
        for (int depth = 1; depth <= options.maxOrder && static_cast<std::size_t> (depth) <= i; ++depth)
            count (history, i, depth, next);
        ++steps;
    }

    if (options.startMarkers != StartMarkers::everyBar)
        return;

    // Every bar line may also start a pattern: count the contexts that reach
    // back to a start marker placed there.
    for (std::size_t bar = 16; bar < sequence.tokens.size(); bar += 16)
    {
        if (! sounds (sequence.tokens[bar]))
            continue;

        std::vector<StepToken> fromBar { Tokens::startMarker };
        for (std::size_t i = bar; i < sequence.tokens.size() && fromBar.size() <= static_cast<std::size_t> (options.maxOrder); ++i)
        {
            count (fromBar, fromBar.size(), static_cast<int> (fromBar.size()), sequence.tokens[i]);
            fromBar.push_back (sequence.tokens[i]);
        }
    }
}

// Kullback-Leibler divergence of a node's entries from its parent's, in bits;
// tokens the parent lacks are charged as if the parent gave them minProbability.
double TrieTrainer::divergenceBits (const std::vector<ModelWriter::Entry>& node,
                                    const std::vector<std::pair<StepToken, double>>& parent) const
{
    std::map<StepToken, double> q (parent.begin(), parent.end());
    double bits = 0.0;
    for (const auto& e : node)
    {
        if (e.weight <= 0.0f)
            continue;
        const auto found = q.find (e.nextStep);
        const auto qp = found != q.end() ? found->second : std::max (options.minProbability, 1e-6);
        bits += e.weight * std::log2 (e.weight / qp);
    }
    return bits;
}

int TrieTrainer::followingClasses (const std::vector<StepToken>& contextKeys) noexcept
{
    if (contextKeys.empty())
        return 0xF;

    // The start marker's class bits are 3, those of the last step of a half
    // bar: it stands where the step before a bar line would.
    int classes = 0;
    for (int last = 0; last < 8; ++last)
    {
        auto fits = true;
        for (std::size_t back = 0; back < contextKeys.size() && fits; ++back)
        {
            const auto position = (last - static_cast<int> (back % 8) + 8) % 8;
            fits = Step::positionClass (contextKeys[back]) == Step::positionWeights[static_cast<std::size_t> (position)];
        }

        if (fits)
            classes |= 1 << Step::positionWeights[static_cast<std::size_t> ((last + 1) % 8)];
    }

    // A context no position explains came from elsewhere; it may be followed by anything.
    return classes != 0 ? classes : 0xF;
}

void TrieTrainer::buildNode (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                             std::vector<StepToken>& contextKeys, ModelWriter::Node& out) const
{
    const auto depth = static_cast<int> (contextKeys.size());
    const auto fittingClasses = options.positionAwareSmoothing ? followingClasses (contextKeys) : 0xF;

    // Witten-Bell: the share left to the shorter context grows with the number
    // of different next steps seen here relative to how often the context occurred.
    const auto total = static_cast<double> (counts.total);
    const auto types = static_cast<double> (counts.next.size());
    std::map<StepToken, double> probability;

    if (options.smoothing && ! parent.empty())
    {
        // Absolute discounting instead takes a fixed amount off every count.
        const auto d = options.discount;
        const auto kept = d > 0.0 ? 1.0 - std::min (1.0, d * types / total) : total / (total + options.backoffWeight * types);
        for (const auto& [token, n] : counts.next)
            probability[token] = d > 0.0 ? std::max (0.0, n - d) / total : kept * n / total;
        for (const auto& [token, p] : parent)
        {
            // The generator draws whatever a node offers, whatever the position:
            // a step from another place in the bar would sound out of time.
            if ((fittingClasses & (1 << Step::positionClass (token))) == 0)
                continue;

            const auto interpolated = (1.0 - kept) * p;
            const auto seenHere = counts.next.count (token) > 0;
            if (seenHere || interpolated >= options.minProbability)
                probability[token] += interpolated;
        }
    }
    else
    {
        for (const auto& [token, n] : counts.next)
            probability[token] = n / total;
    }

    std::vector<std::pair<StepToken, double>> entries (probability.begin(), probability.end());
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (entries.size() > 255)
        entries.resize (255);

    double sum = 0.0;
    for (const auto& e : entries)
        sum += e.second;
    for (auto& e : entries)
        e.second /= sum;

    // The root is the empty context: never sampled, so it stores no entries.
    if (depth > 0)
        for (const auto& [token, p] : entries)
            out.entries.push_back ({ static_cast<float> (p), token });

    if (depth >= options.maxOrder)
        return;

    // Frequent contexts first, so the generator's sibling scan meets them early.
    std::vector<const std::pair<const StepToken, std::unique_ptr<CountNode>>*> children;
    // Every single step seen keeps its node: without one the generator has
    // nothing to draw from after that step. Longer contexts must earn theirs.
    const auto minCount = depth == 0 ? std::uint64_t { 1 } : static_cast<std::uint64_t> (options.minContextCount);
    for (const auto& child : counts.children)
        if (child.second->total >= minCount)
            children.push_back (&child);
    std::sort (children.begin(), children.end(), [] (auto* a, auto* b) {
        return a->second->total != b->second->total ? a->second->total > b->second->total : a->first < b->first;
    });

    for (const auto* child : children)
    {
        ModelWriter::Node node;
        node.key = child->first;
        contextKeys.push_back (child->first);
        buildNode (*child->second, entries, contextKeys, node);
        contextKeys.pop_back();

        // A leaf that predicts about what its suffix predicts only costs space:
        // without it the generator stops one level up and draws the same.
        if (depth > 0 && node.children.empty() && options.minGainBits > 0.0
            && static_cast<double> (child->second->total) * divergenceBits (node.entries, entries) < options.minGainBits)
            continue;

        out.children.push_back (std::move (node));
    }
}

// Smoothing spreads weight over steps rarely seen there; at temperature 1 the
// generator draws them often enough to blur the groove. Sharpening after the
// tree is built leaves the smoothing and pruning, which need the plain
// distributions, untouched; the entry order stays, the power being monotonic.
void TrieTrainer::sharpenWeights (ModelWriter::Node& node) const
{
    std::vector<double> powers;
    powers.reserve (node.entries.size());
    for (const auto& e : node.entries)
        powers.push_back (std::pow (static_cast<double> (e.weight), options.sharpen));

    const auto sum = std::accumulate (powers.begin(), powers.end(), 0.0);
    if (sum > 0.0)
        for (std::size_t i = 0; i < powers.size(); ++i)
            node.entries[i].weight = static_cast<float> (powers[i] / sum);

    for (auto& child : node.children)
        sharpenWeights (child);
}

ModelWriter::Node TrieTrainer::build() const
{
    ModelWriter::Node result;
    std::vector<StepToken> contextKeys;
    buildNode (root, {}, contextKeys, result);

    if (options.sharpen != 1.0)
        sharpenWeights (result);

    return result;
}
