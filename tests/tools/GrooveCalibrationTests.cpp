// The figures a drummer hears in generated and real bars, and the tuning that
// holds a model's generated grooves to the real grooves of its style.
#include "EngineTestSupport.h"
#include "GrooveCalibration.h"
#include "TakeSupport.h"
#include "TrieTrainer.h"

#include <algorithm>
#include <functional>

using namespace testing_support;

namespace
{
    using GrooveFigures::Bar;

    Bar barOf (int (*hitsAt) (int))
    {
        Bar bar {};
        for (int s = 0; s < 16; ++s)
            bar[(size_t) s] = hitsAt (s);
        return bar;
    }

    // Hats on the beats only, kick on 1, snare on 2 and 4.
    int quarterHats (int s)
    {
        return (s % 4 == 0 ? 1 << CH : 0) | (s == 0 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0);
    }

    // The rock beat with a crash instead of the hats on the one.
    int crashOnTheOne (int s)
    {
        return s == 0 ? (1 << BD) | (1 << CB) : rockHits (s);
    }

    // The rock beat with the kick moved off the one.
    int lateKick (int s)
    {
        return s == 0 ? 1 << CH : (s == 2 ? (1 << CH) | (1 << BD) : rockHits (s));
    }

    // The rock beat on the ride.
    int rideBeat (int s)
    {
        const auto hits = rockHits (s);
        return (hits & (1 << CH)) != 0 ? (hits & ~(1 << CH)) | (1 << CY) : hits;
    }

    // The rock beat with one ride hit on the one.
    int strayRideOnTheOne (int s)
    {
        return s == 0 ? rockHits (s) | (1 << CY) : rockHits (s);
    }

    // Kick, snare and toms with a hat on the one: neither hand keeps time.
    int tomGroove (int s)
    {
        return (s == 0 || s == 10 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0) | (s == 6 || s == 14 ? 1 << LT : 0)
             | (s == 0 ? 1 << CH : 0);
    }

    // The rock beat with one hat skipped.
    int skipsAHat (int s)
    {
        return s == 6 ? rockHits (s) & ~(1 << CH) : rockHits (s);
    }

    // Hats on the eighths, kick on 1, snare on 3 alone.
    int halfTime (int s)
    {
        return (s % 2 == 0 ? 1 << CH : 0) | (s == 0 || s == 10 ? 1 << BD : 0) | (s == 8 ? 1 << SD : 0);
    }

    // A trainer's options for a handful of takes: every context counts, however rarely seen.
    TrieTrainer::Options everyContext (int maxOrder = 4)
    {
        TrieTrainer::Options options;
        options.maxOrder = maxOrder;
        options.minContextCount = 1;
        return options;
    }

    // With a bar's hand, or no hand at all, chosen on its opening.
    TrieTrainer::Options handOrNoneAtTheOpening()
    {
        auto options = everyContext();
        options.shaping.handAtOpening = true;
        options.shaping.noHandAtOpening = true;
        return options;
    }

    // A trained model shaped by a tuning, and what it generates.
    class ShapedModel
    {
    public:
        ShapedModel (ModelWriter::Node root, const GrooveShaper::Options& tuned) : bytes (shapedBytes (std::move (root), tuned)) {}

        using Bars = std::vector<Bar>;

        // Generated on more and other draws than a tuning's.
        Bars bars (const GeneratorSettings& mode = {}) const { return GrooveFigures::generate (model, mode, 2000, 99); }

        GrooveFigures::Figures measure (const GeneratorSettings& mode = {}) const { return GrooveFigures::measure (bars (mode)); }

    private:
        static std::vector<std::uint8_t> shapedBytes (ModelWriter::Node root, const GrooveShaper::Options& tuned)
        {
            GrooveShaper::shape (root, tuned);
            return ModelWriter::serialise (root);
        }

        const std::vector<std::uint8_t> bytes;
        const ModelFile model { bytes.data(), bytes.size() };
    };
}

