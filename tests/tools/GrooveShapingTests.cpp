// How the trained weights are shaped for the generator: odds sharpened and
// biased per voice, the time-keeping hand on the eighths, the opening and the
// backbeat.
#include "EngineTestSupport.h"
#include "GrooveShaper.h"

#include <cmath>

using namespace testing_support;

namespace
{
    ModelWriter::Node& addChild (ModelWriter::Node& parent, StepToken key, std::vector<ModelWriter::Entry> entries)
    {
        ModelWriter::Node child;
        child.key = key;
        child.entries = std::move (entries);
        parent.children.push_back (std::move (child));
        return parent.children.back();
    }

    double weightOf (const ModelWriter::Node& node, StepToken next)
    {
        double w = 0.0;
        for (const auto& e : node.entries)
            w += e.nextStep == next ? e.weight : 0.0;
        return w;
    }

    double shareOf (const ModelWriter::Node& node, int voices)
    {
        double w = 0.0;
        for (const auto& e : node.entries)
            w += (e.nextStep & voices) != 0 ? e.weight : 0.0;
        return w;
    }

    // p^a / (p^a + (1-p)^a)
    double sharpened (double p, double a)
    {
        return std::pow (p, a) / (std::pow (p, a) + std::pow (1 - p, a));
    }
}

TEST (GrooveShaping, SharpeningOddsTiltsEachFeatureAndKeepsTheRest)
{
    // Two independent voices: BD sounds with 0.8, SD with 0.3.
    const auto pBD = 0.8, pSD = 0.3;
    std::vector<ModelWriter::Entry> entries {
        { (float) ((1 - pBD) * (1 - pSD)), token (0, 0) },
        { (float) (pBD * (1 - pSD)), token (1 << BD, 0) },
        { (float) ((1 - pBD) * pSD), token (1 << SD, 0) },
        { (float) (pBD * pSD), token ((1 << BD) | (1 << SD), 0) },
    };
    GrooveShaper::sharpenOdds (entries, { { 1 << BD, 2.0 }, { 1 << SD, 2.0 } });

    double sum = 0.0, bd = 0.0, sd = 0.0, both = 0.0;
    for (const auto& e : entries)
    {
        sum += e.weight;
        bd += (e.nextStep & (1 << BD)) ? e.weight : 0.0;
        sd += (e.nextStep & (1 << SD)) ? e.weight : 0.0;
        both += (e.nextStep & (1 << BD)) && (e.nextStep & (1 << SD)) ? e.weight : 0.0;
    }
    EXPECT_NEAR (sum, 1.0, 1e-6);
    EXPECT_NEAR (bd, sharpened (pBD, 2.0), 1e-6);
    EXPECT_NEAR (sd, sharpened (pSD, 2.0), 1e-6);
    EXPECT_NEAR (both, bd * sd, 1e-6); // still independent
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_GE (entries[i - 1].weight, entries[i].weight); // most probable first again

    // A bias multiplies the odds after the power: 0.3 becomes odds 3/7 * 4,
    // and the snare leads.
    std::vector<ModelWriter::Entry> biased { { 0.7f, token (0, 0) }, { 0.3f, token (1 << SD, 0) } };
    GrooveShaper::sharpenOdds (biased, { { 1 << SD, 1.0, std::log (4.0) } });
    EXPECT_EQ (biased[0].nextStep, token (1 << SD, 0));
    EXPECT_NEAR (biased[0].weight, 12.0 / 19.0, 1e-6);

    // A voice on every step or on none changes nothing.
    std::vector<ModelWriter::Entry> even { { 0.6f, token (1 << CH, 0) }, { 0.4f, token ((1 << CH) | (1 << BD), 0) } };
    const auto before = even;
    GrooveShaper::sharpenOdds (even, { { 1 << CH, 3.0, 1.0 }, { 1 << SD, 3.0, 1.0 } });
    for (size_t i = 0; i < even.size(); ++i)
        EXPECT_FLOAT_EQ (even[i].weight, before[i].weight);
}

