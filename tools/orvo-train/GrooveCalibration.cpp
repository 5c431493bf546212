#include "GrooveCalibration.h"

#include <algorithm>
#include <cmath>

namespace
{
    double logit (double p)
    {
        const auto q = std::clamp (p, 1.0e-4, 1.0 - 1.0e-4);
        return std::log (q / (1.0 - q));
    }

    // Moves one setting towards a target share of bars. The share's log-odds
    // move with the setting by a slope learned from the rounds before (a
    // secant), within a factor of the first guess. A setting that may give up
    // and hardly moves the share over a long step (by less than a quarter of
    // the first guess, or the fraction given) is not worth what it distorts:
    // it goes back to whichever of its last two values lies nearer the plain
    // weights, and stays there. Each round it takes the given share of the
    // step it estimates: settings that move the same bars (the hand's choices
    // and its power draw on the same openings) would otherwise each make up
    // the whole gap at once and overshoot one another.
    class Knob
    {
    public:
        Knob (double lowestValue, double highestValue, double plainValue, double firstSlope, bool giveUp, double stepShare,
              double giveUpBelow = 0.25)
            : lowest (lowestValue), highest (highestValue), plain (plainValue), first (firstSlope), slope (firstSlope), mayGiveUp (giveUp),
              least (giveUpBelow), stepTaken (stepShare) {}

        // The next value, or the same one when the share is close enough.
        double next (double value, double share, double target, double tolerance)
        {
            if (frozen)
                return value;

            const auto now = logit (share);
            if (measured && std::abs (value - lastValue) > 1.0e-6)
            {
                const auto measuredSlope = (now - lastLogit) / (value - lastValue);
                if (mayGiveUp && std::abs (value - lastValue) >= 0.5 && measuredSlope < first * least)
                {
                    frozen = true;
                    return std::abs (lastValue - plain) < std::abs (value - plain) ? lastValue : value;
                }
                slope = std::clamp (measuredSlope, first / 3.0, first * 3.0);
            }
            measured = true;
            lastValue = value;
            lastLogit = now;

            if (std::abs (share - target) <= tolerance)
                return value;
            return std::clamp (value + stepTaken * (logit (target) - now) / slope, lowest, highest);
        }

    private:
        double lowest, highest, plain, first, slope;
        bool mayGiveUp;
        double least, stepTaken;
        bool measured = false, frozen = false;
        double lastValue = 0.0, lastLogit = 0.0;
    };
}

bool GrooveCalibration::isHeld (const GrooveFigures::Figures& real, int voice, const Settings& settings)
{
    const auto occasional = [&] (int v) { return real.voices[static_cast<std::size_t> (v)] < settings.occasional; };
    if (! occasional (voice))
        return false;

    // Where the style keeps time, the ride has the hand's own settings: its
    // choice and its strays.
    if (voice == CY && real.beats >= settings.least)
        return false;

    constexpr auto hand = GrooveShaper::hand;
    if (((hand >> voice) & 1) == 0 || real.beats < settings.least)
        return true;

    for (int other = 0; other < Voices::count; ++other)
        if (other != voice && ((hand >> other) & 1) != 0 && ! occasional (other))
            return true;
    return false;
}

GrooveFigures::Figures GrooveCalibration::realFigures (const std::vector<std::vector<GrooveFigures::Bar>>& takes, int barsPerTake)
{
    using F = GrooveFigures::Figures;
    static constexpr double F::*shares[] { &F::backbeat, &F::eighths, &F::beats, &F::silent,
                                           &F::rideKeepsTime, &F::hatsKeepTime, &F::noHand, &F::strayRide, &F::strayRideAfterTheOne,
                                           &F::rideHits };
    F result;
    double weights = 0.0;
    for (const auto& take : takes)
    {
        if (take.empty())
            continue;
        const auto f = GrooveFigures::measure (take);
        const auto weight = static_cast<double> (std::min<std::size_t> (take.size(), static_cast<std::size_t> (barsPerTake)));
        for (const auto share : shares)
            result.*share += weight * f.*share;
        for (std::size_t v = 0; v < result.voices.size(); ++v)
            result.voices[v] += weight * f.voices[v];
        result.bars += static_cast<std::int64_t> (take.size());
        weights += weight;
    }
    if (weights > 0.0)
    {
        for (const auto share : shares)
            result.*share /= weights;
        for (auto& v : result.voices)
            v /= weights;
    }
    return result;
}

