/*
 * Checks what a host sees of the processor: the parameter list and its typed table, how values map
 * to 0 to 1, the model choices, bus layouts, tail length, program calls, silent audio and what a
 * fresh instance holds. expectedParameters writes the reference list out by hand, and kindOf
 * reduces each live parameter to the same Kind, so the two lists can be compared entry by entry.
 * Each test builds its processor over a TempFolder, and writeModels puts model files there when a
 * test needs a catalogue. Helpers such as makeProcessor, parameter, set, get and hooks come from
 * TestSupport.h.
 */
#include "TestSupport.h"

using namespace testing_support;

namespace
{
    // The four parameter classes the tests tell apart; kindOf maps a live parameter onto one of
    // them.
    enum class Kind
    {
        Float,
        Int,
        Bool,
        Choice
    };

    // One row of the reference list. min, max and defaultValue are plain values, not normalised 0
    // to 1 ones; for Bool and Choice rows they are the index range.
    struct Expected
    {
        juce::String id, name;
        Kind kind;
        float min, max, defaultValue;
    };

    // The parameter table as a host sees it, written out independently of the layout code.
    std::vector<Expected> expectedParameters()
    {
        // Rows are in host order: 16 globals, 8 variation switches, 10 more globals, 11 voices of
        // 13 each, then 4 timing parameters, so 16 + 8 + 10 + 143 + 4 = 181.
        std::vector<Expected> e {
            { "model", "Model", Kind::Choice, 0, 1, 0 },
            { "generate", "Generate", Kind::Bool, 0, 1, 0 },
            { "patternlength", "Length", Kind::Int, 1, 32, 16 },
            { "maxcontext", "Max Context", Kind::Int, 1, 16, 8 },
            { "temperature", "Temperature", Kind::Float, 0.1f, 2.0f, 1.0f },
            { "topp", "Top P", Kind::Float, 0.1f, 1.0f, 1.0f },
            { "temperaturemin", "Temperature Min", Kind::Float, 0.1f, 2.0f, 0.8f },
            { "temperaturemax", "Temperature Max", Kind::Float, 0.1f, 2.0f, 1.2f },
            { "toppmin", "Top P Min", Kind::Float, 0.1f, 1.0f, 0.8f },
            { "toppmax", "Top P Max", Kind::Float, 0.1f, 1.0f, 1.0f },
            { "maxcontextmin", "Max Context Min", Kind::Int, 1, 16, 4 },
            { "maxcontextmax", "Max Context Max", Kind::Int, 1, 16, 12 },
            { "variation", "Variation", Kind::Int, 0, 7, 0 },
            { "variationtype", "Variation Type", Kind::Choice, 0, 1, 0 },
            { "speed", "Speed", Kind::Choice, 0, 4, 0 },
            { "lfo", "VAR", Kind::Bool, 0, 1, 0 },
        };
        // Only the first two variations start enabled, so enabledVariation0 and enabledVariation1
        // default to 1 and the rest to 0. IDs count from 0 while names count from 1.
        for (int i = 0; i < 8; ++i)
            e.push_back ({ "enabledVariation" + juce::String (i), "Enabled Variation " + juce::String (i + 1), Kind::Bool, 0, 1, i < 2 ? 1.0f : 0.0f });
        for (auto x : std::vector<Expected> {
                 { "velocityMain", "Velocity Main", Kind::Int, 0, 100, 100 },
                 { "densityMain", "Density Main", Kind::Int, 0, 100, 100 },
                 { "fourfloor", "Force 4OTF", Kind::Bool, 0, 1, 0 },
                 { "forceoh", "Force OH", Kind::Bool, 0, 1, 0 },
                 { "forcesd", "Force SD", Kind::Bool, 0, 1, 0 },
                 { "continue", "Continue", Kind::Int, 0, 16, 0 },
                 { "lockTemperature", "Lock Temperature", Kind::Bool, 0, 1, 0 },
                 { "lockTopp", "Lock Top P", Kind::Bool, 0, 1, 0 },
                 { "lockMaxContext", "Lock Max Context", Kind::Bool, 0, 1, 0 },
                 { "lockModel", "Lock Model", Kind::Bool, 0, 1, 0 } })
            e.push_back (x);

        // Codes and default pitches pair up by index, so BD gets 36 and CY gets 51. This order is
        // also the order of the voice blocks in the parameter list.
        const char* codes[] { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" };
        const int pitches[] { 36, 38, 42, 46, 43, 47, 50, 37, 39, 49, 51 };
        for (int v = 0; v < 11; ++v)
        {
            const juce::String c = codes[v];
            // Each voice's 13 parameters are the base ID and name with the code appended. For
            // example velocity plus BD gives velocityBD, named "Velocity BD"; the trailing space
            // in each name keeps the code apart from the word.
            for (auto x : std::vector<Expected> {
                     { "velocity", "Velocity ", Kind::Int, 0, 127, 100 },
                     { "pitch", "Pitch ", Kind::Int, 0, 127, (float) pitches[v] },
                     { "density", "Density ", Kind::Int, 0, 100, 100 },
                     { "enabled", "Enabled ", Kind::Bool, 0, 1, 1 },
                     { "shift", "Shift ", Kind::Int, 0, 3, 0 },
                     { "lockVelocity", "Lock Velocity ", Kind::Bool, 0, 1, 0 },
                     { "lockDensity", "Lock Density ", Kind::Bool, 0, 1, 0 },
                     { "lock", "Lock ", Kind::Bool, 0, 1, 0 },
                     { "generate", "Generate ", Kind::Bool, 0, 1, 0 },
                     { "velocitymin", "Velocity Min ", Kind::Int, 0, 127, 60 },
                     { "velocitymax", "Velocity Max ", Kind::Int, 0, 127, 127 },
                     { "densitymin", "Density Min ", Kind::Int, 0, 100, 80 },
                     { "densitymax", "Density Max ", Kind::Int, 0, 100, 100 } })
                e.push_back ({ x.id + c, x.name + c, x.kind, x.min, x.max, x.defaultValue });
        }
        e.push_back ({ "playeverybar", "Every Bar", Kind::Int, 1, 8, 1 });
        e.push_back ({ "shiftbar", "Shift Bar", Kind::Int, 0, 8, 0 });
        e.push_back ({ "swing", "Swing", Kind::Int, 50, 75, 50 });
        e.push_back ({ "feel", "Feel", Kind::Int, 0, 100, 0 });
        return e;
    }

    // The three numeric and switch classes are tried first, and anything else counts as a choice.
    // A parameter of any other class would therefore read as Choice.
    Kind kindOf (juce::AudioProcessorParameter* p)
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            return Kind::Float;
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
            return Kind::Int;
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            return Kind::Bool;
        return Kind::Choice;
    }

