#include "TrieTrainer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

TrieTrainer::TrieTrainer (Options o) : options (o)
{
    options.maxOrder = std::clamp (options.maxOrder, 1, 16);
}

// Counts `next` after the `depth` tokens of history ending before `end`.
void TrieTrainer::count (const std::vector<StepToken>& history, std::size_t end, int depth, StepToken next, double weight)
{
    auto* node = &root;
    for (int d = 0; d < depth; ++d)
    {
        auto& child = node->children[history[end - 1 - static_cast<std::size_t> (d)]];
        if (child == nullptr)
            child = std::make_unique<CountNode>();
        node = child.get();
    }
    node->next[next] += weight;
    node->total += weight;
}

std::vector<std::pair<std::size_t, std::size_t>> TrieTrainer::phrases (const std::vector<StepToken>& tokens, int pauseSteps)
{
    const auto sounds = [] (StepToken token) { return (token & Tokens::hitMask) != 0; };
    std::vector<std::pair<std::size_t, std::size_t>> result;

    if (pauseSteps <= 0)
    {
        if (! tokens.empty())
            result.emplace_back (0, tokens.size());
        return result;
    }

    std::size_t i = 0;
    while (i < tokens.size())
    {
        while (i < tokens.size() && ! sounds (tokens[i]))
            ++i;
        if (i == tokens.size())
            break;

        // The phrase runs on through rests shorter than a pause and ends at its last hit.
        const auto begin = i;
        auto lastHit = i;
        for (++i; i < tokens.size() && i - lastHit <= static_cast<std::size_t> (pauseSteps); ++i)
            if (sounds (tokens[i]))
                lastHit = i;
        result.emplace_back (begin, lastHit + 1);
        i = lastHit + 1;
    }
    return result;
}

void TrieTrainer::add (const DrumCorpus::Sequence& sequence, double weight)
{
    // Silence before the first hit, after the last and across a pause is where a
    // performance starts, stops or waits: learned as rests, it teaches patterns
    // to fall silent, and silence goes on a long time once begun.
    for (const auto& [begin, end] : phrases (sequence.tokens, options.pauseSteps))
        addPhrase (sequence.tokens, begin, end, weight);
}

