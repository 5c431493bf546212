#include "GrooveShaper.h"
#include "GrooveFigures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
    // The share of steps with any of the voices in mask.
    double share (const std::vector<ModelWriter::Entry>& entries, int mask)
    {
        double total = 0.0, having = 0.0;
        for (const auto& e : entries)
        {
            total += e.weight;
            having += (e.nextStep & mask) != 0 ? e.weight : 0.0;
        }
        return total > 0.0 ? having / total : 0.0;
    }

    // The share of steps on an eighth of the bar (position classes 0 and 2).
    double shareOnEighths (const std::vector<ModelWriter::Entry>& entries)
    {
        double total = 0.0, onEighths = 0.0;
        for (const auto& e : entries)
        {
            total += e.weight;
            onEighths += Step::positionClass (e.nextStep) % 2 == 0 ? e.weight : 0.0;
        }
        return total > 0.0 ? onEighths / total : 0.0;
    }

    // p^a / (p^a + (1-p)^a)
    double sharpened (double p, double power)
    {
        if (! (p > 0.0 && p < 1.0))
            return p;
        const auto odds = std::pow (p / (1.0 - p), power);
        return odds / (1.0 + odds);
    }

    // The generator's top-p cut keeps entries in stored order.
    void sortMostProbableFirst (std::vector<ModelWriter::Entry>& entries)
    {
        std::stable_sort (entries.begin(), entries.end(), [] (const auto& x, const auto& y) {
            return x.weight != y.weight ? x.weight > y.weight : x.nextStep < y.nextStep;
        });
    }
}

StepToken GrooveShaper::openingOf (const std::vector<StepToken>& tokens, std::size_t bar, std::size_t end, bool markNoHand,
                                   bool markEighths) noexcept
{
    const auto last = std::min ({ end, tokens.size(), bar + static_cast<std::size_t> (Pattern::barPositions) });
    if (bar >= last)
        return 0;

    int rides = 0, hatHits = 0, eighths = 0;
    for (auto i = bar; i < last; ++i)
    {
        rides += (tokens[i] & ride) != 0 ? 1 : 0;
        hatHits += (tokens[i] & hats) != 0 ? 1 : 0;
        eighths += (i - bar) % 2 == 0 && (tokens[i] & timeKeeping) != 0 ? 1 : 0;
    }
    const auto handKeepsTime = rides >= GrooveFigures::keepsTime || hatHits >= GrooveFigures::keepsTime;

    // A ride that keeps time only with the one keeps it there.
    auto opening = static_cast<int> (tokens[bar]);
    if ((opening & ride) != 0 && rides != GrooveFigures::keepsTime)
    {
        opening &= ~ride;
        if ((opening & timeKeeping) == 0)
            opening |= 1 << CH;
    }
    if (rides >= GrooveFigures::keepsTime)
        opening |= rideMark;
    else if (markNoHand && hatHits < GrooveFigures::keepsTime)
        opening |= noHandMark;
    if (markEighths && handKeepsTime && eighths == Pattern::barPositions / 2)
        opening |= eighthsMark;
    return static_cast<StepToken> (opening);
}

void GrooveShaper::markRideBars (std::vector<StepToken>& tokens, std::size_t begin, std::size_t end) noexcept
{
    const auto length = static_cast<std::size_t> (Pattern::barPositions);
    end = std::min (end, tokens.size());
    for (auto bar = begin - begin % length; bar < end; bar += length)
    {
        const auto first = std::max (bar, begin), last = std::min (end, bar + length);
        int rides = 0;
        for (auto i = first; i < last; ++i)
            rides += (tokens[i] & ride) != 0 ? 1 : 0;
        if (rides >= GrooveFigures::keepsTime)
            for (auto i = first; i < last; ++i)
                tokens[i] = static_cast<StepToken> (tokens[i] | rideMark);
    }
}

bool GrooveShaper::choiceUnheard (const std::vector<StepToken>& contextKeys) noexcept
{
    if (contextKeys.empty() || contextKeys.back() == Tokens::startMarker || (contextKeys.back() & rideMark) == 0)
        return false;
    return std::none_of (contextKeys.begin(), contextKeys.end() - 1, [] (StepToken key) { return (key & ride) != 0; });
}

bool GrooveShaper::reachesTheRideChoice (const std::vector<StepToken>& contextKeys) noexcept
{
    return ! contextKeys.empty() && contextKeys.back() != Tokens::startMarker && (contextKeys.back() & rideMark) != 0;
}

