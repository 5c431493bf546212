#pragma once

#include "MidiRecorder.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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

    // The app's properties file, kept in folder.
    inline std::unique_ptr<juce::PropertiesFile> propertiesIn (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Orvo Vuded";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        return std::make_unique<juce::PropertiesFile> (options);
    }

    // Points HOME at a folder of the test's own while it lives, so that the
    // user's own settings and documents are never read or touched.
    class TemporaryHome
    {
    public:
        explicit TemporaryHome (const juce::File& folder)
        {
            if (const auto* home = std::getenv ("HOME"))
                previous = home;
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            if (previous.has_value())
                setenv ("HOME", previous->c_str(), 1);
            else
                unsetenv ("HOME");
        }

    private:
        std::optional<std::string> previous;
    };
}