void TrieTrainer::addPhrase (const std::vector<StepToken>& tokens, std::size_t begin, std::size_t end, double weight)
{
    // A new pattern starts on the one: only a phrase that opens on a sounding
    // downbeat is learned as an opening. One that opens on a rest or off the bar
    // line (a pickup, a break) would teach patterns to open silent or late.
    const auto sounds = [] (StepToken token) { return (token & Tokens::hitMask) != 0; };
    const auto onBarLine = [] (std::size_t index) { return index % Pattern::barPositions == 0; };

    std::vector<StepToken> history;
    history.reserve (end - begin + 1);
    if (begin < end && sounds (tokens[begin]) && onBarLine (begin))
        history.push_back (Tokens::startMarker);
    const auto firstPredicted = history.size();
    history.insert (history.end(), tokens.begin() + static_cast<std::ptrdiff_t> (begin), tokens.begin() + static_cast<std::ptrdiff_t> (end));

    for (auto i = firstPredicted; i < history.size(); ++i)
    {
        const auto next = history[i];
        count (history, i, 0, next, weight);
        for (int depth = 1; depth <= options.maxOrder && static_cast<std::size_t> (depth) <= i; ++depth)
            count (history, i, depth, next, weight);
        ++steps;
    }

    if (options.startMarkers != StartMarkers::everyBar)
        return;

    // Every later bar line of the phrase may also start a pattern: count the
    // contexts that reach back to a start marker placed there.
    for (auto bar = begin + 1; bar < end; ++bar)
    {
        if (! onBarLine (bar) || ! sounds (tokens[bar]))
            continue;

        std::vector<StepToken> fromBar { Tokens::startMarker };
        for (auto i = bar; i < end && fromBar.size() <= static_cast<std::size_t> (options.maxOrder); ++i)
        {
            count (fromBar, fromBar.size(), static_cast<int> (fromBar.size()), tokens[i], weight);
            fromBar.push_back (tokens[i]);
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
    // A next step seen less than once in full weight (only in a background)
    // counts as that fraction of a type.
    const auto total = counts.total;
    double types = 0.0;
    for (const auto& next : counts.next)
        types += std::min (1.0, next.second);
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
    const auto minCount = depth == 0 ? 0.0 : static_cast<double> (options.minContextCount);
    for (const auto& child : counts.children)
    {
        contextKeys.push_back (child.first);
        const auto rest = keepsRestNode (contextKeys);
        contextKeys.pop_back();
        if ((child.second->total >= minCount || rest) && child.second->total > 0.0)
            children.push_back (&child);
    }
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
        contextKeys.push_back (child->first);
        const auto rest = keepsRestNode (contextKeys);
        contextKeys.pop_back();
        if (depth > 0 && node.children.empty() && options.minGainBits > 0.0 && ! rest
            && child->second->total * divergenceBits (node.entries, entries) < options.minGainBits)
            continue;

        out.children.push_back (std::move (node));
    }
}

// With independent features, a feature present with probability p becomes
// p^a / (p^a + (1-p)^a): every step is weighted by the product of its
// features' odds to the power a - 1. A voice nearly always played where the
// context ends (the hats on an eighth, the snare on a backbeat) becomes surer
// and one rarely played there (a crash in mid-bar) rarer, while steps that
// differ in a voice played half the time keep their balance.
void TrieTrainer::sharpenOdds (std::vector<ModelWriter::Entry>& entries, const std::vector<Feature>& features)
{
    double total = 0.0;
    std::vector<double> having (features.size(), 0.0);
    for (const auto& e : entries)
    {
        total += e.weight;
        for (std::size_t f = 0; f < features.size(); ++f)
            if ((e.nextStep & features[f].mask) != 0)
                having[f] += e.weight;
    }
    if (! (total > 0.0))
        return;

    std::vector<double> logOdds (features.size(), 0.0);
    for (std::size_t f = 0; f < features.size(); ++f)
    {
        // A feature of every step or of none leaves the balance as it is.
        const auto p = having[f] / total;
        if (p > 0.0 && p < 1.0)
            logOdds[f] = (features[f].power - 1.0) * std::log (p / (1.0 - p));
    }

    std::vector<double> tilted;
    tilted.reserve (entries.size());
    double sum = 0.0;
    for (const auto& e : entries)
    {
        double exponent = 0.0;
        for (std::size_t f = 0; f < features.size(); ++f)
            if ((e.nextStep & features[f].mask) != 0)
                exponent += logOdds[f];
        tilted.push_back (e.weight * std::exp (exponent));
        sum += tilted.back();
    }
    if (! (sum > 0.0) || ! std::isfinite (sum))
        return;

    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].weight = static_cast<float> (tilted[i] / sum);

    // The generator's top-p cut keeps entries in stored order.
    std::stable_sort (entries.begin(), entries.end(), [] (const auto& x, const auto& y) {
        return x.weight != y.weight ? x.weight > y.weight : x.nextStep < y.nextStep;
    });
}

double TrieTrainer::backgroundWeight (double share, std::int64_t ownSteps, std::int64_t backgroundSteps) noexcept
{
    if (! (share > 0.0 && share < 1.0) || ownSteps <= 0 || backgroundSteps <= 0)
        return 0.0;
    return share * static_cast<double> (ownSteps) / ((1.0 - share) * static_cast<double> (backgroundSteps));
}