TEST (GrooveFigures, CountWhatADrummerHearsInABar)
{
    struct Case
    {
        Bar bar;
        bool backbeat, eighths, beats;
    };
    const Case cases[] {
        { barOf (rockHits), true, true, true },
        { barOf (quarterHats), true, false, true },
        { barOf (crashOnTheOne), true, true, true }, // the crash keeps time too
        { barOf (lateKick), false, true, true },
        { Bar {}, false, false, false },
        { barOf (rideBeat), true, true, true },
        { barOf (strayRideOnTheOne), true, true, true },
    };
    std::vector<Bar> bars;
    for (const auto& c : cases)
    {
        EXPECT_EQ (GrooveFigures::hasBackbeat (c.bar), c.backbeat);
        EXPECT_EQ (GrooveFigures::keepsEighths (c.bar), c.eighths);
        EXPECT_EQ (GrooveFigures::keepsBeats (c.bar), c.beats);
        bars.push_back (c.bar);
    }

    // Verbatim counts sounding bars only: the rock beat is one of six.
    const std::set<Bar> training { barOf (rockHits) };
    const auto f = GrooveFigures::measure (bars, &training);
    EXPECT_EQ (f.bars, 7);
    EXPECT_DOUBLE_EQ (f.backbeat, 5.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.eighths, 5.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.beats, 6.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.silent, 1.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.verbatim, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ (f.voices[CB], 1.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.voices[BD], 6.0 / 7.0);

    // The right hand keeps time on the ride in one bar and on the hats in
    // five (four hits on the beats are enough), on neither in the silent one;
    // the lone ride on the one is a stray.
    EXPECT_DOUBLE_EQ (f.rideKeepsTime, 1.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.hatsKeepTime, 5.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.noHand, 1.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.strayRide, 1.0 / 7.0);
    EXPECT_DOUBLE_EQ (f.strayRideAfterTheOne, 0.0);
    EXPECT_DOUBLE_EQ (f.rideHits, 9.0 / 7.0);

    // Sequences are cut into whole bars from their first step.
    auto take = takeOf (2, rockHits);
    take.tokens.resize (40);
    const auto cut = GrooveFigures::barsOf ({ take });
    ASSERT_EQ (cut.size(), 2u);
    EXPECT_EQ (cut[1], barOf (rockHits));
}

TEST (GrooveCalibration, RealFiguresWeighEachTakeUpToItsFirstBars)
{
    // Two bars on the ride and forty on the hats: one short take of the ride
    // counts as two bars, the long one as sixteen.
    std::vector<std::vector<Bar>> takes { std::vector<Bar> (2, barOf (rideBeat)), std::vector<Bar> (40, barOf (rockHits)) };
    EXPECT_NEAR (GrooveCalibration::realFigures (takes).voices[CY], 2.0 / 18.0, 1e-12);
    EXPECT_NEAR (GrooveCalibration::realFigures (takes, 1000).voices[CY], 2.0 / 42.0, 1e-12);
    EXPECT_NEAR (GrooveCalibration::realFigures (takes).eighths, 1.0, 1e-12);
    EXPECT_NEAR (GrooveCalibration::realFigures (takes).rideKeepsTime, 2.0 / 18.0, 1e-12);
    EXPECT_NEAR (GrooveCalibration::realFigures (takes).rideHits, 8.0 * 2.0 / 18.0, 1e-12);
    EXPECT_EQ (GrooveCalibration::realFigures (takes).bars, 42);
}

TEST (GrooveCalibration, HoldsOccasionalVoicesAndLetsTheHandMoveWhereNoVoiceLeadsIt)
{
    const GrooveCalibration::Settings settings;
    struct Case
    {
        std::vector<std::pair<int, double>> shares;
        double beats;
        int voice;
        bool held;
    };
    const Case cases[] {
        { { { CH, 0.9 }, { OH, 0.3 } }, 0.5, OH, true }, // the open hat gives way to the hats
        { { { CH, 0.9 }, { CY, 0.3 } }, 0.5, CY, false }, // the ride is the hand's choice, held apart
        { { { CH, 0.9 }, { CY, 0.3 } }, 0.5, CH, false }, // played in most bars
        { { { CH, 0.3 }, { OH, 0.3 }, { CY, 0.35 } }, 0.5, OH, false }, // no voice leads the hand
        { { { CH, 0.3 }, { OH, 0.3 }, { CY, 0.35 } }, 0.05, OH, true }, // a style that hardly keeps time
        { { { CH, 0.3 }, { OH, 0.3 }, { CY, 0.35 } }, 0.05, CY, true }, // ... holds the ride as any voice
        { { { CH, 0.3 }, { CY, 0.35 }, { CB, 0.3 } }, 0.5, CB, true }, // the crash is an accent
        { { { BD, 0.4 } }, 0.5, BD, true },
        { { { LT, 0.6 } }, 0.5, LT, false },
    };
    for (const auto& c : cases)
    {
        GrooveFigures::Figures real;
        real.beats = c.beats;
        for (const auto& [voice, share] : c.shares)
            real.voices[(size_t) voice] = share;
        EXPECT_EQ (GrooveCalibration::isHeld (real, c.voice, settings), c.held) << Voices::codes[(size_t) c.voice] << ", case " << (&c - cases);
    }
}

TEST (GrooveCalibration, HoldsWhatTheVariationsPlayToTheRealGrooves)
{
    GeneratorSettings beamMode;
    beamMode.variationType = 1;
    struct Case
    {
        const char* what;
        std::vector<DrumCorpus::Sequence> takes, real;
        int order;
        // Checks the tuned shaping and what it generates, in parallel and in beam mode.
        std::function<void (const GrooveShaper::Options&, const GrooveFigures::Figures&, const GrooveFigures::Figures&)> check;
    };
    std::vector<Case> cases;

    // Twelve takes on the hats and four on the ride: the ride keeps time in
    // a quarter of the bars, chosen on the opening.
    {
        Case c { "ride", {}, {}, 4, [] (const auto& tuned, const auto& parallel, const auto& beam) {
                    EXPECT_EQ (tuned.entryBias[CY], 0.0);
                    EXPECT_EQ (tuned.entryBias[CH], 0.0); // the hats lead the hand
                    EXPECT_NEAR (parallel.rideKeepsTime, 0.25, 0.05);
                    EXPECT_NEAR (beam.rideKeepsTime, 0.25, 0.05);
                    // Beam mode goes on after a whole first pass: the hand keeps to its choice.
                    EXPECT_LT (beam.strayRide, 0.02);
                } };
        for (int t = 0; t < 16; ++t)
            c.takes.push_back (takeOf (4, t % 4 == 3 ? rideBeat : rockHits));
        c.real = c.takes;
        cases.push_back (std::move (c));
    }

    // Takes on the hats, every fourth with a lone ride hit in each bar,
    // held to the same grooves without: the ride's strays are held back.
    {
        Case c { "strays", {}, {}, 4, [] (const auto& tuned, const auto& parallel, const auto& beam) {
                    EXPECT_LT (tuned.strayRide, 0.0);
                    EXPECT_LE (parallel.strayRide, 0.03);
                    EXPECT_LE (beam.strayRide, 0.04);
                } };
        int (*strayOnThree) (int) = [] (int s) { return s == 8 ? rockHits (s) | (1 << CY) : rockHits (s); };
        for (int t = 0; t < 16; ++t)
            c.takes.push_back (takeOf (4, t % 4 == 3 ? strayOnThree : rockHits));
        for (int t = 0; t < 16; ++t)
            c.real.push_back (takeOf (4, rockHits));
        cases.push_back (std::move (c));
    }

    // Rock takes, and takes that turn from rock into half time for good after
    // a bar, held to grooves with the backbeat in three bars of four. Beam
    // mode goes on after the first pass's two bars, each variation after its
    // own past, so it plays half time more often than parallel mode does: a
    // bias held to parallel mode alone leaves beam mode at 0.78 of real.
    {
        Case c { "backbeat in both modes", {}, {}, 3, [] (const auto& tuned, const auto& parallel, const auto& beam) {
                    EXPECT_GT (tuned.backbeatBias, 0.0);
                    EXPECT_GE (parallel.backbeat, 0.85 * 0.75);
                    EXPECT_GE (beam.backbeat, 0.85 * 0.75);
                } };
        for (int t = 0; t < 12; ++t)
        {
            if (t < 4)
            {
                DrumCorpus::Sequence take;
                for (int s = 0; s < 8 * 16; ++s)
                    take.tokens.push_back (token (s < 16 ? rockHits (s) : halfTime (s % 16), s));
                c.takes.push_back (take);
            }
            else
                c.takes.push_back (takeOf (4, rockHits));
        }
        for (int t = 0; t < 16; ++t)
            c.real.push_back (takeOf (4, t % 4 == 3 ? halfTime : rockHits));
        cases.push_back (std::move (c));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TrieTrainer trainer (everyContext (c.order));
        for (const auto& take : c.takes)
            trainer.add (take);
        std::vector<std::vector<Bar>> real;
        for (const auto& take : c.real)
            real.push_back (GrooveFigures::barsOf ({ take }));
        const auto unshaped = trainer.buildUnshaped();

        GrooveCalibration::Settings settings;
        settings.generations = 400;
        const auto tuned = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);

        // Measured on more and other draws than the tuning's.
        const ShapedModel shaped (unshaped, tuned);
        c.check (tuned, shaped.measure(), shaped.measure (beamMode));

        // The same inputs give the same shaping, so a model retrains to the same bytes.
        const auto again = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);
        EXPECT_EQ (again.entryBias, tuned.entryBias);
        EXPECT_EQ (again.sharpenTime, tuned.sharpenTime);
        EXPECT_EQ (again.backbeatBias, tuned.backbeatBias);
        EXPECT_EQ (again.rideChoice, tuned.rideChoice);
        EXPECT_EQ (again.strayRide, tuned.strayRide);
    }
}

