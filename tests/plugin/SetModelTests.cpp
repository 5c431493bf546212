// The processor's model choice: the catalogue read when the instance was
// made, files that cannot be used, and the pattern length it generates with.
#include "TestSupport.h"

#include <unistd.h>

using namespace testing_support;

TEST (SetModel, BadIndicesAndUnreadableFilesLeaveTheLoadedModelAndPattern)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), rockModel());
    // A catalogue entry whose file is gone by the time it is read: a dangling link.
    ASSERT_EQ (symlink (folder.file ("gone.bin").getFullPathName().toRawUTF8(), folder.file ("1.bin").getFullPathName().toRawUTF8()), 0);
    auto p = makeProcessor (folder.get());
    ASSERT_TRUE (p->hooks().isModelLoaded());
    const auto pattern = p->hooks().getPattern();

    for (int index : { -1, 1, 100 })
    {
        p->setModel (index);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
    }

    if (KadenzoAudioProcessor::getTrieFiles (folder.get()).size() > 1)
    {
        p->setModel (1);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
    }
    folder.file ("1.bin").deleteFile();

    // The same model again: read anew and regenerated.
    p->setModel (0);
    EXPECT_NE (p->hooks().getPattern(), pattern);

    // An empty file would generate nothing but empty steps: it is refused,
    // and the model that was playing stays.
    folder.file ("1.bin").create();
    p = makeProcessor (folder.get()); // its catalogue lists the new file
    const auto before = p->hooks().getPattern();
    p->setModel (1);
    EXPECT_EQ (p->hooks().getPattern(), before);
    EXPECT_EQ (p->getModelStatus().problem, ModelStatus::Problem::damaged);
    EXPECT_EQ (p->getModelStatus().playing, 0);
}

TEST (SetModel, NoModelFilesMeansNoGeneration)
{
    TempFolder folder;
    auto p = makeProcessor (folder.get());
    EXPECT_FALSE (p->hooks().isModelLoaded());
    flip (*p, "generate");
    EXPECT_EQ (p->hooks().getPattern(), PatternSnapshot {});

    auto missing = makeProcessor (folder.file ("nowhere"));
    EXPECT_FALSE (missing->hooks().isModelLoaded());
}

TEST (SetModel, PatternLengthOnlyLimitsTheRanks)
{
    TempFolder folder;
    writeModel (folder.file ("0.bin"), rockModel());
    auto p = makeProcessor (folder.get());
    set (*p, "patternlength", 8);
    flip (*p, "generate");
    const auto pattern = p->hooks().getPattern();
    EXPECT_TRUE (pattern.step (0, 31).hasVelocityClasses());
    for (int pos = 8; pos < 16; ++pos)
        EXPECT_EQ (pattern.rank (0, CH, pos), -1);
}

TEST (SetModel, LoadsTheFilesListedWhenTheInstanceWasMade)
{
    // Two models that tell themselves apart: one plays only CB, the other only CY.
    TempFolder folder;
    writeModel (folder.file ("1.bin"), twoChoiceModel (1 << CB, 1 << CB, 1, 1));
    writeModel (folder.file ("2.bin"), twoChoiceModel (1 << CY, 1 << CY, 1, 1));
    auto p = makeProcessor (folder.get());
    auto playsOnly = [&] (int voice) {
        const auto pattern = p->hooks().getPattern();
        for (int v = 0; v < 8; ++v)
            for (int s = 1; s < 32; ++s)
                if ((pattern.step (v, s).hits & Tokens::hitMask) != 1 << voice)
                    return false;
        return true;
    };
    ASSERT_TRUE (playsOnly (CB));

    // A file added ahead of them: the choice "Wolf Den" (index 1) still loads 2.bin.
    writeModel (folder.file ("0.bin"), twoChoiceModel (1 << CP, 1 << CP, 1, 1));
    set (*p, "model", 1);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (*p, "model")).getCurrentChoiceName(), "Wolf Den");
    EXPECT_TRUE (playsOnly (CY));
    set (*p, "model", 0);
    EXPECT_TRUE (playsOnly (CB));

    // A file that has gone is not loaded, and nothing else is in its place.
    folder.file ("1.bin").deleteFile();
    set (*p, "model", 1);
    EXPECT_TRUE (playsOnly (CY));
    set (*p, "model", 0);
    EXPECT_TRUE (playsOnly (CY));
    EXPECT_EQ (p->getModelFiles().size(), 2);
}