// Smoothing spreads weight over steps rarely seen there; drawn step by step,
// every variation but the first after the first's short context, those steps
// blur the groove. Sharpening after the tree is built leaves the smoothing and
// pruning, which need the plain distributions, untouched.
void TrieTrainer::sharpenWeights (ModelWriter::Node& node, int depth) const
{
    if (depth > 0)
    {
        // All eight variations draw their first step from the opening alone, each
        // on its own: a timid opening sets ride, hats and crash against each
        // other and against the groove that follows.
        const auto opening = depth == 1 && node.key == Tokens::startMarker;
        const auto voicePower = opening ? options.sharpenVoices * options.sharpenOpenings : options.sharpenVoices;

        std::vector<Feature> features;
        if (voicePower != 1.0)
            for (int v = 0; v < Voices::count; ++v)
                features.push_back ({ 1 << v, voicePower });
        if (options.sharpenTime != 1.0)
            features.push_back ({ timeKeeping, options.sharpenTime });
        if (! features.empty())
            sharpenOdds (node.entries, features);
    }

    if (options.sharpen != 1.0)
    {
        // The power is monotonic: the entry order stays.
        std::vector<double> powers;
        powers.reserve (node.entries.size());
        for (const auto& e : node.entries)
            powers.push_back (std::pow (static_cast<double> (e.weight), options.sharpen));

        const auto sum = std::accumulate (powers.begin(), powers.end(), 0.0);
        if (sum > 0.0)
            for (std::size_t i = 0; i < powers.size(); ++i)
                node.entries[i].weight = static_cast<float> (powers[i] / sum);
    }

    for (auto& child : node.children)
        sharpenWeights (child, depth + 1);
}

// A context of nothing but rests, up to the length after which a rest is
// limited, keeps its node however rare: without it the generator would stop a
// level up, where the rest cannot be told long.
bool TrieTrainer::keepsRestNode (const std::vector<StepToken>& contextKeys) const noexcept
{
    if (options.longRest <= 0 || contextKeys.size() > static_cast<std::size_t> (options.longRest))
        return false;
    return std::all_of (contextKeys.begin(), contextKeys.end(), [] (StepToken key) {
        return key != Tokens::startMarker && (key & Tokens::hitMask) == 0;
    });
}

// Inside a groove a long rest is rare, but once the generator's short context
// holds nothing but rest it cannot tell how long the rest has lasted: a rest
// that goes on as often as the recordings' would go on for a whole bar now and
// then. So after longRest empty steps the rest goes on with at most
// longRestChance, and a silent bar takes a dozen unlikely draws in a row.
void TrieTrainer::limitRests (ModelWriter::Node& node, int depth, int resting) const
{
    if (resting >= options.longRest)
    {
        double rest = 0.0;
        for (const auto& e : node.entries)
            if ((e.nextStep & Tokens::hitMask) == 0)
                rest += e.weight;

        if (rest > options.longRestChance && rest < 1.0)
        {
            const auto restScale = options.longRestChance / rest;
            const auto playScale = (1.0 - options.longRestChance) / (1.0 - rest);
            for (auto& e : node.entries)
                e.weight = static_cast<float> (e.weight * ((e.nextStep & Tokens::hitMask) == 0 ? restScale : playScale));
            std::stable_sort (node.entries.begin(), node.entries.end(), [] (const auto& x, const auto& y) {
                return x.weight != y.weight ? x.weight > y.weight : x.nextStep < y.nextStep;
            });
        }
    }

    for (auto& child : node.children)
    {
        const auto empty = child.key != Tokens::startMarker && (child.key & Tokens::hitMask) == 0;
        limitRests (child, depth + 1, resting == depth && empty ? resting + 1 : resting);
    }
}

ModelWriter::Node TrieTrainer::build() const
{
    ModelWriter::Node result;
    std::vector<StepToken> contextKeys;
    buildNode (root, {}, contextKeys, result);

    if (options.sharpen != 1.0 || options.sharpenVoices != 1.0 || options.sharpenOpenings != 1.0 || options.sharpenTime != 1.0)
        sharpenWeights (result, 0);

    if (options.longRest > 0)
        limitRests (result, 0, 0);

    return result;
}