TEST (GrooveCalibration, TheStraysBiasGoesNoLowerThanItsFloor)
{
    // Takes on the hats, every fourth with a lone ride hit in each bar, held
    // to grooves without: the bias against the strays would go far below 0.
    // A floor above where it would settle holds it there, and the strays it
    // no longer holds back stay in the grooves.
    int (*strayOnThree) (int) = [] (int s) { return s == 8 ? rockHits (s) | (1 << CY) : rockHits (s); };
    TrieTrainer trainer (everyContext());
    for (int t = 0; t < 16; ++t)
        trainer.add (takeOf (4, t % 4 == 3 ? strayOnThree : rockHits));
    const std::vector<std::vector<Bar>> real (16, std::vector<Bar> (4, barOf (rockHits)));
    const auto unshaped = trainer.buildUnshaped();

    GrooveCalibration::Settings settings;
    settings.generations = 400;
    const auto free = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);
    ASSERT_LT (free.strayRide, -1.0);

    settings.lowestStrayRide = free.strayRide / 2.0;
    const auto held = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);
    EXPECT_EQ (held.strayRide, settings.lowestStrayRide);
    EXPECT_GT (ShapedModel (unshaped, held).measure().strayRide, ShapedModel (unshaped, free).measure().strayRide);
}

TEST (GrooveCalibration, TheRidesChoiceIsTunedToItsAim)
{
    // Twelve takes on the hats and four on the ride, the hand chosen on the
    // opening: the ride keeps time in as many bars as the aim asks of the
    // real quarter.
    auto options = everyContext();
    options.shaping.handAtOpening = true;
    TrieTrainer trainer (options);
    std::vector<std::vector<Bar>> real;
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 4 == 3 ? rideBeat : rockHits));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 4 == 3 ? rideBeat : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    struct Case
    {
        double aim, ride;
    };
    for (const auto& c : { Case { 1.0, 0.25 }, Case { 1.6, 0.4 }, Case { 0.6, 0.15 } })
    {
        SCOPED_TRACE (c.aim);
        GrooveCalibration::Settings settings;
        settings.generations = 400;
        settings.rideAim = c.aim;
        const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
        EXPECT_NEAR (ShapedModel (unshaped, tuned).measure().rideKeepsTime, c.ride, 0.05);
    }
}