GrooveShaper::Options GrooveCalibration::calibrate (const ModelWriter::Node& unshaped, GrooveShaper::Options options,
                                                    const GrooveFigures::Figures& real, const Settings& settings)
{
    const GeneratorSettings defaults;
    auto beamDefaults = defaults;
    beamDefaults.variationType = 1;
    // Time-keeping and backbeat may be out of the shaping's reach where a
    // style mixes grooves that differ in them; a voice's entries never are.
    const auto step = settings.step;
    Knob eighths (settings.lowestTimePower, settings.highestTimePower, 1.0, 0.5, true, step);
    Knob beats (settings.lowestTimePower, settings.highestTimePower, 1.0, 0.5, true, step);
    Knob backbeat (settings.lowestBackbeatBias, settings.highestBackbeatBias, 0.0, 1.0, true, step);
    std::vector<Knob> entries (Voices::count, Knob (settings.lowestEntryBias, 0.0, 0.0, 1.5, false, step));
    // Where the opening also chooses bars on neither hand, both choices draw
    // on the same openings: as the one rises the other's bars fall whatever
    // it does, so that neither gives up.
    const auto twoChoices = options.handAtOpening && options.noHandAtOpening;
    Knob rideChoice (settings.lowestRideChoice, settings.highestRideChoice, 0.0, 1.0, ! twoChoices, step);
    // The choice of no hand must first outweigh the opening's sharpened hats:
    // it may move the bars slowly at first, and does not give up.
    Knob noHand (settings.lowestRideChoice, settings.highestRideChoice, 0.0, 1.0, false, step);
    // The choice of the bars that keep all eighths moves the same figure as
    // the hand's power: with it, the power answers to the beats alone.
    const auto eighthsChosen = options.handAtOpening && options.eighthsAtOpening;
    Knob eighthsChoice (settings.lowestRideChoice, settings.highestRideChoice, 0.0, 1.0, false, step);
    // Where the opening chooses the hand, the strays' bias acts only where the
    // bar has not chosen the ride and distorts no ridden bar: it gives up only
    // where it moves them by far less, and never where it is held.
    Knob strayRide (std::max (settings.lowestEntryBias, settings.lowestStrayRide), 0.0, 0.0, 1.5, ! settings.holdStrays, step,
                    options.handAtOpening ? 0.125 : 0.25);

    for (int round = 0; round < settings.rounds; ++round)
    {
        auto shaped = unshaped;
        GrooveShaper::shape (shaped, options);
        const auto bytes = ModelWriter::serialise (shaped);
        const ModelFile model (bytes.data(), bytes.size());
        const auto generated = GrooveFigures::measure (GrooveFigures::generate (model, defaults, settings.generations, settings.seed));
        // Beam mode is generated for the backbeat alone.
        const auto holdsBackbeat = real.backbeat >= settings.least;
        const auto beam = holdsBackbeat ? GrooveFigures::measure (GrooveFigures::generate (model, beamDefaults, settings.beamGenerations, settings.seed))
                                        : GrooveFigures::Figures {};

        // The last round measures what the rounds before chose.
        if (round + 1 == settings.rounds)
            break;

        const auto before = options;
        // All eighths and all four beats as often as real, or more often where
        // the one comes with the other; a style that hardly keeps time in
        // either way (fills) is left to the plain weights.
        // Where the opening may choose a bar on neither hand, such a bar keeps
        // no eighths whatever the power: the power answers to the bars a hand
        // keeps, real and generated alike, so that it does not pull against
        // the choice (and give up, as a setting that hardly moves its figure).
        const auto ofHandBars = [twoChoices] (const GrooveFigures::Figures& f, double share) {
            return twoChoices && f.noHand < 1.0 ? std::min (1.0, share / (1.0 - f.noHand)) : share;
        };
        auto time = settings.lowestTimePower;
        if (real.eighths >= settings.least && eighthsChosen)
            options.eighthsChoice = eighthsChoice.next (options.eighthsChoice, ofHandBars (generated, generated.eighths),
                                                        std::min (0.99, settings.eighthsAim * ofHandBars (real, real.eighths)),
                                                        settings.tolerance);
        else if (real.eighths >= settings.least)
            time = std::max (time, eighths.next (options.sharpenTime, ofHandBars (generated, generated.eighths),
                                                 ofHandBars (real, real.eighths), settings.tolerance));
        if (real.beats >= settings.least)
            time = std::max (time, beats.next (options.sharpenTime, ofHandBars (generated, generated.beats),
                                               ofHandBars (real, real.beats), settings.tolerance));
        options.sharpenTime = time;
        // Beam mode draws each variation after its own past and plays the
        // backbeat less often than parallel mode: the bias answers to the
        // weaker of the two, so that either mode plays it as often as real.
        if (holdsBackbeat)
            options.backbeatBias = backbeat.next (options.backbeatBias, std::min (generated.backbeat, beam.backbeat), real.backbeat,
                                                  settings.tolerance);
        // The hand rides in as many bars as real, and strays no more often
        // once it keeps time. A lone ride on the one is the opening's: each
        // variation draws its first step on its own, and one that takes the
        // ride where the first keeps the hats answers to the choice alone.
        // A style that hardly keeps time (fills) holds the ride as any other
        // voice; where the ride leads the hand, its hits are never strays.
        if (real.beats >= settings.least)
        {
            options.rideChoice = rideChoice.next (options.rideChoice, generated.rideKeepsTime,
                                                  std::min (0.99, settings.rideAim * real.rideKeepsTime), settings.tolerance);
            // An opening that chooses the hand with its mark plays no ride on
            // the one: every stray is the later steps'.
            const auto strays = std::max (options.handAtOpening && ! settings.straysAfterTheOne ? real.strayRide : real.strayRideAfterTheOne,
                                          settings.floor);
            const auto generatedStrays = options.handAtOpening ? generated.strayRide : generated.strayRideAfterTheOne;
            // Bars on neither hand where the hats keep time too often: each
            // such bar is one that keeps no eighths, so the hats are held to
            // the top of their range, not to the real share.
            const auto mostHats = std::min (0.99, settings.mostHats * real.hatsKeepTime);
            if (options.handAtOpening && options.noHandAtOpening && (options.noHandChoice != 0.0 || generated.hatsKeepTime > mostHats))
                options.noHandChoice = noHand.next (options.noHandChoice, 1.0 - generated.hatsKeepTime, 1.0 - mostHats, settings.tolerance);
            // Where every step of a bar on the ride is marked, the bias acts
            // only in the bars on the hats, however much the style rides.
            const auto occasional = real.voices[CY] < settings.occasional || (options.handAtOpening && options.rideBarsMarked);
            if (occasional && (options.strayRide < 0.0 || generatedStrays > strays))
                options.strayRide = strayRide.next (options.strayRide, generatedStrays, strays, settings.tolerance);
        }
        for (std::size_t v = 0; v < real.voices.size(); ++v)
        {
            if (! isHeld (real, static_cast<int> (v), settings))
                continue;
            const auto target = std::max (real.voices[v], settings.floor);
            auto& bias = options.entryBias[v];
            // A voice played no more often than real keeps its bias of 0.
            if (bias < 0.0 || generated.voices[v] > target)
                bias = entries[v].next (bias, generated.voices[v], target, settings.tolerance);
        }

        if (options.sharpenTime == before.sharpenTime && options.backbeatBias == before.backbeatBias
            && options.entryBias == before.entryBias && options.rideChoice == before.rideChoice
            && options.strayRide == before.strayRide && options.noHandChoice == before.noHandChoice
            && options.eighthsChoice == before.eighthsChoice)
            break;
    }
    return options;
}
