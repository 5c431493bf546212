// Choosing a model: one that cannot be used leaves the one that plays and
// says why; the user's own models follow the bundle's; a project finds its
// model again by its file.
#include "TestSupport.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
    // Voices whose hits the pattern holds, over every variation and step.
    int voicesPlayed (const PatternSnapshot& pattern)
    {
        // ORs each step's hit bits over all variations and steps, so a pattern that only ever hits
        // CB yields exactly 1 << CB.
        int voices = 0;
        for (int v = 0; v < Pattern::numVariations; ++v)
            for (int s = 0; s < Pattern::numSteps; ++s)
                voices |= pattern.step (v, s).hits & Tokens::hitMask;
        return voices;
    }

    // Returns the state a host would save; restore() below feeds it back the same way a host
    // reloads a project.
    juce::MemoryBlock savedState (KadenzoAudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }

    void restore (KadenzoAudioProcessor& p, const juce::MemoryBlock& state)
    {
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    // A model folder and a user's own model folder beside it.
    struct Folders
    {
        Folders()
        {
            // The bundle gets two identical rock models, 0.bin and 1.bin, so bundle indices are 0
            // and 1 and user models start at 2.
            bundle.createDirectory();
            user.createDirectory();
            writeModel (bundle.getChildFile ("0.bin"), rockModel());
            writeModel (bundle.getChildFile ("1.bin"), rockModel());
        }

        std::unique_ptr<KadenzoAudioProcessor> make() const
        {
            return std::make_unique<KadenzoAudioProcessor> (bundle, user, juce::PluginHostType::UnknownHost);
        }

        TempFolder folder;
        juce::File bundle = folder.file ("Resources"), user = folder.file ("user models");
    };
}

TEST (ModelChoice, AModelThatCannotBeUsedLeavesTheOneThatPlaysAndSaysWhy)
{
    // kind labels the trace, make turns file 1.bin into the broken case, and problem is the status
    // the case must report.
    struct Case
    {
        std::string kind;
        std::function<void (const juce::File&)> make;
        ModelStatus::Problem problem;
    };
    std::vector<Case> cases;
    for (const auto& damaged : damagedModels())
        cases.push_back ({ damaged.kind, [bytes = damaged.bytes] (const juce::File& f) { writeBytes (f, bytes); }, ModelStatus::Problem::damaged });
    // A named pipe and a link to a device node are both expected to be rejected as notAFile, even
    // though the second is a link.
    cases.push_back ({ "a named pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); },
                       ModelStatus::Problem::notAFile });
    cases.push_back ({ "a link to /dev/zero", [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); },
                       ModelStatus::Problem::notAFile });
    cases.push_back ({ "a file of 2 GB", [] (const juce::File& f) {
                          f.create();
                          // 2LL << 30 is 2147483648 bytes; truncate extends the file without
                          // writing its data.
                          ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 2LL << 30), 0); // sparse
                      },
                       ModelStatus::Problem::tooLarge });
    // A dangling link counts as missing rather than notAFile.
    cases.push_back ({ "a link that leads nowhere", [] (const juce::File& f) { ASSERT_EQ (::symlink ("/nowhere/at/all", f.getFullPathName().toRawUTF8()), 0); },
                       ModelStatus::Problem::missing });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        TempFolder folder;
        // Model 0 is valid and only ever hits CB, so anything it generates shows up as 1 << CB.
        writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CB, 1 << CB, 1, 1));
        c.make (folder.file ("1.bin"));
        auto p = makeProcessor (folder.get());
        const auto pattern = p->hooks().getPattern();

        // The failed choice keeps the pattern: the status records model 1 as chosen while 0 keeps
        // playing, and the message names both models.
        set (*p, "model", 1);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
        const auto status = p->getModelStatus();
        EXPECT_EQ (status.problem, c.problem);
        EXPECT_EQ (status.chosen, 1);
        EXPECT_EQ (status.chosenName, "Quiet Ember");
        EXPECT_EQ (status.playing, 0);
        EXPECT_TRUE (status.message.startsWith (juce::CharPointer_UTF8 ("\xe2\x80\x9cQuiet Ember\xe2\x80\x9d "))) << status.message;
        EXPECT_TRUE (status.message.endsWith (juce::CharPointer_UTF8 ("; still playing \xe2\x80\x9cIron Kite\xe2\x80\x9d."))) << status.message;

        // The model that plays still generates: never silently nothing.
        flip (*p, "generate");
        EXPECT_NE (p->hooks().getPattern(), pattern);
        EXPECT_EQ (voicesPlayed (p->hooks().getPattern()), 1 << CB);

        // Choosing a usable model again clears both the problem and the message.
        set (*p, "model", 0);
        EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::none);
        EXPECT_TRUE (p->getModelStatus().message.isEmpty());
    }
}