TEST (GrooveShaping, TheHandIsSharpenedOnTheEighthsWhicheverVoicePlaysIt)
{
    // After the second sixteenth an eighth follows: hats, ride or neither.
    // After the third, a sixteenth: the hand plays it half the time.
    const auto onEighth = std::vector<ModelWriter::Entry> { { 0.5f, token (1 << CH, 2) }, { 0.25f, token (1 << CY, 2) }, { 0.25f, token (1 << BD, 2) } };
    const auto onSixteenth = std::vector<ModelWriter::Entry> { { 0.5f, token (1 << CH, 3) }, { 0.5f, token (0, 3) } };
    auto tree = [&] {
        ModelWriter::Node root;
        addChild (root, token (1 << CH, 1), onEighth); // hats so far
        addChild (root, token (1 << CY, 1), onEighth); // ride so far
        addChild (root, token (1 << CH, 2), onSixteenth);
        return root;
    };

    GrooveShaper::Options options;
    options.longRest = 0;
    options.sharpenTime = 3.0;
    auto sharp = tree();
    GrooveShaper::shape (sharp, options);
    const auto& eighth = sharp.children[0];
    EXPECT_NEAR (shareOf (eighth, GrooveShaper::hand), sharpened (0.75, 3.0), 1e-6);
    EXPECT_NEAR (weightOf (eighth, token (1 << CH, 2)) / weightOf (eighth, token (1 << CY, 2)), 2.0, 1e-5);
    EXPECT_NEAR (weightOf (sharp.children[2], token (1 << CH, 3)), 0.5, 1e-6);

    // A ride the hats' context has not played comes in e^2 times less
    // readily; the hand plays as often, on hats instead. After the ride it
    // goes on as before.
    options.entryBias[CY] = -2.0;
    auto biased = tree();
    GrooveShaper::shape (biased, options);
    const auto& hats = biased.children[0];
    const auto& ride = biased.children[1];
    EXPECT_NEAR (shareOf (hats, GrooveShaper::hand), sharpened (0.75, 3.0), 1e-6);
    EXPECT_NEAR (weightOf (hats, token (1 << CH, 2)) / weightOf (hats, token (1 << CY, 2)), 2.0 * std::exp (2.0), 1e-3);
    EXPECT_NEAR (weightOf (ride, token (1 << CH, 2)) / weightOf (ride, token (1 << CY, 2)), 2.0, 1e-5);
}

TEST (GrooveShaping, TheOpeningSharpensEveryVoiceButTheCrash)
{
    // The first step: a kick four times in five, a crash three times in ten,
    // independently; a context after a step does the same.
    const auto pBD = 0.8, pCB = 0.3;
    const auto first = std::vector<ModelWriter::Entry> {
        { (float) ((1 - pBD) * (1 - pCB)), token (0, 0) },
        { (float) (pBD * (1 - pCB)), token (1 << BD, 0) },
        { (float) ((1 - pBD) * pCB), token (1 << CB, 0) },
        { (float) (pBD * pCB), token ((1 << BD) | (1 << CB), 0) },
    };
    ModelWriter::Node root;
    addChild (root, Tokens::startMarker, first);
    addChild (root, token (1 << SD, 7), first);

    GrooveShaper::Options options;
    options.longRest = 0;
    options.sharpenOpenings = 2.0;
    GrooveShaper::shape (root, options);
    const auto& opening = root.children[0];
    EXPECT_NEAR (shareOf (opening, 1 << BD), sharpened (pBD, 2.0), 1e-6);
    EXPECT_NEAR (shareOf (opening, 1 << CB), pCB, 1e-6);
    EXPECT_NEAR (shareOf (root.children[1], 1 << BD), pBD, 1e-6);
}

TEST (GrooveShaping, AnEntryBiasActsWhereTheContextHasNotPlayedTheVoice)
{
    // After a kick a tom comes one time in ten, however far back the context reaches.
    const auto next = std::vector<ModelWriter::Entry> { { 0.9f, token (1 << SD, 1) }, { 0.1f, token ((1 << SD) | (1 << HT), 1) } };
    ModelWriter::Node root;
    auto& kick = addChild (root, token (1 << BD, 0), next);
    addChild (kick, token (1 << HT, 7), next); // a tom two steps back
    addChild (kick, token (1 << SD, 7), next);
    addChild (root, token ((1 << BD) | (1 << HT), 0), next);

    GrooveShaper::Options options;
    options.longRest = 0;
    options.entryBias[HT] = -2.0;
    GrooveShaper::shape (root, options);

    const auto odds = [] (const ModelWriter::Node& node) { return shareOf (node, 1 << HT) / (1.0 - shareOf (node, 1 << HT)); };
    const auto plain = 0.1 / 0.9;
    EXPECT_NEAR (odds (root.children[0]), plain * std::exp (-2.0), 1e-6);
    EXPECT_NEAR (odds (root.children[0].children[0]), plain, 1e-6);
    EXPECT_NEAR (odds (root.children[0].children[1]), plain * std::exp (-2.0), 1e-6);
    EXPECT_NEAR (odds (root.children[1]), plain, 1e-6);
}

