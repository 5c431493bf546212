#pragma once

#include "MidiRecorder.h"
#include "TestSupport.h"

#include <cmath>
#include <memory>

namespace standalone_testing
{
    // A processor whose every pattern plays the closed hi-hat on every step,
    // so that its notes mark each sixteenth.
    inline std::unique_ptr<KadenzoAudioProcessor> everyStepProcessor (const juce::File& folder)
    {
        using namespace testing_support;
        writeModel (folder.getChildFile ("0.bin"), twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
        return makeProcessor (folder);
    }

    // A processor whose every pattern plays all eleven voices on every step:
    // the most the kit ever has to play.
    inline std::unique_ptr<KadenzoAudioProcessor> everyVoiceProcessor (const juce::File& folder)
    {
        using namespace testing_support;
        constexpr int allVoices = (1 << 11) - 1;
        writeModel (folder.getChildFile ("0.bin"), twoChoiceModel (allVoices, allVoices, 1.0f, 1.0f));
        return makeProcessor (folder);
    }

    inline double sixteenthAt (double bpm, double sampleRate)
    {
        return sampleRate * 60.0 / bpm / 4.0;
    }

    // Whether consecutive note starts lie one sixteenth apart, give or take
    // the sample the step clock rounds to; the first mismatch otherwise.
    inline testing::AssertionResult aSixteenthApart (const std::vector<std::int64_t>& times, double sixteenth)
    {
        for (size_t i = 1; i < times.size(); ++i)
        {
            const auto gap = static_cast<double> (times[i] - times[i - 1]);
            if (std::abs (gap - sixteenth) > 1.0)
                return testing::AssertionFailure() << "notes at " << times[i - 1] << " and " << times[i] << ": " << gap
                                                   << " samples apart, a sixteenth is " << sixteenth;
        }
        return testing::AssertionSuccess();
    }

    // Whether every note start lies on the sixteenth grid from sample 0.
    inline testing::AssertionResult onTheGrid (const std::vector<std::int64_t>& times, double sixteenth)
    {
        for (const auto t : times)
        {
            const auto steps = static_cast<double> (t) / sixteenth;
            if (std::abs (steps - std::round (steps)) * sixteenth > 1.0)
                return testing::AssertionFailure() << "a note at " << t << ", " << steps << " sixteenths in";
        }
        return testing::AssertionSuccess();
    }
}
