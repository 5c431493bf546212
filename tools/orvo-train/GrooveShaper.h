#pragma once

#include "ModelWriter.h"

#include <array>
#include <vector>

// Shapes the weights of a trained tree for the generator that plays them. It
// draws all eight variations step by step, and in parallel mode every
// variation but the first after the first's short context: steps that
// smoothing spreads thin, a voice slipping in where the groove has none, and
// a timid opening all blur the groove. Shaping after the tree is built leaves
// the smoothing and pruning, which need the plain distributions, untouched.
class GrooveShaper
{
public:
    struct Options
    {
        double sharpen = 1.0; // every node's weights raised to this power and renormalised
        double sharpenVoices = 1.0; // each voice's odds of sounding at a node raised to this power
        double sharpenTime = 1.0; // the same on the eighths for the time-keeping hand: hats or ride
        double sharpenHand = 1.0; // where the hand has played: the ride's share of its steps, against the hats'
        double backbeatBias = 0.0; // added to the log-odds of a snare, rim or clap on beats 2 and 4
        double sharpenOpenings = 1.0; // the opening, the start marker alone: voice odds sharpened by this power more
        // Added to a voice's log-odds wherever the context has not played it
        // (the opening too): how readily a voice comes in.
        std::array<double, Voices::count> entryBias {};
        // A drummer's right hand keeps time on the hats or on the ride, and
        // chooses between them for a bar or a section. Added to the ride's
        // log-odds where a pattern's first steps have played neither yet (the
        // choice; with handAtOpening, to the odds of the opening's mark) ...
        double rideChoice = 0.0;
        // ... and wherever else the context has not played the ride: a stray
        // ride hit in a bar kept on the hats.
        double strayRide = 0.0;
        // In parallel mode every variation draws its first step on its own
        // and every later one after the first variation's context: a ride on
        // the one drawn where the first keeps the hats is a lone stray. With
        // this, the opening chooses the hand without sounding it: a bar's first
        // step is learned without the ride (the hats take its place on the
        // one) and, where the ride keeps time in the bar, with rideMark.
        bool handAtOpening = false;
        // Where the context reaches back to that mark, the hand keeps to the
        // ride after it has played too, not only before: a bar that chose
        // the ride and heard a hit or two does not take the hats because a
        // few of its takes' contexts, smoothed toward the background, did.
        bool rideChoiceHeld = false;
        // A fifth of real beat bars keep time on neither hand: toms, snare
        // figures, a few hats. With handAtOpening, the opening also marks such
        // a bar with noHandMark, after which the hand is not sharpened on the
        // eighths; noHandChoice is added to that mark's log-odds there.
        bool noHandAtOpening = false;
        double noHandChoice = 0.0;
        // A drummer's hand keeps time on every eighth or leaves some out (the
        // quarter notes, a figure of sixteenths) for the bar: a context five
        // steps long cannot tell the two apart early in the bar, so generated
        // bars mix them. With handAtOpening, the opening also marks a bar whose
        // hand keeps all eight eighths with eighthsMark; after a hand's opening
        // without it, the eighths are left as the takes played them.
        // eighthsChoice is added to that mark's log-odds there.
        bool eighthsAtOpening = false;
        double eighthsChoice = 0.0;
        // The opening's mark is forgotten once a context no longer reaches
        // back to it: where a style's hats keep time beside the ride, a
        // context of hats may be either kind of bar, and the ride leaks into
        // the bars on the hats and out of those on the ride. With this, every
        // step of a bar on the ride carries rideMark, so every context knows
        // the bar's hand, and the strays' bias holds back the ride wherever
        // the bar chose the hats, even where the ride leads the style.
        bool rideBarsMarked = false;
        int longRest = 4; // after this many empty steps (0: no limit) ...
        double longRestChance = 0.25; // ... a rest goes on with at most this probability
    };

    // The voices that keep time, as the grooves are measured: hats, ride and crash.
    static constexpr int timeKeeping = (1 << CH) | (1 << OH) | (1 << CB) | (1 << CY);

    // The hand that keeps time from step to step: hats or ride. A crash is an accent.
    static constexpr int hats = (1 << CH) | (1 << OH);
    static constexpr int ride = 1 << CY;
    static constexpr int hand = hats | ride;

    // A bit of the step word that the generator carries along into the
    // context and the player never sounds: on a bar's first step, the ride
    // is the bar's hand.
    static constexpr int rideMark = 1 << 13;
    // ... or neither hand keeps time in the bar.
    static constexpr int noHandMark = 1 << 14;
    // ... or the hand keeps all eight eighths.
    static constexpr int eighthsMark = 1 << 15;