TEST (GrooveShaping, TheBackbeatBiasActsBeforeBeatsTwoAndFour)
{
    // Hats on every step, a snare half the time. After the third and the
    // fourth sixteenth of a half bar comes beat 2 or 4; after the fourth alone
    // it might be any odd sixteenth, and after the second and first, an eighth.
    const auto next = [] (int step) {
        return std::vector<ModelWriter::Entry> { { 0.5f, token (1 << CH, step) }, { 0.5f, token ((1 << CH) | (1 << SD), step) } };
    };
    ModelWriter::Node root;
    auto& fourth = addChild (root, token (1 << CH, 3), next (4));
    addChild (fourth, token (1 << CH, 2), next (4));
    auto& second = addChild (root, token (1 << CH, 1), next (2));
    addChild (second, token (1 << CH, 0), next (2));

    GrooveShaper::Options options;
    options.longRest = 0;
    options.backbeatBias = std::log (3.0);
    GrooveShaper::shape (root, options);
    EXPECT_NEAR (shareOf (root.children[0].children[0], 1 << SD), 0.75, 1e-6);
    EXPECT_NEAR (shareOf (root.children[0], 1 << SD), 0.5, 1e-6);
    EXPECT_NEAR (shareOf (root.children[1], 1 << SD), 0.5, 1e-6);
    EXPECT_NEAR (shareOf (root.children[1].children[0], 1 << SD), 0.5, 1e-6);
}

TEST (GrooveShaping, ABarsFirstStepsChooseTheRideAndTheHandKeepsToIt)
{
    // The same next step everywhere: hats or ride on the eighth, or a kick alone.
    const auto next = std::vector<ModelWriter::Entry> {
        { 0.5f, token (1 << CH, 2) }, { 0.2f, token (1 << CY, 2) }, { 0.1f, token ((1 << CH) | (1 << CY), 2) }, { 0.2f, token (1 << BD, 2) }
    };
    ModelWriter::Node root;
    addChild (root, Tokens::startMarker, next); // the opening
    auto& kick = addChild (root, token (1 << BD, 0), next);
    addChild (kick, Tokens::startMarker, next); // a kick on the one, no hand yet
    addChild (kick, token (1 << CH, 7), next); // the hats, before the kick
    addChild (root, token (1 << CH, 1), next); // the hats keep time
    addChild (root, token (1 << CY, 1), next); // the ride does

    // The ride's share of the hand's steps, and the hand's share of all steps.
    const auto rideOfHand = [] (const ModelWriter::Node& node) {
        return shareOf (node, 1 << CY) / shareOf (node, GrooveShaper::hand);
    };
    const auto plain = 0.3 / 0.8;
    struct Case
    {
        const char* where;
        std::vector<int> path;
        double choice, stray; // the factor each bias gives the ride's odds here
        bool keeps; // whether the hand keeps to what it plays here
    };
    const Case cases[] {
        { "opening", { 0 }, 2.0, 1.0, false },
        { "a kick from the start", { 1, 0 }, 2.0, 1.0, false },
        { "after the hats", { 2 }, 1.0, 0.5, true },
        { "after the hats, further back", { 1, 1 }, 1.0, 0.5, true },
        { "after the ride", { 3 }, 1.0, 1.0, true },
        { "after a kick, mid-bar", { 1 }, 1.0, 0.5, false },
    };

    GrooveShaper::Options options;
    options.longRest = 0;
    options.rideChoice = std::log (2.0);
    options.strayRide = std::log (0.5);
    auto biased = root;
    GrooveShaper::shape (biased, options);

    options = {};
    options.longRest = 0;
    options.sharpenHand = 3.0;
    auto kept = root;
    GrooveShaper::shape (kept, options);

    const auto at = [] (const ModelWriter::Node& tree, const std::vector<int>& path) {
        const auto* node = &tree;
        for (const auto child : path)
            node = &node->children[(size_t) child];
        return node;
    };
    const auto odds = [] (double p) { return p / (1.0 - p); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // A bias moves the ride against the hats; the hand plays as often.
        const auto* node = at (biased, c.path);
        EXPECT_NEAR (odds (rideOfHand (*node)), odds (plain) * c.choice * c.stray, 1e-5);
        EXPECT_NEAR (shareOf (*node, GrooveShaper::hand), 0.8, 1e-6);

        // Once the hand has played, it keeps to whichever it plays more: the
        // hats here, with the ride's odds cubed; a step without it keeps its weight.
        node = at (kept, c.path);
        const auto expected = c.keeps ? sharpened (plain, 3.0) : plain;
        EXPECT_NEAR (rideOfHand (*node), expected, 1e-5);
        EXPECT_NEAR (weightOf (*node, token (1 << BD, 2)), 0.2, 1e-6);
    }

    // Where the ride leads the hand, it keeps the ride.
    auto riding = root;
    riding.children[3].entries = { { 0.2f, token (1 << CH, 2) }, { 0.6f, token (1 << CY, 2) }, { 0.2f, token (1 << BD, 2) } };
    GrooveShaper::shape (riding, options);
    EXPECT_NEAR (rideOfHand (riding.children[3]), sharpened (0.75, 3.0), 1e-5);
}

