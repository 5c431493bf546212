#pragma once

#include "DrumCorpus.h"
#include "ModelFile.h"
#include "VariationGenerator.h"

#include <array>
#include <set>
#include <vector>

// What a drummer hears in a bar, counted over many bars: the figures the
// shipped models are held to, for generated bars and for real ones alike.
namespace GrooveFigures
{
    using Bar = std::array<int, Pattern::barPositions>; // hit words

    static constexpr int backbeatVoices = (1 << SD) | (1 << RS) | (1 << CP);
    static constexpr int timeKeepingVoices = (1 << CH) | (1 << OH) | (1 << CB) | (1 << CY);
    static constexpr int hatVoices = (1 << CH) | (1 << OH);
    static constexpr int rideVoice = 1 << CY;

    // The right hand keeps time on the hats or the ride where it plays them on
    // this many steps of a bar; one or two ride hits in a bar are strays.
    static constexpr int keepsTime = 4;
    static constexpr int mostStrayHits = 2;

    struct Figures
    {
        std::int64_t bars = 0;
        double backbeat = 0.0; // kick on 1, snare, rim or clap on 2 and 4
        double eighths = 0.0; // time-keeping on all eight eighths
        double beats = 0.0; // time-keeping on all four beats
        double silent = 0.0;
        double verbatim = 0.0; // sounding bars found in the training bars, when given
        std::array<double, Voices::count> voices {}; // bars in which each voice sounds
        double rideKeepsTime = 0.0; // the right hand, bars with keepsTime ride hits or more
        double hatsKeepTime = 0.0; // ... or hat hits
        double noHand = 0.0; // ... or neither
        double strayRide = 0.0; // bars with one or two ride hits
        double strayRideAfterTheOne = 0.0; // ... none of them on the one
        double rideHits = 0.0; // per bar
    };

    // The steps of a bar on which any of the voices sound.
    int hitsOf (const Bar& bar, int voices) noexcept;

    bool hasBackbeat (const Bar& bar) noexcept;
    bool keepsEighths (const Bar& bar) noexcept;
    bool keepsBeats (const Bar& bar) noexcept;

    Figures measure (const std::vector<Bar>& bars, const std::set<Bar>* training = nullptr);

    // The bars of sequences as the trainer reads them: every sixteen steps from
    // the bar line of the first hit.
    std::vector<Bar> barsOf (const std::vector<DrumCorpus::Sequence>& sequences);

    // The first bar of each variation, as it plays at the default length, of
    // `generations` generations with the given settings from a seeded generator.
    std::vector<Bar> generate (const ModelFile& model, const GeneratorSettings& settings, int generations, std::int64_t seed);
}