TEST (GrooveCalibration, GivesUpWhatTheShapingCannotReach)
{
    // Trained on grooves without a snare, held to grooves with a backbeat: no
    // bias makes a snare that was never played, so the backbeat stays plain.
    int (*noSnare) (int) = [] (int s) { return rockHits (s) & ~(1 << SD); };
    TrieTrainer trainer (everyContext());
    for (int t = 0; t < 8; ++t)
        trainer.add (takeOf (4, noSnare));
    std::vector<std::vector<Bar>> real (8, std::vector<Bar> (4, barOf (rockHits)));

    GrooveCalibration::Settings settings;
    settings.generations = 100;
    const auto tuned = GrooveCalibration::calibrate (trainer.buildUnshaped(), {}, GrooveCalibration::realFigures (real), settings);
    EXPECT_EQ (tuned.backbeatBias, 0.0);
}

TEST (GrooveCalibration, HeldStraysBiasReachesTheStraysItCanWhereMostItCannot)
{
    // Most stray ride hits come before any hand has played, where the ride is
    // the bar's choice and the strays' bias does not reach it; a few come
    // after the hats. The bias then hardly moves the strays: by default it
    // gives up and goes back to the plain weights, strays after the hats and
    // all; held, it goes on down and holds back those after the hats.
    int (*rideBeforeTheHats) (int) = [] (int s) {
        return (s == 0 || s == 8 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0) | (s == 2 ? 1 << CY : 0)
             | (s >= 4 && s % 2 == 0 ? 1 << CH : 0);
    };
    int (*rideAfterTheHats) (int) = [] (int s) { return s == 10 ? rockHits (s) | (1 << CY) : rockHits (s); };
    TrieTrainer trainer (everyContext());
    std::vector<std::vector<Bar>> real;
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t < 8 ? rideBeforeTheHats : (t < 10 ? rideAfterTheHats : rockHits)));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    // How many generated bars play the ride on step 10 after the hats.
    const auto afterTheHats = [&unshaped] (const GrooveShaper::Options& tuned) {
        ShapedModel::Bars bars = ShapedModel (unshaped, tuned).bars();
        return std::count_if (bars.begin(), bars.end(), [] (const Bar& bar) { return (bar[10] & (1 << CY)) != 0; });
    };

    GrooveCalibration::Settings settings;
    settings.generations = 400;
    const auto plain = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);
    EXPECT_EQ (plain.strayRide, 0.0);
    const auto plainAfter = afterTheHats (plain);
    EXPECT_GT (plainAfter, 800); // of 16,000 bars

    // Held as far down as given, and no further.
    for (const auto lowest : { -8.0, -4.0 })
    {
        SCOPED_TRACE (lowest);
        settings.holdStrays = true;
        settings.lowestStrayRide = lowest;
        const auto held = GrooveCalibration::calibrate (unshaped, {}, GrooveCalibration::realFigures (real), settings);
        EXPECT_EQ (held.strayRide, lowest);
        EXPECT_LT (afterTheHats (held), plainAfter / 3);
        // The strays before the hands are the bar's choice, as they were.
        EXPECT_EQ (held.rideChoice, plain.rideChoice);
    }
}