bool GrooveShaper::rideLastHeardFirst (const std::vector<StepToken>& contextKeys) noexcept
{
    if (contextKeys.empty() || contextKeys.back() == Tokens::startMarker || (contextKeys.back() & ride) == 0)
        return false;
    return std::none_of (contextKeys.begin(), contextKeys.end() - 1, [] (StepToken key) { return key != Tokens::startMarker && (key & ride) != 0; });
}

bool GrooveShaper::noHandUnheard (const std::vector<StepToken>& contextKeys) noexcept
{
    if (contextKeys.empty() || contextKeys.back() == Tokens::startMarker || (contextKeys.back() & noHandMark) == 0)
        return false;
    return std::none_of (contextKeys.begin(), contextKeys.end() - 1, [] (StepToken key) { return (key & hand) != 0; });
}

// Scales the steps with a feature and those without so that the feature has
// the given share, when both kinds of step are there.
void GrooveShaper::setShare (std::vector<ModelWriter::Entry>& entries, int mask, double target)
{
    const auto now = share (entries, mask);
    if (! (now > 0.0 && now < 1.0 && target > 0.0 && target < 1.0))
        return;
    sharpenOdds (entries, { { mask, 1.0, std::log (target / (1.0 - target)) - std::log (now / (1.0 - now)) } });
}

// With independent features, a feature present with probability p becomes
// p^a / (p^a + (1-p)^a): every step is weighted by the product of its
// features' odds to the power a - 1. A voice nearly always played where the
// context ends (the hats on an eighth, the snare on a backbeat) becomes surer
// and one rarely played there (a crash in mid-bar) rarer, while steps that
// differ in a voice played half the time keep their balance. A bias b then
// multiplies the feature's odds by e^b wherever the feature is possible.
void GrooveShaper::sharpenOdds (std::vector<ModelWriter::Entry>& entries, const std::vector<Feature>& features)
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
            logOdds[f] = (features[f].power - 1.0) * std::log (p / (1.0 - p)) + features[f].bias;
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

    sortMostProbableFirst (entries);
}

// Among the steps the hand plays, the ride's share p becomes
// p^a / (p^a + (1-p)^a), or, where the bar has chosen the ride, what the
// likelier of the two would become; steps without the hand keep their weight.
void GrooveShaper::keepTheHand (std::vector<ModelWriter::Entry>& entries, double power, bool rideChosen)
{
    double onRide = 0.0, onHats = 0.0;
    for (const auto& e : entries)
    {
        if ((e.nextStep & ride) != 0)
            onRide += e.weight;
        else if ((e.nextStep & hats) != 0)
            onHats += e.weight;
    }
    if (! (onRide > 0.0 && onHats > 0.0))
        return;

    const auto both = onRide + onHats;
    const auto target = sharpened (rideChosen ? std::max (onRide, onHats) / both : onRide / both, power);
    for (auto& e : entries)
    {
        if ((e.nextStep & ride) != 0)
            e.weight = static_cast<float> (e.weight * target * both / onRide);
        else if ((e.nextStep & hats) != 0)
            e.weight = static_cast<float> (e.weight * (1.0 - target) * both / onHats);
    }
    sortMostProbableFirst (entries);
}

int GrooveShaper::keeper (const Path& path) noexcept
{
    if ((path.voices & ride) != 0 || path.rideChosen)
        return ride;
    return (path.voices & hats) != 0 ? hats : hand;
}