    // Writes count copies of the same model, named 0.bin, 1.bin and so on, which are the names the
    // catalogue expects.
    void writeModels (const TempFolder& folder, int count)
    {
        for (int i = 0; i < count; ++i)
            writeModel (folder.file (juce::String (i) + ".bin"), rockModel());
    }
}

TEST (Parameters, HostSeesTheTableInOrderWithNamesKindsRangesAndDefaults)
{
    TempFolder folder;
    // Two files give the model choice real entries.
    writeModels (folder, 2);
    auto p = makeProcessor (folder.get());
    const auto& params = p->getParameters();
    const auto expected = expectedParameters();

    // Checks the reference list itself first, so a miscounted edit to it fails here and not as an
    // index past its end in the loop below.
    ASSERT_EQ (expected.size(), 181u);
    ASSERT_EQ (params.size(), 181);

    for (int i = 0; i < params.size(); ++i)
    {
        // Tags each failure with the parameter ID, since the loop would otherwise only show an
        // index.
        SCOPED_TRACE (expected[(size_t) i].id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& e = expected[(size_t) i];
        EXPECT_EQ (ranged->getParameterID(), e.id);
        // getName (100) allows up to 100 characters, more than any name here needs, so the full
        // name is compared.
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (kindOf (ranged), e.kind);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, e.min);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, e.max);
        // The default is held normalised. Converting it back gives the plain value; for example
        // patternlength comes back as 16. The next line checks that the test helper reads the same
        // plain value.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (ParameterValue::plain (*ranged), e.defaultValue);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), juce::String());
        if (e.kind == Kind::Float)
        {
            // Float parameters move in steps of 0.01; NormalisedValuesMapAsHostsExpect shows the
            // rounding this causes when a value is set.
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().interval, 0.01f);
        }
    }
}