TEST (GrooveCalibration, WhereEveryStepOfARideBarIsMarkedTheStraysAreHeldEvenWhereTheRideLeads)
{
    // Three takes in four ride, the fourth keeps the hats with a ride hit
    // after beat 3; held to grooves without it. Where the ride leads the
    // style's hand its hits are never strays, since the bias would reach the
    // ridden bars too; with every step of a ridden bar marked it reaches only
    // the bars on the hats.
    int (*strayAfterTheHats) (int) = [] (int s) { return s == 10 ? rockHits (s) | (1 << CY) : rockHits (s); };
    double strays[2] {};
    for (const auto marked : { false, true })
    {
        SCOPED_TRACE (marked);
        auto options = everyContext();
        options.shaping.handAtOpening = true;
        options.shaping.rideBarsMarked = marked;
        TrieTrainer trainer (options);
        std::vector<std::vector<Bar>> real;
        for (int t = 0; t < 16; ++t)
        {
            trainer.add (takeOf (4, t % 4 == 3 ? strayAfterTheHats : rideBeat));
            real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 4 == 3 ? rockHits : rideBeat) }));
        }
        const auto unshaped = trainer.buildUnshaped();

        GrooveCalibration::Settings settings;
        settings.generations = 400;
        const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
        const auto parallel = ShapedModel (unshaped, tuned).measure();
        strays[marked ? 1 : 0] = parallel.strayRide;
        if (marked)
        {
            EXPECT_LT (tuned.strayRide, 0.0);
            EXPECT_LE (parallel.strayRide, 0.03);
            EXPECT_NEAR (parallel.rideKeepsTime, 0.75, 0.06);
        }
        else
        {
            EXPECT_EQ (tuned.strayRide, 0.0);
        }
    }
    EXPECT_GT (strays[0], 2.0 * strays[1]);
}