TEST (ModelChoice, AnInstanceWhoseFirstModelIsDamagedSaysSo)
{
    TempFolder folder;
    // A file of 64 zero bytes as model 0 leaves nothing loaded, which the status reports as
    // playing == -1.
    writeBytes (folder.file ("0.bin"), std::vector<std::uint8_t> (64, 0));
    auto p = makeProcessor (folder.get());
    EXPECT_FALSE (p->hooks().isModelLoaded());
    EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::damaged);
    EXPECT_EQ (p->getModelStatus().playing, -1);
    EXPECT_TRUE (p->getModelStatus().message.endsWith ("; no model is loaded.")) << p->getModelStatus().message;
}

TEST (ModelChoice, TheUsersOwnModelsFollowTheBundlesUnderTheirOwnNames)
{
    Folders f;
    writeModel (f.user.getChildFile ("Funk.bin"), twoChoiceModel (1 << CB, 1 << CB, 1, 1));
    writeModel (f.user.getChildFile ("3.bin"), twoChoiceModel (1 << CY, 1 << CY, 1, 1));
    writeModel (f.user.getChildFile (juce::String ("caf") + juce::String::charToString (0xe9) + ".bin"), rockModel());
    // A directory named like a model is not listed, so the catalogue holds the two bundle models
    // plus three user models.
    f.user.getChildFile ("folder.bin").createDirectory();
    // Named in Latin-1, as a file from another system may be: it cannot be shown, so it is left out.
    const auto latin1 = f.user.getFullPathName().toStdString() + "/caf\xe9.bin";
    ASSERT_EQ (::symlink (f.user.getChildFile ("Funk.bin").getFullPathName().toRawUTF8(), latin1.c_str()), 0);

    auto p = f.make();
    juce::StringArray names, styles;
    for (const auto& entry : p->getModelCatalogue())
    {
        names.add (entry.name);
        styles.add (entry.style + (entry.usersOwn ? " (own)" : ""));
    }
    const auto cafe = juce::String ("caf") + juce::String::charToString (0xe9);
    // Indices follow this list: 0 and 1 are the bundle's, 2 is "3" (CY only), 3 is Funk (CB only)
    // and 4 is the non-ASCII name.
    juce::StringArray expected ("Iron Kite", "Quiet Ember", "3", "Funk");
    expected.add (cafe);
    EXPECT_EQ (names, expected);
    // User models get an empty style, leaving just the " (own)" suffix.
    EXPECT_EQ (styles, juce::StringArray ({ "all styles", "rock", " (own)", " (own)", " (own)" }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (*p, "model")).choices, names);
    // The link with the non-UTF-8 name is reported by its raw bytes and kept out of the catalogue.
    EXPECT_EQ (ModelCatalogue::namesNotUtf8 (f.user), std::vector<std::string> { "caf\xe9.bin" });

    set (*p, "model", 3);
    EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::none);
    EXPECT_EQ (voicesPlayed (p->hooks().getPattern()), 1 << CB);
    set (*p, "model", 2);
    EXPECT_EQ (voicesPlayed (p->hooks().getPattern()), 1 << CY);

    // The bundle's indices never depend on the user's models.
    auto bundleOnly = makeProcessor (f.bundle);
    // Index 1 names the same bundle file with or without user models.
    EXPECT_EQ (bundleOnly->getModelFiles().size(), 2);
    EXPECT_EQ (p->getModelFiles()[1], bundleOnly->getModelFiles()[1]);
}

