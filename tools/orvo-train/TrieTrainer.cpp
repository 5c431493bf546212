#include "TrieTrainer.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    const auto ranges = phrases (sequence.tokens, options.pauseSteps);
    if (! options.shaping.rideBarsMarked)
    {
        for (const auto& [begin, end] : ranges)
            addPhrase (sequence.tokens, begin, end, weight);
        return;
    }

    // Where every step of a bar on the ride is marked, each phrase is learned
    // so, a bar counted within its phrase: a phrase reads only its own steps.
    auto marked = sequence.tokens;
    for (const auto& [begin, end] : ranges)
    {
        GrooveShaper::markRideBars (marked, begin, end);
        addPhrase (marked, begin, end, weight);
    }
}

void TrieTrainer::addPhrase (const std::vector<StepToken>& tokens, std::size_t begin, std::size_t end, double weight)
{
    // A new pattern starts on the one: only a phrase that opens on a sounding
    // downbeat is learned as an opening. One that opens on a rest or off the bar
    // line (a pickup, a break) would teach patterns to open silent or late.
    const auto sounds = [] (StepToken token) { return (token & Tokens::hitMask) != 0; };
    const auto onBarLine = [] (std::size_t index) { return index % Pattern::barPositions == 0; };
    const auto opensOnTheOne = [&] (std::size_t index) { return index < end && onBarLine (index) && sounds (tokens[index]); };

    // Where the opening chooses the hand, its first step is not the one the
    // take played: every opening is counted apart, the take as it was played.
    const auto choosing = options.shaping.handAtOpening;

    std::vector<StepToken> history;
    history.reserve (end - begin + 1);
    if (opensOnTheOne (begin) && ! choosing)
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

    // Every later bar line of the phrase may also start a pattern: count the
    // contexts that reach back to a start marker placed there.
    const auto everyBar = options.startMarkers == StartMarkers::everyBar;
    for (auto bar = choosing ? begin : begin + 1; bar < end; ++bar)
    {
        if (! opensOnTheOne (bar) || (bar != begin && ! everyBar))
            continue;

        const auto opening = choosing ? GrooveShaper::openingOf (tokens, bar, end, options.shaping.noHandAtOpening, options.shaping.eighthsAtOpening) : tokens[bar];
        const auto played = opening == tokens[bar];
        const auto maxOrder = static_cast<std::size_t> (options.maxOrder);
        std::vector<StepToken> fromBar { Tokens::startMarker };
        for (auto i = bar; i < end && fromBar.size() <= maxOrder + (played ? 0 : 1); ++i)
        {
            const auto next = i == bar ? opening : tokens[i];
            if (fromBar.size() <= maxOrder)
                count (fromBar, fromBar.size(), static_cast<int> (fromBar.size()), next, weight);
            // A context that has forgotten the start but not the opening's
            // step was never played: it is counted here alone.
            if (! played && i > bar)
                count (fromBar, fromBar.size(), static_cast<int> (fromBar.size()) - 1, next, weight);
            fromBar.push_back (next);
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

// What a context lends its longer contexts, Kneser-Ney style: a next step
// counts once for every different older step it followed here. A longer
// context falls back on this one where it was seldom heard, and what tells
// then is how many contexts lead to a step, not how often one long take
// repeated it. Interpolated with what the shorter context lends, as the
// stored weights are (Witten-Bell).
std::vector<std::pair<StepToken, double>> TrieTrainer::lending (const CountNode& counts,
                                                                const std::vector<std::pair<StepToken, double>>& parent,
                                                                int fittingClasses, int fittingMark) const
{
    std::map<StepToken, double> continuations;
    double total = 0.0, types = 0.0;
    for (const auto& [token, n] : counts.next)
    {
        double followed = 0.0, contexts = 0.0;
        for (const auto& child : counts.children)
            if (const auto found = child.second->next.find (token); found != child.second->next.end())
            {
                followed += found->second;
                contexts += std::min (1.0, found->second);
            }
        // A phrase's first steps follow no older step: together one more context.
        contexts += std::min (1.0, std::max (0.0, n - followed));
        continuations[token] = contexts;
        total += contexts;
        types += std::min (1.0, contexts);
    }

    std::map<StepToken, double> probability;
    const auto kept = parent.empty() ? 1.0 : total / (total + options.backoffWeight * types);
    for (const auto& [token, c] : continuations)
        probability[token] = kept * c / total;
    for (const auto& [token, p] : parent)
        if ((fittingClasses & (1 << Step::positionClass (token))) != 0 && (fittingMark < 0 || GrooveShaper::barMark (token) == fittingMark))
            probability[token] += (1.0 - kept) * p;

    double sum = 0.0;
    for (const auto& entry : probability)
        sum += entry.second;
    std::vector<std::pair<StepToken, double>> result;
    result.reserve (probability.size());
    for (const auto& [token, p] : probability)
        result.emplace_back (token, p / sum);
    return result;
}

// Where every step of a bar on the ride is marked, a context lends and is lent
// only the steps of its own bar's hand: a step of the other would switch hands
// mid-bar. The hand changes at a bar line only as the takes played it.
int TrieTrainer::fittingMark (const std::vector<StepToken>& contextKeys) const noexcept
{
    return options.shaping.rideBarsMarked && ! contextKeys.empty() ? GrooveShaper::barMark (contextKeys.front()) : -1;
}

void TrieTrainer::buildNode (const CountNode& counts, const std::vector<std::pair<StepToken, double>>& parent,
                             std::vector<StepToken>& contextKeys, ModelWriter::Node& out) const
{
    const auto depth = static_cast<int> (contextKeys.size());
    const auto fittingClasses = options.positionAwareSmoothing ? followingClasses (contextKeys) : 0xF;
    const auto mark = fittingMark (contextKeys);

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
            if ((fittingClasses & (1 << Step::positionClass (token))) == 0 || (mark >= 0 && GrooveShaper::barMark (token) != mark))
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

    const auto lent = options.continuationCounts && options.smoothing && depth < options.maxOrder
                        ? lending (counts, parent, fittingClasses, mark)
                        : std::vector<std::pair<StepToken, double>> {};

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
        const auto kept = keepsNode (contextKeys);
        contextKeys.pop_back();
        if ((child.second->total >= minCount || kept) && child.second->total > 0.0)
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
        buildNode (*child->second, lent.empty() ? entries : lent, contextKeys, node);
        contextKeys.pop_back();

        // A leaf that predicts about what its suffix predicts only costs space:
        // without it the generator stops one level up and draws the same.
        contextKeys.push_back (child->first);
        const auto kept = keepsNode (contextKeys);
        contextKeys.pop_back();
        if (depth > 0 && node.children.empty() && options.minGainBits > 0.0 && ! kept
            && child->second->total * divergenceBits (node.entries, entries) < options.minGainBits)
            continue;

        out.children.push_back (std::move (node));
    }
}

double TrieTrainer::backgroundWeight (double share, std::int64_t ownSteps, std::int64_t backgroundSteps) noexcept
{
    if (! (share > 0.0 && share < 1.0) || ownSteps <= 0 || backgroundSteps <= 0)
        return 0.0;
    return share * static_cast<double> (ownSteps) / ((1.0 - share) * static_cast<double> (backgroundSteps));
}

// A context of nothing but rests, up to the length after which a rest is
// limited, keeps its node however rare: without it the generator would stop a
// level up, where the rest cannot be told long. So does a context that reaches
// back to an opening's mark and has not heard the ride since, or to one that
// chose no hand and has heard no hand since (for its first noHandKeptSteps
// steps): a level up, the bar's choice would be forgotten. So does one that
// reaches back exactly to the last ride hit, for its first rideKeptSteps
// steps: a level up, the ride is forgotten and the hats come in. So does one
// that reaches back to the opening's mark of the ride, heard since or not,
// for its first rideChoiceKeptSteps steps.
bool TrieTrainer::keepsNode (const std::vector<StepToken>& contextKeys) const noexcept
{
    // Where every step of a bar on the ride is marked, no context forgets it.
    if (! options.shaping.rideBarsMarked && GrooveShaper::choiceUnheard (contextKeys))
        return true;
    if (GrooveShaper::reachesTheRideChoice (contextKeys) && contextKeys.size() <= static_cast<std::size_t> (options.rideChoiceKeptSteps) + 1)
        return true;
    if (GrooveShaper::rideLastHeardFirst (contextKeys) && contextKeys.size() <= static_cast<std::size_t> (options.rideKeptSteps) + 1)
        return true;
    if (GrooveShaper::noHandUnheard (contextKeys) && contextKeys.size() <= static_cast<std::size_t> (options.noHandKeptSteps) + 1)
        return true;

    const auto longRest = options.shaping.longRest;
    if (longRest <= 0 || contextKeys.size() > static_cast<std::size_t> (longRest))
        return false;
    return std::all_of (contextKeys.begin(), contextKeys.end(), [] (StepToken key) {
        return key != Tokens::startMarker && (key & Tokens::hitMask) == 0;
    });
}

ModelWriter::Node TrieTrainer::buildUnshaped() const
{
    ModelWriter::Node result;
    std::vector<StepToken> contextKeys;
    buildNode (root, {}, contextKeys, result);
    return result;
}

ModelWriter::Node TrieTrainer::build() const
{
    auto result = buildUnshaped();
    GrooveShaper::shape (result, options.shaping);
    return result;
}