TEST (GrooveCalibration, EveryVariationFollowsTheHandTheOpeningChose)
{
    // Half the takes ride, half keep the hats. In parallel mode each variation
    // draws its first step on its own and every later step after the first
    // variation's context: a ride on the one drawn where the first keeps the
    // hats is a lone stray hit. Learned with the hand chosen on the opening
    // without sounding it, every variation rides or keeps the hats with the
    // first, and the choice is still tuned to the real share of ridden bars.
    std::vector<std::vector<Bar>> real;
    auto options = everyContext();
    options.shaping.handAtOpening = true;
    TrieTrainer trainer (options);
    for (int t = 0; t < 16; ++t)
    {
        const auto take = takeOf (4, t % 2 == 1 ? rideBeat : rockHits);
        trainer.add (take);
        // Held to grooves that ride in a quarter of the bars.
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 4 == 3 ? rideBeat : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    GrooveCalibration::Settings settings;
    settings.generations = 400;
    auto shaping = options.shaping;
    const auto tuned = GrooveCalibration::calibrate (unshaped, shaping, GrooveCalibration::realFigures (real), settings);
    EXPECT_LT (tuned.rideChoice, 0.0);

    const auto parallel = ShapedModel (unshaped, tuned).measure();
    EXPECT_NEAR (parallel.rideKeepsTime, 0.25, 0.05);
    EXPECT_LE (parallel.strayRide, 0.01);
    // The hats take the ride's place on the one; the ride is heard from the next eighth.
    EXPECT_GE (parallel.eighths, 0.95);
}

TEST (GrooveCalibration, StraysAreHeldToTheRealStraysAfterTheOneWhereTheOpeningChoosesTheHand)
{
    // Real takes on the hats, a quarter of them with a lone ride on the one of
    // every bar; the model's takes play theirs on the third beat instead. The
    // opening that chooses the hand plays no ride on the one: held to every
    // real stray, the tuning leaves the strays on the third beat in a tenth of
    // the bars or more; held to those after the one, it holds them back.
    int (*strayOnThree) (int) = [] (int s) { return s == 8 ? rockHits (s) | (1 << CY) : rockHits (s); };
    auto options = everyContext();
    options.shaping.handAtOpening = true;
    TrieTrainer trainer (options);
    std::vector<std::vector<Bar>> real;
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 4 == 3 ? strayOnThree : rockHits));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 4 == 3 ? strayRideOnTheOne : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();
    const auto figures = GrooveCalibration::realFigures (real);
    ASSERT_DOUBLE_EQ (figures.strayRide, 0.25);
    ASSERT_DOUBLE_EQ (figures.strayRideAfterTheOne, 0.0);

    for (const auto afterTheOne : { false, true })
    {
        SCOPED_TRACE (afterTheOne ? "held to the strays after the one" : "held to every stray");
        GrooveCalibration::Settings settings;
        settings.generations = 400;
        settings.straysAfterTheOne = afterTheOne;
        const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, figures, settings);
        const auto parallel = ShapedModel (unshaped, tuned).measure();
        if (afterTheOne)
        {
            EXPECT_LT (tuned.strayRide, 0.0);
            EXPECT_LE (parallel.strayRide, 0.04) << parallel.strayRide;
        }
        else
            EXPECT_GE (parallel.strayRide, 0.08);
        // The hats keep time in every bar either way.
        EXPECT_GE (parallel.hatsKeepTime, 0.99);
    }
}

