// What the standalone remembers between runs, in its properties file: the
// processor's state, the tempo and the sync choice (the device set-up and the
// MIDI output are the framework's device manager's own).
#include "StandaloneHost.h"
#include "StandaloneTestSupport.h"

using namespace standalone_testing;
using testing_support::TempFolder;

TEST (StandaloneHost, RemembersTempoSyncAndTheProcessorBetweenRuns)
{
    TempFolder folder;
    {
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        // A fresh folder has nothing saved, so the host starts at the default tempo with JACK sync
        // not chosen.
        EXPECT_EQ (host.getTempo(), TransportMath::defaultTempo);
        EXPECT_FALSE (host.isSyncToJackChosen());

        host.setTempo (97.5);
        host.setSyncToJack (true);
        // Swing lives in the processor, not the host, so this checks that the processor's state is
        // saved and restored along with the host's own values.
        testing_support::set (dynamic_cast<KadenzoAudioProcessor&> (host.getProcessor()), "swing", 61);
    }
    {
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        EXPECT_EQ (host.getTempo(), 97.5);
        EXPECT_TRUE (host.isSyncToJackChosen());
        EXPECT_EQ (testing_support::get (dynamic_cast<KadenzoAudioProcessor&> (host.getProcessor()), "swing"), 61.0f);
    }
}