TEST (GrooveShaping, TheOpeningChoosesTheHandWithoutSoundingTheRide)
{
    // A bar's first step as a pattern learns to open with it.
    int (*rideOnEighths) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CY : 0) | (s == 0 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0); };
    int (*rideOnBeats) (int) = [] (int s) { return (s % 4 == 0 ? 1 << CY : 0) | (s == 0 ? 1 << BD : 0); };
    int (*strayOnTheOne) (int) = [] (int s) { return rockHits (s) | (s == 0 ? 1 << CY : 0); };
    int (*crashAndRide) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CY : 0) | (s == 0 ? (1 << BD) | (1 << CB) : 0) | (s == 4 || s == 12 ? 1 << SD : 0); };
    int (*threeHatsAndARide) (int) = [] (int s) { return (s == 0 ? (1 << BD) | (1 << CY) : 0) | (s == 4 || s == 8 || s == 12 ? 1 << CH : 0); };
    const auto mark = GrooveShaper::rideMark;
    struct Case
    {
        const char* what;
        int (*hitsAt) (int);
        std::size_t end; // where the phrase ends
        int opening;
        int noHand; // what marking a bar on neither hand adds
    };
    const Case cases[] {
        { "the ride keeps time: the hats on the one, the mark", rideOnEighths, 32, (1 << BD) | (1 << CH) | mark, 0 },
        { "the ride keeps time only with the one: kept there", rideOnBeats, 32, (1 << BD) | (1 << CY) | mark, 0 },
        { "a lone ride on the one in a bar on the hats", strayOnTheOne, 32, (1 << BD) | (1 << CH), 0 },
        { "a crash keeps time on the one: no hats added", crashAndRide, 32, (1 << BD) | (1 << CB) | mark, 0 },
        { "a phrase that ends before the ride keeps time", rideOnEighths, 6, (1 << BD) | (1 << CH), GrooveShaper::noHandMark },
        { "the hats", rockHits, 32, rockHits (0), 0 },
        { "three hats and a lone ride: neither keeps time", threeHatsAndARide, 32, (1 << BD) | (1 << CH), GrooveShaper::noHandMark },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<StepToken> tokens;
        for (int s = 0; s < 32; ++s)
            tokens.push_back (token (c.hitsAt (s % 16), s));
        EXPECT_EQ (GrooveShaper::openingOf (tokens, 0, c.end), token (c.opening, 0));
        EXPECT_EQ (GrooveShaper::openingOf (tokens, 0, c.end, true), token (c.opening | c.noHand, 0));
        // The next bar is read on its own.
        EXPECT_EQ (GrooveShaper::openingOf (tokens, 16, c.end), c.end > 16 ? token (c.opening, 0) : StepToken (0));
    }

    // A context, most recent step first, still holds the choice until the ride is heard.
    const auto marked = token ((1 << BD) | (1 << CH) | mark, 0);
    const auto hats = token (1 << CH, 2), ride = token (1 << CY, 2);
    EXPECT_TRUE (GrooveShaper::choiceUnheard ({ marked }));
    EXPECT_TRUE (GrooveShaper::choiceUnheard ({ hats, token (0, 1), marked }));
    EXPECT_FALSE (GrooveShaper::choiceUnheard ({ ride, token (0, 1), marked }));
    EXPECT_FALSE (GrooveShaper::choiceUnheard ({ marked, Tokens::startMarker })); // the opening's own context
    EXPECT_FALSE (GrooveShaper::choiceUnheard ({ hats, token ((1 << BD) | (1 << CH), 0) }));
    EXPECT_FALSE (GrooveShaper::choiceUnheard ({}));

    // So does a bar on neither hand, until either hand is heard.
    const auto onNeither = token ((1 << BD) | (1 << CH) | GrooveShaper::noHandMark, 0);
    EXPECT_TRUE (GrooveShaper::noHandUnheard ({ onNeither }));
    EXPECT_TRUE (GrooveShaper::noHandUnheard ({ token (1 << LT, 2), token (0, 1), onNeither }));
    EXPECT_FALSE (GrooveShaper::noHandUnheard ({ hats, onNeither }));
    EXPECT_FALSE (GrooveShaper::noHandUnheard ({ ride, token (0, 1), onNeither }));
    EXPECT_FALSE (GrooveShaper::noHandUnheard ({ onNeither, Tokens::startMarker }));
    EXPECT_FALSE (GrooveShaper::noHandUnheard ({ hats, marked }));
    EXPECT_FALSE (GrooveShaper::noHandUnheard ({}));
}