void GrooveShaper::sharpenWeights (ModelWriter::Node& node, const Path& path, const Options& options)
{
    if (path.depth > 0)
    {
        // All eight variations draw their first step from the opening alone, each
        // on its own: a timid opening sets ride, hats and kick against each other and
        // against the groove that follows.
        const auto opening = path.depth == 1 && node.key == Tokens::startMarker;
        const auto keeping = keeper (path);

        // A bar's first steps choose between ride and hats. Once the ride has
        // played it is the hand's to keep or leave; anywhere else, after the
        // hats or mid-bar before either, a ride hit would be a stray. Where
        // the opening chooses with its mark, a pattern's first steps after it
        // have chosen too.
        const auto choosing = keeping == hand && path.fromStart && ! options.handAtOpening;
        const auto rideBias = choosing ? options.rideChoice : (keeping == ride ? 0.0 : options.strayRide);

        std::vector<Feature> features;
        for (int v = 0; v < Voices::count; ++v)
        {
            const auto shared = opening && ((sharedAtOpening >> v) & 1) != 0;
            const auto power = shared ? options.sharpenVoices * options.sharpenOpenings : options.sharpenVoices;
            auto bias = ((path.voices >> v) & 1) != 0 ? 0.0 : options.entryBias[static_cast<std::size_t> (v)];
            if (v == CY)
                bias += rideBias;
            if (power != 1.0 || bias != 0.0)
                features.push_back ({ 1 << v, power, bias });
        }

        if (opening && options.handAtOpening && options.rideChoice != 0.0)
            features.push_back ({ rideMark, 1.0, options.rideChoice });
        if (opening && options.handAtOpening && options.noHandAtOpening && options.noHandChoice != 0.0)
            features.push_back ({ noHandMark, 1.0, options.noHandChoice });
        if (opening && options.handAtOpening && options.eighthsAtOpening && options.eighthsChoice != 0.0)
            features.push_back ({ eighthsMark, 1.0, options.eighthsChoice });

        // A step after the third sixteenth of a half bar falls on beat 2 or 4.
        const auto beforeBackbeat = path.depth >= 2 && path.last != Tokens::startMarker && path.beforeLast != Tokens::startMarker
                                 && Step::positionClass (path.last) == 1 && Step::positionClass (path.beforeLast) == 2;
        if (beforeBackbeat && options.backbeatBias != 0.0)
            features.push_back ({ backbeat, 1.0, options.backbeatBias });

        // The hand plays as sharpened on the eighths, whichever voice it
        // plays: the voices' own shaping only moves it between them. Where
        // sixteenths fall grooves differ, and a hand that skips one is no lapse.
        const auto handBefore = share (node.entries, hand);
        if (! features.empty())
            sharpenOdds (node.entries, features);
        // A bar that chose no hand is left as its takes played it, and so is
        // one whose hand chose to leave out some of the eighths.
        const auto leftAsPlayed = path.noHandChosen || (options.handAtOpening && options.eighthsAtOpening && path.handOpening);
        const auto power = shareOnEighths (node.entries) >= 0.5 && ! leftAsPlayed ? options.sharpenTime : 1.0;
        if (power != 1.0 || ! features.empty())
            setShare (node.entries, hand, sharpened (handBefore, power));

        // Once it has played, the hand keeps to the ride or to the hats,
        // whichever it plays more after the context.
        if (keeping != hand && options.sharpenHand != 1.0)
            keepTheHand (node.entries, options.sharpenHand, path.rideChosen && ((path.voices & ride) == 0 || options.rideChoiceHeld));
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
    {
        // Each level down reaches one step further back.
        auto next = path;
        next.depth = path.depth + 1;
        const auto start = child.key == Tokens::startMarker;
        next.voices |= start ? 0 : child.key & Tokens::hitMask;
        next.rideChosen = next.rideChosen || (! start && (child.key & rideMark) != 0);
        next.noHandChosen = next.noHandChosen || (! start && (child.key & noHandMark) != 0);
        next.eighthsChosen = next.eighthsChosen || (! start && (child.key & eighthsMark) != 0);
        next.fromStart = next.fromStart || start;
        next.oldest = child.key;
        // The step before the start marker is a bar's opening.
        if (start && path.depth > 0)
            next.handOpening = (path.oldest & (noHandMark | eighthsMark)) == 0;
        if (next.depth == 1)
            next.last = child.key;
        else if (next.depth == 2)
            next.beforeLast = child.key;
        sharpenWeights (child, next, options);
    }
}

// Inside a groove a long rest is rare, but once the generator's short context
// holds nothing but rest it cannot tell how long the rest has lasted: a rest
// that goes on as often as the recordings' would go on for a whole bar now and
// then. So after longRest empty steps the rest goes on with at most
// longRestChance, and a silent bar takes a dozen unlikely draws in a row.
void GrooveShaper::limitRests (ModelWriter::Node& node, int depth, int resting, const Options& options)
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
            sortMostProbableFirst (node.entries);
        }
    }

    for (auto& child : node.children)
    {
        const auto empty = child.key != Tokens::startMarker && (child.key & Tokens::hitMask) == 0;
        limitRests (child, depth + 1, resting == depth && empty ? resting + 1 : resting, options);
    }
}

void GrooveShaper::shape (ModelWriter::Node& root, const Options& options)
{
    sharpenWeights (root, {}, options);

    if (options.longRest > 0)
        limitRests (root, 0, 0, options);
}