TEST (GrooveCalibration, BarsOnNeitherHandAreChosenOnTheOpening)
{
    // A quarter of the takes play a groove of toms with no hand keeping time,
    // the rest keep time on the hats, and the real grooves are held to half
    // and half. The hand sharpened on the eighths brings the hats into the
    // toms' bars; chosen on the opening, a bar on neither hand keeps its
    // toms, and the choice is tuned until the hats keep time in as many bars
    // as real.
    std::vector<std::vector<Bar>> real;
    auto options = handOrNoneAtTheOpening();
    options.shaping.sharpenTime = 3.0;
    TrieTrainer trainer (options);
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 4 == 3 ? tomGroove : rockHits));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 2 == 1 ? tomGroove : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    GrooveCalibration::Settings settings;
    settings.generations = 400;
    settings.lowestTimePower = settings.highestTimePower = 3.0;
    settings.mostHats = 1.0;
    const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
    EXPECT_GT (tuned.noHandChoice, 0.0);

    const auto parallel = ShapedModel (unshaped, tuned).measure();
    EXPECT_NEAR (parallel.hatsKeepTime, 0.5, 0.05);
    EXPECT_NEAR (parallel.noHand, 0.5, 0.05);
    // A bar on neither hand is the toms' groove, not a few hats lost.
    EXPECT_NEAR (parallel.voices[LT], 0.5, 0.05);
}

TEST (GrooveCalibration, TheBarsThatKeepAllEighthsAreChosenOnTheOpening)
{
    // Half the takes keep the hats on every eighth, half on the beats alone,
    // and both open alike; the real grooves keep all eighths in three bars of
    // four. Chosen on the opening, the choice is tuned until the generated
    // bars keep all eighths as often as the aim asks, and the others keep
    // their quarter notes.
    std::vector<std::vector<Bar>> real;
    TrieTrainer::Options options;
    options.maxOrder = 4;
    options.minContextCount = 1;
    options.shaping.handAtOpening = true;
    options.shaping.eighthsAtOpening = true;
    TrieTrainer trainer (options);
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 2 == 1 ? quarterHats : rockHits));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 4 == 3 ? quarterHats : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    struct Case
    {
        double aim, eighths;
    };
    for (const auto& c : { Case { 1.0, 0.75 }, Case { 1.2, 0.9 } })
    {
        SCOPED_TRACE (c.aim);
        GrooveCalibration::Settings settings;
        settings.generations = 400;
        settings.eighthsAim = c.aim;
        const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
        EXPECT_GT (tuned.eighthsChoice, 0.0);

        auto shaped = unshaped;
        GrooveShaper::shape (shaped, tuned);
        const auto bytes = ModelWriter::serialise (shaped);
        const ModelFile model (bytes.data(), bytes.size());
        const auto parallel = GrooveFigures::measure (GrooveFigures::generate (model, {}, 2000, 99));
        EXPECT_NEAR (parallel.eighths, c.eighths, 0.05);
        EXPECT_GT (parallel.beats, 0.97);
    }

    // Without the choice the bars keep all eighths as the takes do, half of them.
    auto plain = unshaped;
    auto plainOptions = options.shaping;
    plainOptions.eighthsAtOpening = false;
    GrooveShaper::shape (plain, plainOptions);
    const auto bytes = ModelWriter::serialise (plain);
    const ModelFile model (bytes.data(), bytes.size());
    EXPECT_NEAR (GrooveFigures::measure (GrooveFigures::generate (model, {}, 2000, 99)).eighths, 0.5, 0.05);
}