TEST (GrooveShaping, ABarOnNeitherHandIsNotSharpenedOnTheEighths)
{
    const auto plainOpening = token (1 << BD, 0), onNeither = token ((1 << BD) | GrooveShaper::noHandMark, 0);
    const auto next = std::vector<ModelWriter::Entry> { { 0.4f, token (1 << CH, 2) }, { 0.6f, token (1 << LT, 2) } };
    const auto shaped = [&] (bool markNoHand) {
        ModelWriter::Node root;
        addChild (root, Tokens::startMarker, { { 0.75f, plainOpening }, { 0.25f, onNeither } });
        addChild (addChild (root, onNeither, next), Tokens::startMarker, next);
        addChild (addChild (root, plainOpening, next), Tokens::startMarker, next);

        GrooveShaper::Options options;
        options.longRest = 0;
        options.handAtOpening = true;
        options.noHandAtOpening = markNoHand;
        options.sharpenTime = 3.0;
        options.noHandChoice = std::log (3.0);
        GrooveShaper::shape (root, options);
        return root;
    };

    // The choice moves the mark's odds on the opening: 1 to 3, then 3 to 3.
    const auto root = shaped (true);
    EXPECT_NEAR (weightOf (root.children[0], onNeither), 0.5, 1e-6);
    // After the mark the hand plays as the takes did; after a plain opening
    // it is sharpened.
    EXPECT_NEAR (shareOf (root.children[1], GrooveShaper::hand), 0.4, 1e-6);
    EXPECT_NEAR (shareOf (root.children[1].children[0], GrooveShaper::hand), 0.4, 1e-6);
    EXPECT_NEAR (shareOf (root.children[2].children[0], GrooveShaper::hand), sharpened (0.4, 3.0), 1e-6);

    // Without the option the choice is left alone.
    EXPECT_NEAR (weightOf (shaped (false).children[0], onNeither), 0.25, 1e-6);
}

