#pragma once

#include "GrooveFigures.h"
#include "GrooveShaper.h"

// Holds the grooves a model generates to the real grooves of its style. In
// parallel mode, the default, every variation but the first draws each step
// on its own after the first's context: a hat skipped on one eighth breaks the
// bar's pulse, and a voice the context has not played slips into far more
// bars than its odds on any one step suggest, on the opening's step above
// all. Only generating tells how far, so this generates through the real
// generator at the default settings and moves the shaping until the grooves
// keep time and play the backbeat as often as the real ones, and play no
// occasional voice in more bars than they do.
namespace GrooveCalibration
{
    struct Settings
    {
        int generations = 800; // per round
        int beamGenerations = 400; // per round in beam mode, for the backbeat alone
        int rounds = 12;
        double step = 1.0; // the share of its estimated step each setting takes a round
        std::int64_t seed = 1;
        double tolerance = 0.01; // a share of bars this close to the real one is close enough
        double floor = 0.02; // a voice the real grooves hardly play is held to this share of bars
        double occasional = 0.5; // voices real grooves play in fewer bars than this are held
        double least = 0.1; // time-keeping and backbeat are tuned only where real bars have them this often
        double lowestEntryBias = -8.0;
        // The strays' bias acts wherever the context has not played the ride,
        // on the real ride's entries too: held above this, it costs them
        // fewer bits where kept contexts carry the ride on in its bars.
        double lowestStrayRide = -8.0;
        double lowestBackbeatBias = -2.0, highestBackbeatBias = 2.5;
        double lowestTimePower = 1.0, highestTimePower = 3.0;
        double lowestRideChoice = -6.0, highestRideChoice = 6.0;
        double mostHats = 1.2; // the hats keep time in at most this many times the real share of bars
        // Where the opening chooses the bars that keep all eight eighths, it
        // chooses them in this many times the real share of the bars a hand
        // keeps: drummers differ in it more than the takes of one do, and it
        // is the bars that fall short that a drummer hears.
        double eighthsAim = 1.0;
        // The ride's choice is tuned until it keeps time in this many times
        // the real share of bars: where kept contexts carry the ride on, the
        // choice settles lower than a style's real ride.
        double rideAim = 1.0;
        // Where the opening chooses the hand, it plays no ride on the one, so
        // real bars' lone ride on the one (an accent) makes no room for
        // strays: they are held to the real bars' strays after the one.
        bool straysAfterTheOne = false;
        // The strays' bias gives up where it hardly moves them. Where most of
        // a style's strays are out of its reach, it moves the rest slowly:
        // held, it goes on down as far as lowestStrayRide.
        bool holdStrays = false;
    };

    // The figures of real takes, each take counting as many bars as it has up
    // to barsPerTake: a long take is one groove played long, a take of two
    // bars no more than two bars.
    GrooveFigures::Figures realFigures (const std::vector<std::vector<GrooveFigures::Bar>>& takes, int barsPerTake = 16);

    // Whether a voice's entries are held to the real grooves: a voice they
    // play in fewer than `occasional` of the bars. Hats and ride keep time:
    // one of them only gives way to another that keeps time in most bars, and
    // where none does, in a style that keeps time, the hand moves between them
    // as the style has it. The crash is an accent, held like any other voice.
    bool isHeld (const GrooveFigures::Figures& real, int voice, const Settings& settings);

    // Tunes, from the options given: the time-keeping hand's power on the
    // eighths until it keeps all eight as often as the real grooves; the
    // backbeat bias until kick and backbeat come as often in both modes,
    // parallel and beam, whichever plays them less; and the entry bias
    // of every occasional voice played in more bars than in the real grooves
    // until it is played in about as many (an entry bias stays at or below 0);
    // where the opening marks a bar on neither hand, that mark's odds until
    // the hats keep time in no more than mostHats times the real share of bars;
    // where it marks the bars that keep all eighths, that mark's odds until
    // they come eighthsAim times as often as real, the power then answering
    // to the four beats alone.
    // The same inputs give the same result.
    GrooveShaper::Options calibrate (const ModelWriter::Node& unshaped, GrooveShaper::Options options,
                                     const GrooveFigures::Figures& real, const Settings& settings = {});
}