TEST (Parameters, TheTableHandsOutEveryParameterTypedInHostOrder)
{
    TempFolder folder;
    auto p = makeProcessor (folder.get());
    // No model files are written here, yet the table must still hold all 181 entries.
    const auto& table = p->getParameterTable();
    const auto& hosted = p->getParameters();
    const auto expected = expectedParameters();

    // One loop over the table gives every parameter its kind: 106 numbers, 72
    // switches and 3 choices.
    ASSERT_EQ (table.all().size(), 181u);
    std::map<Parameters::Kind, int> counts;
    for (size_t i = 0; i < table.all().size(); ++i)
    {
        const auto& entry = table.all()[i];
        SCOPED_TRACE (entry.getID());
        // Each entry must hold the same object the host sees at the same index, so a value set
        // through either view is the same value.
        EXPECT_EQ (&entry.parameter(), hosted[(int) i]);
        EXPECT_EQ (entry.getID(), expected[i].id);
        const auto kind = kindOf (&entry.parameter());
        // The two enums are compared as ints, so this passes only while Parameters::Kind and the
        // local Kind number their members alike.
        EXPECT_EQ ((int) entry.kind(), (int) kind);
        // as<T>() must give a non-null pointer exactly when the entry is of class T.
        EXPECT_EQ (entry.as<juce::AudioParameterBool>() != nullptr, kind == Kind::Bool);
        EXPECT_EQ (entry.as<juce::AudioParameterChoice>() != nullptr, kind == Kind::Choice);
        ++counts[entry.kind()];
    }
    // Numbers: 11 numeric globals among the first 16, plus velocityMain, densityMain and continue,
    // plus 4 timing parameters, plus 8 per voice × 11 = 88, gives 106. Switches: 2 + 8 + 7 + 5 ×
    // 11 = 72. Choices: model, variationtype and speed.
    EXPECT_EQ (counts[Parameters::Kind::floating] + counts[Parameters::Kind::integer], 106);
    EXPECT_EQ (counts[Parameters::Kind::boolean], 72);
    EXPECT_EQ (counts[Parameters::Kind::choice], 3);

    // The typed references are the parameters of those IDs.
    EXPECT_EQ (&table.at ("model").parameter(), &table.model);
    EXPECT_EQ (&table.lockTemperature, &parameter (*p, "lockTemperature"));
    EXPECT_EQ (&table.lockModel, &parameter (*p, "lockModel"));
    // The typed member is called continueSteps, while its ID is "continue".
    EXPECT_EQ (&table.continueSteps, &parameter (*p, "continue"));
    // enabledVariations holds pointers, so they are compared without taking an address.
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (table.enabledVariations[(size_t) v], &parameter (*p, "enabledVariation" + juce::String (v)));
    const char* codes[] { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" };
    for (int v = 0; v < 11; ++v)
    {
        // voiceParameters uses the same code order as the IDs, so index 0 is BD and index 10 is
        // CY.
        const auto& voice = table.voiceParameters[(size_t) v];
        EXPECT_EQ (&voice.lockVelocity, &parameter (*p, juce::String ("lockVelocity") + codes[v]));
        EXPECT_EQ (&voice.lockDensity, &parameter (*p, juce::String ("lockDensity") + codes[v]));
        EXPECT_EQ (&voice.densitymax, &parameter (*p, juce::String ("densitymax") + codes[v]));
    }

    // An ID the table does not hold fails in every build type.
    EXPECT_THROW (table.at ("lockVelocityXX"), std::out_of_range);
}

TEST (Parameters, NormalisedValuesMapAsHostsExpect)
{
    TempFolder folder;
    auto p = makeProcessor (folder.get());

    struct Case
    {
        const char* id;
        float plain;
        float normalised;
    };
    // Normalised value = (plain − min) / (max − min). speed 2 of 0..4 gives 0.5, swing 50 of
    // 50..75 gives 0, and temperature 1.0 of 0.1..2.0 gives 0.9 / 1.9, about 0.474. Switches and
    // the top of each range give 1.
    const Case cases[] {
        { "variation", 7, 1.0f },
        { "speed", 2, 0.5f },
        { "speed", 4, 1.0f },
        { "swing", 50, 0.0f },
        { "swing", 75, 1.0f },
        { "feel", 100, 1.0f },
        { "variationtype", 1, 1.0f },
        { "temperature", 1.0f, 0.9f / 1.9f },
        { "patternlength", 32, 1.0f },
        { "enabledVariation3", 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // convertTo0to1 is called on the parameter directly, so no snapping to the interval takes
        // part.
        EXPECT_NEAR (parameter (*p, c.id).convertTo0to1 (c.plain), c.normalised, 1e-6);
    }

    // Setting a value snaps it to the 0.01 interval: 0.123 reads back as 0.12, and 0.456 as 0.46.
    set (*p, "temperature", 0.123f);
    EXPECT_NEAR (get (*p, "temperature"), 0.12f, 1e-6);
    set (*p, "topp", 0.456f);
    EXPECT_NEAR (get (*p, "topp"), 0.46f, 1e-6);
}

TEST (Parameters, ModelChoicesFollowTheCatalogueAndStayFixed)
{
    // 0, 1 and 3 files cover an empty catalogue, one shorter than the two-entry minimum, and one
    // longer than it.
    for (int count : { 0, 1, 3 })
    {
        SCOPED_TRACE (count);
        TempFolder folder;
        writeModels (folder, count);
        auto p = makeProcessor (folder.get());
        auto* model = dynamic_cast<juce::AudioParameterChoice*> (&parameter (*p, "model"));
        ASSERT_NE (model, nullptr);
        // The menu always has at least two entries, padded out when the catalogue is shorter, so
        // the choice keeps a range of at least 0..1.
        EXPECT_GE (model->choices.size(), 2);
        EXPECT_EQ (model->getIndex(), 0);
        // The cast to the base class makes getValue return the normalised value, which must be 0
        // for index 0.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (model)->getValue(), 0.0f);
        if (count > 0)
        {
            EXPECT_EQ (model->choices[0], "Iron Kite");
        }
        if (count == 3)
        {
            EXPECT_EQ (model->choices, juce::StringArray ({ "Iron Kite", "Quiet Ember", "Wolf Den" }));
        }
        // A model is loaded at construction only when at least one file exists.
        EXPECT_EQ (p->hooks().isModelLoaded(), count > 0);

        // Selecting the filler choice of a short catalogue loads nothing and breaks nothing.
        set (*p, "model", 1.0f);
        // A file added after construction must not grow the list: 3 entries stay 3, and 0 or 1
        // files still give 2.
        writeModel (folder.file ("7.bin"), rockModel());
        EXPECT_EQ (model->choices.size(), std::max (2, count));
    }
}

// Each case builds a processor that reports the given host type. Some hosts get one MIDI bus in
// each direction; the others get no buses at all.
TEST (Processor, BusesDependOnTheHost)
{
    using H = juce::PluginHostType;
    struct Case
    {
        H::HostType host;
        bool midiBuses;
    };
    const Case cases[] {
        { H::UnknownHost, false },
        { H::Reaper, false },
        { H::Ardour, false },
        { H::BitwigStudio, false },
        { H::AbletonLive6, true },
        { H::AbletonLive11, true },
        { H::AbletonLiveGeneric, true },
        { H::CakewalkSonar8, true },
        { H::CakewalkSonarGeneric, true },
        { H::CakewalkByBandlab, true },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.host);
        auto p = makeProcessor (folder.get(), c.host);
        if (! c.midiBuses)
        {
            EXPECT_EQ (p->getBusCount (true), 0);
            EXPECT_EQ (p->getBusCount (false), 0);
            continue;
        }
        // The MIDI buses carry no audio channels and are off unless the host turns them on.
        ASSERT_EQ (p->getBusCount (true), 1);
        ASSERT_EQ (p->getBusCount (false), 1);
        EXPECT_EQ (p->getBus (true, 0)->getName(), "MIDI Input");
        EXPECT_EQ (p->getBus (false, 0)->getName(), "MIDI Output");
        EXPECT_EQ (p->getBus (true, 0)->getDefaultLayout().size(), 0);
        EXPECT_EQ (p->getBus (false, 0)->getDefaultLayout().size(), 0);
        EXPECT_FALSE (p->getBus (true, 0)->isEnabledByDefault());
        EXPECT_FALSE (p->getBus (false, 0)->isEnabledByDefault());
    }
}

TEST (Processor, AcceptsLayoutsWithoutAudioInput)
{
    TempFolder folder;
    auto p = makeProcessor (folder.get());
    using L = juce::AudioProcessor::BusesLayout;
    // Builds a layout from the given input and output channel sets, keeping their order.
    auto layout = [] (std::vector<juce::AudioChannelSet> in, std::vector<juce::AudioChannelSet> out) {
        L l;
        for (auto& s : in)
            l.inputBuses.add (s);
        for (auto& s : out)
            l.outputBuses.add (s);
        return l;
    };
    // A default AudioChannelSet has no channels, which is how a disabled bus looks.
    const auto none = juce::AudioChannelSet();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Accepted: no input buses, or a first input with no channels, whatever follows it. Rejected:
    // a first input with channels, whether mono or stereo, and with or without outputs.
    EXPECT_TRUE (p->isBusesLayoutSupported (layout ({}, {})));
    EXPECT_TRUE (p->isBusesLayoutSupported (layout ({}, { stereo })));
    EXPECT_TRUE (p->isBusesLayoutSupported (layout ({ none }, { stereo })));
    EXPECT_TRUE (p->isBusesLayoutSupported (layout ({ none, stereo }, {})));
    EXPECT_FALSE (p->isBusesLayoutSupported (layout ({ juce::AudioChannelSet::mono() }, {})));
    EXPECT_FALSE (p->isBusesLayoutSupported (layout ({ stereo }, { stereo })));
}

// An unbounded tail, in the form each format's wrapper reads as one.
TEST (Processor, ReportsAnUnboundedTailAsEachFormatReadsIt)
{
    TempFolder folder;
    writeModels (folder, 1);
    // VST3 gets infinity for an endless tail; the other wrapper types get the largest finite
    // double.
    for (const auto& [wrapper, tail] : { std::pair { juce::AudioProcessor::wrapperType_VST3, std::numeric_limits<double>::infinity() },
                                         std::pair { juce::AudioProcessor::wrapperType_LV2, 1.7976931348623157e308 },
                                         std::pair { juce::AudioProcessor::wrapperType_Standalone, 1.7976931348623157e308 },
                                         std::pair { juce::AudioProcessor::wrapperType_Undefined, 1.7976931348623157e308 } })
    {
        // The wrapper type is read when a processor is built, so it is set just before
        // makeProcessor and reset right after, which keeps later instances untagged.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = makeProcessor (folder.get());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // The wrapper is written into the failure message, so a failing case can be identified.
        EXPECT_EQ (p->getTailLengthSeconds(), tail) << (int) wrapper;
    }
}

TEST (Processor, AnswersTheHostsQuestions)
{
    TempFolder folder;
    writeModels (folder, 1);
    auto p = makeProcessor (folder.get());

    EXPECT_EQ (p->getName(), "Orvo Vuded");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    // There is one program and it cannot be renamed: its name stays empty after changeProgramName,
    // and selecting program 0 leaves the pattern untouched.
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), juce::String());

    const auto before = p->hooks().getPattern();
    p->setCurrentProgram (0);
    p->changeProgramName (0, "renamed");
    EXPECT_EQ (p->getProgramName (0), juce::String());
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->hooks().getPattern(), before);
}

