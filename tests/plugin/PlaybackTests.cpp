// The processor's side of playback: the parameters it reads into the step
// clock's settings, the variation that cycling hands back to the parameter,
// and the wrapper that decides how positions come. The step clock itself is
// tested in the engine's tests.
#include "ParameterReader.h"
#include "TestSupport.h"

#include <functional>

using namespace testing_support;

namespace
{
    // Status byte of a note-on on MIDI channel 10, compared with each message's first byte.
    constexpr int noteOn = 0x99;
}

TEST (Playback, TheProcessorReadsEachParameterIntoThePlaybackSettings)
{
    struct Case
    {
        juce::String id;
        float value;
        std::function<void (PlaybackSettings&)> expect;
    };
    // Each case names a parameter, a value for it, and the change that value makes to the settings
    // read at default.
    const std::vector<Case> cases {
        { "lfo", 1, [] (auto& s) { s.cycling = true; } },
        { "speed", 3, [] (auto& s) { s.speed = 3; } },
        { "variation", 4, [] (auto& s) { s.variation = 4; } },
        { "enabledVariation5", 1, [] (auto& s) { s.enabledVariations[5] = true; } },
        { "enabledVariation0", 0, [] (auto& s) { s.enabledVariations[0] = false; } },
        { "playeverybar", 3, [] (auto& s) { s.playEveryBar = 3; } },
        { "shiftbar", 5, [] (auto& s) { s.shiftBar = 5; } },
        { "patternlength", 12, [] (auto& s) { s.render.patternLength = 12; } },
        { "densityMain", 40, [] (auto& s) { s.render.densityMain = 40; } },
        { "velocityMain", 30, [] (auto& s) { s.render.velocityMain = 30; } },
        { "fourfloor", 1, [] (auto& s) { s.render.fourFloor = true; } },
        { "forcesd", 1, [] (auto& s) { s.render.forceSnare = true; } },
        { "forceoh", 1, [] (auto& s) { s.render.forceOpenHat = true; } },
        { "swing", 63, [] (auto& s) { s.render.swing = 63; } },
        { Parameters::voiceParameterId ("pitch", SD), 40, [] (auto& s) { s.render.voices[SD].pitch = 40; } },
        { Parameters::voiceParameterId ("velocity", CY), 20, [] (auto& s) { s.render.voices[CY].velocity = 20; } },
        { Parameters::voiceParameterId ("density", CH), 70, [] (auto& s) { s.render.voices[CH].density = 70; } },
        { Parameters::voiceParameterId ("shift", OH), 2, [] (auto& s) { s.render.voices[OH].shift = 2; } },
        { Parameters::voiceParameterId ("enabled", BD), 0, [] (auto& s) { s.render.voices[BD].enabled = false; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        TempFolder folder;
        auto p = makeProcessor (folder.get());
        // The reader sits over the processor's parameter table, so each read sees the parameters'
        // current values.
        const ParameterReader reader (p->getParameterTable());
        auto expected = reader.readPlaybackSettings();
        c.expect (expected);
        // Guards the case itself: a value equal to the default would prove nothing.
        ASSERT_NE (reader.readPlaybackSettings(), expected); // the value differs from the default
        set (*p, c.id, c.value);
        EXPECT_EQ (reader.readPlaybackSettings(), expected);
    }
}

TEST (Playback, CyclingSwitchesReachTheVariationParameterOnTheMessageThread)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
    auto p = makeProcessor (folder.get());
    set (*p, "lfo", 1);
    set (*p, "speed", 2); // "1/4": a switch every beat
    for (int v = 0; v < 8; ++v)
        set (*p, "enabledVariation" + juce::String (v), v == 2 || v == 5 ? 1.0f : 0.0f);
    TestPlayHead head;
    preparePlayback (*p, head, 48000.0, 480);
    EXPECT_EQ (get (*p, "variation"), 7.0f);

    // At 48 kHz a beat of 24000 samples is 120 BPM; one more block carries playback past the
    // second beat's switch to variation 5.
    runBlocks (*p, head, 0, 480, 24000 + 480); // the switches on the first two beats
    EXPECT_EQ (p->hooks().getPlaybackVariation(), 5);
    EXPECT_EQ (get (*p, "variation"), 7.0f); // the audio thread set nothing

    // This hands the pending variation to the parameter, as the message thread does; afterwards
    // the parameter and playback both read 5.
    p->hooks().flushPlaybackParameterChanges();
    EXPECT_EQ (get (*p, "variation"), 5.0f);
    EXPECT_EQ (p->hooks().getPlaybackVariation(), 5);
}

TEST (Playback, LV2PositionsThatComeOnlyOnChangeKeepTimeRunning)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool keepsPlaying;
    };
    // With a position only in the first block, the LV2 wrapper keeps time running on its own,
    // while VST3 plays only the step at 0.
    for (auto c : { Case { juce::AudioProcessor::wrapperType_LV2, true }, Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE ((int) c.wrapper);
        TempFolder folder;
        writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CH, 1 << CH, 1.0f, 1.0f));
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        auto p = makeProcessor (folder.get());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        TestPlayHead head;
        preparePlayback (*p, head, 48000.0, 512);

        // The host tells the position once, at the start; then nothing until it stops.
        std::vector<juce::int64> onsets;
        juce::MidiBuffer midi;
        for (juce::int64 t = 0; t < 48000; t += 512)
        {
            // The host reports a position only in the first block.
            head.present = t == 0;
            head.timeInSamples = t;
            p->hooks().process (midi, 512);
            for (const auto m : midi)
                if (m.data[0] == noteOn)
                    onsets.push_back (t + m.samplePosition);
        }
        // The last block starts at 47616 and reaches 48128, so the onsets at 0, 6000, …, 48000
        // make nine.
        EXPECT_EQ (onsets.size(), c.keepsPlaying ? 9u : 1u); // steps 0 to 48000
        if (c.keepsPlaying)
        {
            EXPECT_EQ (onsets[1], 6000);
        }

        // The stop comes with a position, and the next block has none again; no note-on may
        // follow, so a silent host after a stop does not restart time.
        head.present = true; // a stop is a change: the host says so
        head.playing = false;
        p->hooks().process (midi, 512);
        head.present = false;
        p->hooks().process (midi, 512);
        for (const auto m : midi)
            EXPECT_NE (m.data[0], noteOn);
    }
}