TEST (GrooveCalibration, TheHandsPowerAnswersToTheBarsAHandKeeps)
{
    // The real grooves keep all eight eighths in every bar a hand keeps and
    // play toms on neither hand in half their bars; the takes skip a hat on
    // one rock bar in four. With the hats allowed half as many bars again as
    // real, the choice leaves more bars to the hand than real grooves do, and
    // those bars must keep their eighths as real ones do: the hand's power
    // rises until they do, whatever share of bars the choice takes.
    std::vector<std::vector<Bar>> real;
    auto options = handOrNoneAtTheOpening();
    TrieTrainer trainer (options);
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 4 == 3 ? tomGroove : (t % 4 == 2 ? skipsAHat : rockHits)));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 2 == 1 ? tomGroove : rockHits) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    GrooveCalibration::Settings settings;
    settings.generations = 400;
    settings.mostHats = 1.5;
    const auto tuned = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
    EXPECT_GT (tuned.sharpenTime, 2.0);

    const auto parallel = ShapedModel (unshaped, tuned).measure();
    EXPECT_GE (parallel.eighths / (1.0 - parallel.noHand), 0.85);
}

TEST (GrooveCalibration, ADampedTuningTakesItsShareOfEverySettingsStep)
{
    // Settings that move the same bars overshoot each other when each makes
    // up its whole gap at once. After one round, from the same figures, a
    // tuning that takes half of each step has moved every setting half as far.
    std::vector<std::vector<Bar>> real;
    auto options = handOrNoneAtTheOpening();
    TrieTrainer trainer (options);
    for (int t = 0; t < 16; ++t)
    {
        trainer.add (takeOf (4, t % 4 == 3 ? strayRideOnTheOne : (t % 4 == 2 ? skipsAHat : rockHits)));
        real.push_back (GrooveFigures::barsOf ({ takeOf (4, t % 2 == 1 ? tomGroove : (t % 4 == 2 ? rideBeat : rockHits)) }));
    }
    const auto unshaped = trainer.buildUnshaped();

    GrooveCalibration::Settings settings;
    settings.generations = 200;
    settings.beamGenerations = 100;
    settings.rounds = 2;
    // Bounds wide enough that no full step is cut short.
    settings.highestTimePower = 50.0;
    settings.lowestBackbeatBias = settings.lowestRideChoice = settings.lowestEntryBias = -50.0;
    settings.highestBackbeatBias = settings.highestRideChoice = 50.0;
    settings.mostHats = 1.0;
    const auto full = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);
    settings.step = 0.5;
    const auto half = GrooveCalibration::calibrate (unshaped, options.shaping, GrooveCalibration::realFigures (real), settings);

    // Each setting's move from its plain value.
    struct Moved
    {
        const char* setting;
        double fully, halfway;
    };
    std::vector<Moved> moved { { "hand's power", full.sharpenTime - 1.0, half.sharpenTime - 1.0 },
                               { "backbeat", full.backbeatBias, half.backbeatBias },
                               { "ride's choice", full.rideChoice, half.rideChoice },
                               { "strays", full.strayRide, half.strayRide },
                               { "no hand", full.noHandChoice, half.noHandChoice } };
    for (int v = 0; v < Voices::count; ++v)
        moved.push_back ({ Voices::codes[(size_t) v], full.entryBias[(size_t) v], half.entryBias[(size_t) v] });

    int moving = 0;
    for (const auto& m : moved)
    {
        SCOPED_TRACE (m.setting);
        EXPECT_NEAR (m.halfway, 0.5 * m.fully, 1.0e-9);
        moving += m.fully != 0.0 ? 1 : 0;
    }
    // The hand's power, the ride's choice, the strays and the choice of no hand.
    EXPECT_GE (moving, 4);
}
