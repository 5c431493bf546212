// The built-in drum kit through the app's audio callback, rendered offline:
// every note sounds once and on time, nothing sounds while stopped or hangs
// after a stop, and the sound route decides what the kit and the MIDI port
// get. Needs a General MIDI sound font (scripts/install-deps.sh installs one).
#include "KitAnalysis.h"
#include "ProcessorRunner.h"
#include "StandaloneTestSupport.h"

#include <map>

using namespace standalone_testing;
using testing_support::TempFolder;

namespace
{
    struct KitRig
    {
        KitRig (const juce::File& folder, double rate, int blockSizeToUse, juce::StringArray soundFonts = DrumKit::installedSoundFonts())
            : processor (everyStepProcessor (folder)), kit (std::move (soundFonts)), sampleRate (rate), blockSize (blockSizeToUse)
        {
            runner.prepare (sampleRate, blockSize, false, {}, &port);
            kit.load (sampleRate);
            kit.waitUntilLoaded (10000);
        }

        // Renders seconds of audio, keeping the left and right sum.
        void render (double seconds)
        {
            juce::AudioBuffer<float> device (2, blockSize);
            const auto blocks = static_cast<int> (std::ceil (seconds * sampleRate / blockSize));
            recording.reserve (recording.size() + static_cast<size_t> (blocks * blockSize));
            for (int b = 0; b < blocks; ++b)
            {
                port.beginCycle (static_cast<std::int64_t> (recording.size()));
                runner.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, blockSize, {});
                for (int i = 0; i < blockSize; ++i)
                    recording.push_back (0.5f * (device.getSample (0, i) + device.getSample (1, i)));
            }
        }

        std::unique_ptr<KadenzoAudioProcessor> processor;
        AppTransport transport;
        JackTransportFollower follower;
        juce::AudioDeviceManager devices;
        DrumKit kit;
        std::unique_ptr<MidiRecorder> recorder = std::make_unique<MidiRecorder>();
        CycleMidiRecorder port;
        ProcessorRunner runner { *processor, transport, follower, devices, &kit, recorder.get() };
        double sampleRate;
        int blockSize;
        std::vector<float> recording;
    };

    // Seconds of playing per case: a few by default; ORVO_KIT_SOAK_SECONDS=600
    // plays the ten minutes the README's figures come from.
    double soakSeconds()
    {
        const auto value = juce::SystemStats::getEnvironmentVariable ("ORVO_KIT_SOAK_SECONDS", "8").getDoubleValue();
        return value > 0.0 ? value : 8.0;
    }
}

class DrumKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (installedSoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI sound font installed (scripts/install-deps.sh installs " << DrumKit::soundFontPackage << ")";
    }
};