TEST (GrooveShaping, TheOpeningMarksABarWhoseHandKeepsAllEighths)
{
    int (*rideOnEighths) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CY : 0) | (s == 0 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0); };
    int (*hatsOnBeats) (int) = [] (int s) { return (s % 4 == 0 ? 1 << CH : 0) | (s == 0 ? 1 << BD : 0); };
    int (*hatsSkipOne) (int) = [] (int s) { return s == 14 ? 0 : rockHits (s); };
    int (*crashOnEighths) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CB : 0) | (s == 0 ? 1 << BD : 0); };
    int (*sixteenthHats) (int) = [] (int) { return 1 << CH; };
    const auto eighths = GrooveShaper::eighthsMark;
    struct Case
    {
        const char* what;
        int (*hitsAt) (int);
        std::size_t end;
        int opening; // with bars on neither hand and the eighths both marked
    };
    const Case cases[] {
        { "the hats on every eighth", rockHits, 32, rockHits (0) | eighths },
        { "the ride on every eighth, with its own mark", rideOnEighths, 32, (1 << BD) | (1 << CH) | GrooveShaper::rideMark | eighths },
        { "sixteenths keep the eighths too", sixteenthHats, 32, (1 << CH) | eighths },
        { "the hats on the beats", hatsOnBeats, 32, (1 << BD) | (1 << CH) },
        { "the hats leave out the last eighth", hatsSkipOne, 32, rockHits (0) },
        { "a crash on every eighth is no hand", crashOnEighths, 32, (1 << BD) | (1 << CB) | GrooveShaper::noHandMark },
        { "a bar cut short", rockHits, 12, rockHits (0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<StepToken> tokens;
        for (int s = 0; s < 32; ++s)
            tokens.push_back (token (c.hitsAt (s % 16), s));
        EXPECT_EQ (GrooveShaper::openingOf (tokens, 0, c.end, true, true), token (c.opening, 0));
        // Without the option no opening carries the mark.
        EXPECT_EQ (GrooveShaper::openingOf (tokens, 0, c.end, true) & eighths, 0);
    }
}

TEST (GrooveShaping, OnlyABarThatChoseAllEighthsIsSharpenedOnThemAfterItsOpening)
{
    const auto plain = token ((1 << BD) | (1 << CH), 0), marked = token ((1 << BD) | (1 << CH) | GrooveShaper::eighthsMark, 0);
    const auto next = std::vector<ModelWriter::Entry> { { 0.6f, token (1 << CH, 2) }, { 0.4f, token (1 << BD, 2) } };
    const auto shaped = [&] (bool markEighths, bool chooseTheHand = true) {
        ModelWriter::Node root;
        addChild (root, Tokens::startMarker, { { 0.75f, plain }, { 0.25f, marked } });
        addChild (addChild (root, marked, next), Tokens::startMarker, next);
        addChild (addChild (root, plain, next), Tokens::startMarker, next);
        addChild (root, token (1 << SD, 1), next); // mid-bar, the opening forgotten

        GrooveShaper::Options options;
        options.longRest = 0;
        options.handAtOpening = chooseTheHand;
        options.eighthsAtOpening = markEighths;
        options.sharpenTime = 3.0;
        options.eighthsChoice = std::log (3.0);
        GrooveShaper::shape (root, options);
        return root;
    };

    // The choice moves the mark's odds on the opening: 1 to 3, then 3 to 3.
    const auto root = shaped (true);
    EXPECT_NEAR (weightOf (root.children[0], marked), 0.5, 1e-6);
    // After the mark, and wherever the opening is forgotten, the hand is
    // sharpened on the eighths; after a hand's opening without it the bar
    // plays them as its takes did.
    EXPECT_NEAR (shareOf (root.children[1].children[0], GrooveShaper::hand), sharpened (0.6, 3.0), 1e-6);
    EXPECT_NEAR (shareOf (root.children[1], GrooveShaper::hand), sharpened (0.6, 3.0), 1e-6);
    EXPECT_NEAR (shareOf (root.children[2].children[0], GrooveShaper::hand), 0.6, 1e-6);
    EXPECT_NEAR (shareOf (root.children[3], GrooveShaper::hand), sharpened (0.6, 3.0), 1e-6);

    // Without the option every bar is sharpened alike and the choice is left alone.
    const auto before = shaped (false);
    EXPECT_NEAR (weightOf (before.children[0], marked), 0.25, 1e-6);
    EXPECT_NEAR (shareOf (before.children[2].children[0], GrooveShaper::hand), sharpened (0.6, 3.0), 1e-6);
    // Nor does it act where the opening does not choose the hand: no opening is marked there.
    EXPECT_NEAR (shareOf (shaped (true, false).children[2].children[0], GrooveShaper::hand), sharpened (0.6, 3.0), 1e-6);
}

TEST (GrooveShaping, TheOpeningsMarkCarriesTheBarsChoiceOfTheRide)
{
    const auto mark = GrooveShaper::rideMark;
    const auto plainOpening = token ((1 << BD) | (1 << CH), 0), markedOpening = token ((1 << BD) | (1 << CH) | mark, 0);
    const auto next = std::vector<ModelWriter::Entry> {
        { 0.5f, token (1 << CH, 2) }, { 0.3f, token (1 << CY, 2) }, { 0.2f, token (1 << BD, 2) }
    };
    ModelWriter::Node root;
    addChild (root, Tokens::startMarker, { { 0.75f, plainOpening }, { 0.25f, markedOpening } });
    addChild (addChild (root, markedOpening, next), Tokens::startMarker, next); // the bar rides
    addChild (addChild (root, plainOpening, next), Tokens::startMarker, next); // the bar keeps the hats

    GrooveShaper::Options options;
    options.longRest = 0;
    options.handAtOpening = true;
    options.sharpenHand = 2.0;
    options.rideChoice = std::log (3.0);
    options.strayRide = std::log (0.5);
    GrooveShaper::shape (root, options);

    // The choice moves the mark's odds on the opening: 1 to 3, then 3 to 3.
    EXPECT_NEAR (weightOf (root.children[0], markedOpening), 0.5, 1e-6);
    const auto rideOfHand = [] (const ModelWriter::Node& node) {
        return shareOf (node, 1 << CY) / shareOf (node, GrooveShaper::hand);
    };
    const auto odds = [] (double p) { return p / (1.0 - p); };
    for (const auto* riding : { &root.children[1], &root.children[1].children[0] })
    {
        // Where the bar has chosen the ride, the hand keeps to it, as it would
        // to the hats where they lead, and no stray bias holds it back.
        EXPECT_NEAR (rideOfHand (*riding), sharpened (0.5 / 0.8, 2.0), 1e-5);
        EXPECT_NEAR (weightOf (*riding, token (1 << BD, 2)), 0.2, 1e-6);
    }
    // Where it has not, a ride hit is a stray, and the hand keeps to the hats.
    EXPECT_NEAR (odds (rideOfHand (root.children[2].children[0])), std::pow (odds (0.3 / 0.8) * 0.5, 2.0), 1e-5);
}

TEST (GrooveShaping, ABarThatChoseTheRideKeepsItAfterItsFirstHitWhereTheChoiceIsHeld)
{
    // After the marked opening and a first ride hit the context's counts,
    // smoothed toward a background on the hats, lean to the hats. The hand
    // keeps to whichever it plays more, unless the choice is held; a context
    // that no longer reaches the mark is shaped alike either way.
    const auto markedOpening = token ((1 << BD) | (1 << CH) | GrooveShaper::rideMark, 0);
    const auto firstRide = token (1 << CY, 1);
    const auto next = std::vector<ModelWriter::Entry> {
        { 0.5f, token (1 << CH, 2) }, { 0.3f, token (1 << CY, 2) }, { 0.2f, token (1 << BD, 2) }
    };
    struct Case
    {
        bool held;
        double rideOfHandAfterTheMark;
    };
    for (const auto& c : { Case { false, sharpened (0.3 / 0.8, 2.0) }, Case { true, sharpened (0.5 / 0.8, 2.0) } })
    {
        SCOPED_TRACE (c.held);
        ModelWriter::Node root;
        addChild (addChild (root, firstRide, next), markedOpening, next);

        GrooveShaper::Options options;
        options.longRest = 0;
        options.handAtOpening = true;
        options.sharpenHand = 2.0;
        options.rideChoiceHeld = c.held;
        GrooveShaper::shape (root, options);

        const auto rideOfHand = [] (const ModelWriter::Node& node) {
            return shareOf (node, 1 << CY) / shareOf (node, GrooveShaper::hand);
        };
        const auto& afterRide = root.children[0];
        EXPECT_NEAR (rideOfHand (afterRide.children[0]), c.rideOfHandAfterTheMark, 1e-5);
        EXPECT_NEAR (weightOf (afterRide.children[0], token (1 << BD, 2)), 0.2, 1e-6);
        EXPECT_NEAR (rideOfHand (afterRide), sharpened (0.3 / 0.8, 2.0), 1e-5);
    }
}