TEST (ModelChoice, AProjectFindsTheUsersModelByItsFileOrSaysItIsGone)
{
    Folders f;
    writeModel (f.user.getChildFile ("Funk.bin"), twoChoiceModel (1 << CB, 1 << CB, 1, 1));
    auto saving = f.make();
    // Funk is the only user model here, so it sits at index 2 when the state is saved.
    set (*saving, "model", 2);
    const auto pattern = saving->hooks().getPattern();
    const auto state = savedState (*saving);

    // A model added ahead of it moves it to index 3; the project still finds it.
    writeModel (f.user.getChildFile ("Alpha.bin"), twoChoiceModel (1 << CY, 1 << CY, 1, 1));
    {
        auto p = f.make();
        restore (*p, state);
        // Alpha now comes before Funk, so the project resolves Funk by its file to index 3, not by
        // the saved index 2.
        EXPECT_EQ (get (*p, "model"), 3.0f);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
        EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::none);
        EXPECT_EQ (p->getModelStatus().playing, 3);
        flip (*p, "generate");
        EXPECT_EQ (voicesPlayed (p->hooks().getPattern()), 1 << CB); // Funk generates
    }

    // Gone: the saved pattern plays, the model that was loaded stays and the
    // menu shows it, and the status names what is missing.
    f.user.getChildFile ("Funk.bin").deleteFile();
    {
        auto p = f.make();
        restore (*p, state);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
        // With the file gone, the parameter falls back to 0; chosen is -1 because the saved model
        // has no index, yet chosenName still comes from the saved state.
        EXPECT_EQ (get (*p, "model"), 0.0f);
        const auto status = p->getModelStatus();
        EXPECT_EQ (status.problem, ModelStatus::Problem::notInCatalogue);
        EXPECT_EQ (status.chosen, -1);
        EXPECT_EQ (status.chosenName, "Funk");
        EXPECT_EQ (status.playing, 0);
        EXPECT_TRUE (status.message.contains ("is no longer in your model folder")) << status.message;
    }

    // A project saved before projects named their model: by its index, as it was.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* patternElement = xml->getChildByName ("PATTERN");
    ASSERT_NE (patternElement, nullptr);
    // Without these attributes, restore has only the saved index to go by.
    patternElement->removeAttribute ("model");
    patternElement->removeAttribute ("modelFolder");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    auto p = f.make();
    restore (*p, older);
    // With Funk deleted, index 2 is now Alpha, so the older project gets Alpha, the model at the
    // index it names.
    EXPECT_EQ (get (*p, "model"), 2.0f);
    EXPECT_EQ (p->getModelStatus().playing, 2); // Alpha, at the index the project names
}

TEST (ModelChoice, EachModelPlaysWithTheFeelBesideIt)
{
    Folders f;
    // Each table holds one SD distribution whose first offset is earliest, so two different values
    // give tables that compare unequal.
    auto feelOf = [] (float earliest) {
        FeelTable table;
        FeelTable::Distribution d;
        d.count = 7;
        d.offset.fill (0.0f);
        d.offset.front() = earliest;
        table.set (SD, 4, 1, d);
        return table;
    };
    auto writeFeel = [] (const juce::File& file, const FeelTable& table) {
        const auto bytes = table.write();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    };
    const auto bundleFeel = feelOf (-0.1f), usersFeel = feelOf (-0.2f);
    // A feel file sits beside its model under the same base name: 0.feel goes with 0.bin and
    // Funk.feel with Funk.bin, while Worn.feel is text that is not a feel table.
    writeFeel (f.bundle.getChildFile ("0.feel"), bundleFeel);
    writeModel (f.user.getChildFile ("Funk.bin"), twoChoiceModel (1 << CB, 1 << CB, 1, 1));
    writeFeel (f.user.getChildFile ("Funk.feel"), usersFeel);
    writeModel (f.user.getChildFile ("Worn.bin"), rockModel());
    f.user.getChildFile ("Worn.feel").replaceWithText ("OVFL and then nothing a feel file holds");

    auto p = f.make();
    // A new instance plays model 0, so the bundle's feel is loaded from the start.
    EXPECT_TRUE (p->hooks().getFeelTable() == bundleFeel);

    struct Case
    {
        int model;
        const FeelTable& feel;
    };
    const FeelTable none;
    // The cases are: model 1 has no .feel file and model 2 is Funk with its feel. Model 3 is Worn,
    // whose damaged feel gives an empty table. Returning to 0 brings the bundle's feel back.
    for (const auto& c : { Case { 1, none }, Case { 2, usersFeel }, Case { 3, none }, Case { 0, bundleFeel } })
    {
        SCOPED_TRACE (c.model);
        set (*p, "model", c.model);
        // A damaged feel costs the feel alone: the model loads and plays.
        EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::none);
        EXPECT_EQ (p->getModelStatus().playing, c.model);
        EXPECT_TRUE (p->hooks().getFeelTable() == c.feel);
    }

    // A project brings its model back with the model's feel.
    set (*p, "model", 2);
    const auto state = savedState (*p);
    auto restored = f.make();
    restore (*restored, state);
    // The restored instance loads Funk's feel with Funk itself, without being told which feel to
    // use.
    EXPECT_TRUE (restored->hooks().getFeelTable() == usersFeel);
}