TEST (StandaloneHost, ADamagedPropertiesFileGivesTheDefaults)
{
    struct Case
    {
        const char* tempo;
        double expected;
        const char* state;
    };
    // Tempo readings go by the expectations: "1e9" comes back as 300 and "-40" as 20, so a saved
    // tempo is held within 20 to 300, while "abc" and an empty string fall back to 120.
    const Case cases[] {
        { "abc", 120.0, "not base64 at all %%%" },
        { "", 120.0, "" },
        { "1e9", 300.0, "QUJDRA==" }, // "ABCD": no state block
        { "-40", 20.0, "////////////////////" },
        { "133.3", 133.3, "AAAAAAAAAAAAAAAAAAAAAAAAAAAA" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        TempFolder folder;
        {
            auto settings = propertiesIn (folder.get());
            settings->setValue (StandaloneHost::tempoKey, c.tempo);
            settings->setValue (StandaloneHost::processorStateKey, c.state);
            // A sync value other than a recognised choice must read as not chosen, and a nonsense
            // device set-up must not stop the host being built.
            settings->setValue (StandaloneHost::syncKey, "maybe");
            settings->setValue (StandaloneHost::audioSetupKey, "<DEVICESETUP deviceType=\"nonsense\" audioDeviceRate=\"-1\"/>");
        }
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        EXPECT_DOUBLE_EQ (host.getTempo(), c.expected);
        EXPECT_FALSE (host.isSyncToJackChosen());
        // None of the damaged state strings may change the processor, so swing stays at 50.
        EXPECT_EQ (testing_support::get (dynamic_cast<KadenzoAudioProcessor&> (host.getProcessor()), "swing"), 50.0f);
    }
}

TEST (StandaloneHost, WithoutJackTheSyncSaysWhy)
{
    TempFolder folder;
    auto settings = propertiesIn (folder.get());
    // A device type no machine has: no device, no JACK.
    settings->setValue (StandaloneHost::audioSetupKey, "<DEVICESETUP deviceType=\"none\" audioOutputDeviceName=\"nowhere\"/>");
    StandaloneHost host (everyStepProcessor (folder.get()), *settings);
    // The set-up asks for a device type that does not exist, but a host may fall back to a real
    // device, and then JACK could be present, so the case cannot be checked here.
    if (host.hasRunningDevice())
        GTEST_SKIP() << "this machine has an audio device that the host fell back to";

    EXPECT_EQ (host.whySyncIsUnavailable(), StandaloneHost::syncUnavailableReason);
    // Choosing sync is accepted and remembered even without JACK; it just never takes effect.
    host.setSyncToJack (true);
    EXPECT_FALSE (host.followsJackNow());

    // Nothing would move: play starts nothing (the bar says why).
    host.setPlaying (true);
    EXPECT_FALSE (host.isPlaying());
    host.togglePlaying();
    EXPECT_FALSE (host.isPlaying());
}

TEST (StandaloneHost, KeepsAMidiOutputThatIsNotPluggedIn)
{
    TempFolder folder;
    {
        auto settings = propertiesIn (folder.get());
        settings->setValue (StandaloneHost::midiOutputNameKey, "Drum Machine");
        settings->setValue (StandaloneHost::midiOutputIdKey, "drum-machine-port-0");
    }
    // Two runs, so that a host which cannot open the saved output does not erase it when its own
    // settings are saved, leaving the next run with nothing.
    for (int run = 0; run < 2; ++run)
    {
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        // The output is not opened, so the live name is empty, but the chosen name is kept for
        // when it is plugged in.
        EXPECT_TRUE (host.getMidiOutputName().isEmpty());
        EXPECT_EQ (host.getChosenMidiOutputName(), "Drum Machine");
    }
    auto settings = propertiesIn (folder.get());
    EXPECT_EQ (settings->getValue (StandaloneHost::midiOutputIdKey), "drum-machine-port-0");
}

TEST (StandaloneHost, ANewUserHearsTheKitAndTheSoundChoicesAreRemembered)
{
    struct Case
    {
        const char* name;
        const char* route; // nullptr: none saved
        const char* volume;
        bool midiOutputChosenBefore;
        SoundRoute expectedRoute;
        double expectedVolume;
    };
    // With no route saved, the route is the kit unless a MIDI output name was saved, which means
    // MIDI; unreadable values give the kit and 0 dB, and out-of-range volumes are clamped to the
    // host's limits.
    const Case cases[] {
        { "first start", nullptr, nullptr, false, SoundRoute::kit, 0.0 },
        { "a MIDI output chosen before the kit existed", nullptr, nullptr, true, SoundRoute::midi, 0.0 },
        { "saved", "both", "-12", true, SoundRoute::both, -12.0 },
        { "damaged", "loud", "very", false, SoundRoute::kit, 0.0 },
        { "out of range, up", "midi", "1e9", false, SoundRoute::midi, StandaloneHost::maxKitVolumeDb },
        { "out of range, down", "kit", "-1e9", false, SoundRoute::kit, StandaloneHost::minKitVolumeDb },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        {
            auto settings = propertiesIn (folder.get());
            if (c.route != nullptr)
                settings->setValue (StandaloneHost::soundRouteKey, c.route);
            if (c.volume != nullptr)
                settings->setValue (StandaloneHost::kitVolumeKey, c.volume);
            if (c.midiOutputChosenBefore)
                settings->setValue (StandaloneHost::midiOutputNameKey, "Drum Machine");
        }
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        EXPECT_EQ (host.getSoundRoute(), c.expectedRoute);
        EXPECT_DOUBLE_EQ (host.getKitVolumeDb(), c.expectedVolume);
    }

    // A choice made is there at the next start.
    TempFolder folder;
    {
        auto settings = propertiesIn (folder.get());
        StandaloneHost host (everyStepProcessor (folder.get()), *settings);
        host.setSoundRoute (SoundRoute::both);
        host.setKitVolumeDb (-7.0);
    }
    auto settings = propertiesIn (folder.get());
    StandaloneHost host (everyStepProcessor (folder.get()), *settings);
    EXPECT_EQ (host.getSoundRoute(), SoundRoute::both);
    EXPECT_DOUBLE_EQ (host.getKitVolumeDb(), -7.0);
}

TEST (StandaloneHost, WithoutASoundFontSaysSoAndNamesThePackage)
{
    TempFolder folder;
    auto settings = propertiesIn (folder.get());
    // A sound font list naming only a file that is not there leaves the kit missing, and its
    // description must name the package to install and mention MIDI as the other way to hear
    // notes.
    StandaloneHost host (everyStepProcessor (folder.get()), *settings, nullptr, { folder.get().getChildFile ("absent.sf2").getFullPathName() });
    EXPECT_EQ (host.getKit().getState(), DrumKit::State::missing);
    EXPECT_TRUE (host.describeKit().contains (DrumKit::soundFontPackage)) << host.describeKit();
    EXPECT_TRUE (host.describeKit().contains ("MIDI")) << host.describeKit();
}