TEST_F (DrumKitTest, EveryNoteSoundsOnceWithinAMillisecondOfItsFrame)
{
    const auto seconds = soakSeconds();
    constexpr double rate = 48000.0;
    double worstMs = 0.0;
    int notesHeard = 0;

    for (const auto blockSize : { 64, 128, 256, 512, 1024, 2048 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        TempFolder folder;
        KitRig rig (folder.get(), rate, blockSize);
        ASSERT_EQ (rig.kit.getState(), DrumKit::State::ready);
        // A tempo whose sixteenths fall at every place of the kit's 64-sample
        // blocks, and swing for notes off the grid.
        rig.transport.setTempo (133.0);
        testing_support::set (*rig.processor, "swing", 58);
        rig.transport.setPlaying (true);
        rig.render (seconds);

        std::map<int, std::vector<float>> alone;
        int checked = 0;
        for (const auto& e : rig.recorder->events())
        {
            if (! MidiRecorder::isNoteOn (e) || e.frame + 4096 > static_cast<std::int64_t> (rig.recording.size()))
                continue;
            auto& reference = alone[e.note * 128 + e.velocity];
            if (reference.empty())
                reference = renderAlone (e.note, e.velocity, rate);
            const auto hit = findHit (rig.recording, e.frame, reference);
            // The tail of the note before blurs the match a little.
            ASSERT_GT (hit.match, 0.8) << "no sound for the note at " << e.frame;
            ASSERT_LE (std::abs (hit.lag), 48) << "the note at " << e.frame << " sounds " << hit.lag << " samples off";
            ASSERT_NEAR (hit.level, 1.0, 0.3) << "the note at " << e.frame << " sounds " << hit.level << " times";
            worstMs = std::max (worstMs, std::abs (hit.lag) * 1000.0 / rate);
            ++checked;
        }
        EXPECT_GT (checked, static_cast<int> (seconds * 133.0 / 60.0 * 4.0 * 0.9));
        notesHeard += checked;
    }
    std::cout << notesHeard << " notes heard, each once, at most " << worstMs << " ms from its frame\n";
}

TEST_F (DrumKitTest, SilentWhileStoppedAndNothingHangsAfterAStop)
{
    TempFolder folder;
    KitRig rig (folder.get(), 48000.0, 256);
    // A crash cymbal on every step: the longest tail of the kit.
    testing_support::set (*rig.processor, "pitchCH", 49);

    rig.render (1.0);
    EXPECT_EQ (countSound (rig.recording, 0, static_cast<std::int64_t> (rig.recording.size())), 0) << "sound before play";

    rig.transport.setPlaying (true);
    rig.render (2.0);
    const auto stoppedAt = static_cast<std::int64_t> (rig.recording.size());
    EXPECT_GT (countSound (rig.recording, 0, stoppedAt), 48000);

    rig.transport.setPlaying (false);
    rig.render (9.0);
    // The cymbals ring out as recorded (FluidR3's crash about 6 s), then all is silent.
    const auto end = static_cast<std::int64_t> (rig.recording.size());
    EXPECT_EQ (countSound (rig.recording, stoppedAt + 8 * 48000, end), 0) << "a sound still rings eight seconds after the stop";
    EXPECT_TRUE (rig.recorder->soundingNotes().empty());
}

TEST_F (DrumKitTest, TheRouteDecidesWhereTheNotesGoAndNoteOffsGoEverywhere)
{
    struct Case
    {
        const char* name;
        SoundRoute route;
        bool kitInstalled, kitSounds, midiCarriesNotes;
    };
    const Case cases[] {
        { "the kit", SoundRoute::kit, true, true, false },
        { "MIDI", SoundRoute::midi, true, false, true },
        { "both", SoundRoute::both, true, true, true },
        // Without a kit the notes go to MIDI, whatever the route.
        { "the kit, none installed", SoundRoute::kit, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        KitRig rig (folder.get(), 48000.0, 512,
                    c.kitInstalled ? DrumKit::installedSoundFonts() : juce::StringArray { folder.get().getChildFile ("none.sf2").getFullPathName() });
        rig.runner.setSoundRoute (c.route);
        rig.transport.setPlaying (true);
        rig.render (2.0);

        const auto played = rig.recorder->numNoteOns();
        ASSERT_GT (played, 10);
        EXPECT_EQ (countSound (rig.recording, 0, static_cast<std::int64_t> (rig.recording.size())) > 0, c.kitSounds);
        EXPECT_EQ (rig.port.numNoteOns(), c.midiCarriesNotes ? played : 0);
    }

    // A route changed while notes sound: the MIDI port still hears their
    // note-offs, and the kit falls silent.
    TempFolder folder;
    KitRig rig (folder.get(), 48000.0, 512);
    rig.runner.setSoundRoute (SoundRoute::both);
    rig.transport.setPlaying (true);
    rig.render (0.93);
    rig.runner.setSoundRoute (SoundRoute::kit);
    rig.render (0.5);
    rig.runner.setSoundRoute (SoundRoute::midi);
    rig.render (2.0);
    EXPECT_GT (rig.port.numNoteOns(), 0);
    EXPECT_EQ (rig.port.numSoundingNotes(), 0) << "a note-on on the MIDI port without its note-off";
    const auto end = static_cast<std::int64_t> (rig.recording.size());
    EXPECT_EQ (countSound (rig.recording, end - 48000, end), 0);
}