TEST (Processor, ReturnsSilenceWhateverAudioComesIn)
{
    TempFolder folder;
    writeModels (folder, 1);
    auto p = makeProcessor (folder.get());
    // Rate and block size are set before prepareToPlay, in the order a host uses.
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);

    // Both precisions are filled with non-zero samples, so zeros afterwards can only come from the
    // processor clearing them.
    juce::AudioBuffer<float> floats (2, 256);
    juce::AudioBuffer<double> doubles (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            floats.setSample (c, i, 0.5f);
            doubles.setSample (c, i, -0.25);
        }

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    p->processBlock (floats, midi);
    EXPECT_TRUE (midi.isEmpty()); // incoming MIDI is not passed on
    // The same MIDI buffer, now empty, goes through the double-precision path.
    p->processBlock (doubles, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            EXPECT_EQ (floats.getSample (c, i), 0.0f);
            EXPECT_EQ (doubles.getSample (c, i), 0.0);
        }
}

TEST (Processor, FreshInstanceHoldsAGeneratedPatternAndDefaultSwitches)
{
    TempFolder folder;
    writeModels (folder, 1);
    auto p = makeProcessor (folder.get());

    // A new instance generates on construction: each of the 8 × 32 steps must carry velocity
    // classes, and the 256 steps together must hold more than 100 hits.
    const auto pattern = p->hooks().getPattern();
    int hits = 0;
    for (int v = 0; v < 8; ++v)
        for (int s = 0; s < 32; ++s)
        {
            EXPECT_TRUE (pattern.step (v, s).hasVelocityClasses());
            // Only the bits under hitMask count; countNumberOfBits adds one for each voice that
            // sounds on the step.
            hits += juce::countNumberOfBits ((juce::uint32) (pattern.step (v, s).hits & Tokens::hitMask));
        }
    EXPECT_GT (hits, 100);

    // Switches read as 0 or 1, so 0.5 separates them; only variations 0 and 1 start on.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (get (*p, "enabledVariation" + juce::String (i)) >= 0.5f, i < 2);
}

TEST (Processor, PrepareToPlayMovesToVariationSevenOnlyWhenCycling)
{
    TempFolder folder;
    auto p = makeProcessor (folder.get());

    // With lfo off, prepareToPlay leaves the chosen variation as it is.
    set (*p, "variation", 3);
    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (get (*p, "variation"), 3.0f);

    // Records each parameter change the processor reports, with its index and normalised value.
    struct HostSpy : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    } host;
    p->addListener (&host);

    set (*p, "lfo", 1);
    // Cleared so the lfo change itself is not counted and only what prepareToPlay reports remains.
    host.changes.clear();
    p->prepareToPlay (44100.0, 512);
    // With lfo on, prepareToPlay moves to variation 7 and reports exactly one change, the
    // variation at normalised 1.0, since 7 is the top of 0..7.
    EXPECT_EQ (get (*p, "variation"), 7.0f);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, parameter (*p, "variation").getParameterIndex());
    EXPECT_EQ (host.changes[0].second, 1.0f);
    p->removeListener (&host);
}