    // The first step of the bar at tokens[bar] as a pattern learns to open
    // with it (handAtOpening): no ride on the one, the hats in its place where
    // nothing else keeps time there, and the mark where the ride keeps time
    // in the bar's steps before end; with markNoHand, noHandMark where
    // neither ride nor hats do; with markEighths, eighthsMark where one of
    // them does and time is kept on all eight eighths of a whole bar.
    static StepToken openingOf (const std::vector<StepToken>& tokens, std::size_t bar, std::size_t end, bool markNoHand = false,
                                bool markEighths = false) noexcept;

    // Every step of each bar (steps from a multiple of the bar's length) of
    // tokens[begin, end) in which the ride keeps time, with rideMark.
    static void markRideBars (std::vector<StepToken>& tokens, std::size_t begin, std::size_t end) noexcept;

    // The mark of a step as rideBarsMarked gives it: 1 on the ride, 0 not,
    // -1 for the start marker, which any step may follow.
    static int barMark (StepToken token) noexcept
    {
        return token == Tokens::startMarker ? -1 : ((token & rideMark) != 0 ? 1 : 0);
    }

    // Whether a context, its keys most recent first, reaches back exactly to
    // an opening's mark and has not heard the ride since: the bar has chosen
    // the ride and only the context's first key tells.
    static bool choiceUnheard (const std::vector<StepToken>& contextKeys) noexcept;

    // Whether a context reaches back exactly to an opening's mark of the ride,
    // whatever it has heard since.
    static bool reachesTheRideChoice (const std::vector<StepToken>& contextKeys) noexcept;

    // Whether a context's oldest key, and none newer, plays the ride: it
    // reaches back exactly to the ride's last hit.
    static bool rideLastHeardFirst (const std::vector<StepToken>& contextKeys) noexcept;

    // Whether a context reaches back exactly to an opening that chose no hand
    // and has heard neither hats nor ride since: a level up, the choice would
    // be forgotten and the hats come back.
    static bool noHandUnheard (const std::vector<StepToken>& contextKeys) noexcept;

    // The voices of the backbeat.
    static constexpr int backbeat = (1 << SD) | (1 << RS) | (1 << CP);

    // The voices whose choice at the opening the variations must share: every
    // voice but the crash. A crash on the one is an accent any variation may
    // add on its own; sharpened with the rest it would all but vanish. The
    // ride, sharpened with the rest, is the bar's choice: rideChoice moves it.
    static constexpr int sharedAtOpening = ((1 << Voices::count) - 1) & ~(1 << CB);

    // A set of voices whose odds of sounding (any of them) are shaped.
    struct Feature
    {
        int mask;
        double power;
        double bias = 0.0; // added to the log-odds after the power
    };

    // Tilts a distribution so that each feature's odds are raised to its power
    // and moved by its bias, as far as the features are independent of each
    // other, and sorts the entries most probable first again.
    static void sharpenOdds (std::vector<ModelWriter::Entry>& entries, const std::vector<Feature>& features);

    // Moves a feature's share of a distribution to the target, keeping the
    // balance among the steps with it and among those without.
    static void setShare (std::vector<ModelWriter::Entry>& entries, int mask, double target);

    // Shapes every node of a tree built without shaping.
    static void shape (ModelWriter::Node& root, const Options& options);

private:
    // Where a node lies: how deep, which voices its context plays, its two
    // most recent keys, and whether it reaches back to a pattern's start.
    struct Path
    {
        int depth = 0;
        int voices = 0;
        StepToken last = 0, beforeLast = 0, oldest = 0;
        bool fromStart = false;
        bool rideChosen = false; // an opening's mark: the bar's hand is the ride
        bool noHandChosen = false; // ... or neither hand keeps time
        bool eighthsChosen = false; // ... the hand keeps all eight eighths
        bool handOpening = false; // an opening that marked neither of the last two
    };

    // The voices that keep time after a context: the ride where it played
    // or the opening chose it (the hats go with it as they will), else the
    // hats where they played, else either.
    static int keeper (const Path& path) noexcept;

    static void keepTheHand (std::vector<ModelWriter::Entry>& entries, double power, bool rideChosen);
    static void sharpenWeights (ModelWriter::Node& node, const Path& path, const Options& options);
    static void limitRests (ModelWriter::Node& node, int depth, int resting, const Options& options);
};
