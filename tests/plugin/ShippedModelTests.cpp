// Every model the plug-in ships loads, generates and plays notes in range.
#include "TestSupport.h"
#include "ModelCheck.h"

#include <numeric>

using namespace testing_support;

TEST (ShippedModels, EveryModelLoadsGeneratesAndPlays)
{
    const juce::File folder (ORVO_MODELS_DIR);
    const auto catalogue = KadenzoAudioProcessor::getTrieFiles (folder);
    ASSERT_GE (catalogue.size(), 12);
    ASSERT_LE (catalogue.size(), 20);

    juce::int64 total = 0;
    for (int i = 0; i < catalogue.size(); ++i)
    {
        SCOPED_TRACE (catalogue[i].getFileName());
        EXPECT_EQ (catalogue[i].getFileName(), juce::String (i) + ".bin");
        EXPECT_LE (catalogue[i].getSize(), 4 * 1024 * 1024);
        total += catalogue[i].getSize();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (catalogue[i].loadFileAsData (bytes));
        const auto structure = ModelCheck::check (ModelFile (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (structure.ok) << structure.problem;

        // Each plays with a feel learned from real takes: some hits early,
        // none further than the table allows.
        juce::String error;
        const auto feel = FeelTable::loadBeside (catalogue[i], error);
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_FALSE (feel.isEmpty());
        EXPECT_GT (feel.largestEarlyOffset(), 0.0);
        EXPECT_LE (feel.largestEarlyOffset(), FeelTable::maxOffset);
    }
    EXPECT_LE (total, 32 * 1024 * 1024);

    auto p = makeProcessor (folder);
    for (int i = 0; i < catalogue.size(); ++i)
    {
        set (*p, "model", (float) i);
        for (int variation = 0; variation < 8; ++variation)
        {
            int notes = 0;
            for (int step = 0; step < 16; ++step)
                for (int voice = 0; voice < 11; ++voice)
                {
                    const auto m = p->hooks().getMidiStep (voice, step, variation);
                    if (m.valid == 0)
                        continue;
                    ++notes;
                    EXPECT_GE (m.note, 0);
                    EXPECT_LE (m.note, 127);
                    EXPECT_GE (m.velocity, 0);
                    EXPECT_LE (m.velocity, 127);
                }
            EXPECT_GT (notes, 0) << "model " << i << " variation " << variation;
        }
    }
}

// A whole silent variation is a fault in any model, fills included: every
// variation's first bar, as it plays at the default length, has a note in
// 1,000 generations of each model in each mode. One test per model, so that
// CTest runs them side by side.
class EveryShippedModel : public testing::TestWithParam<int>
{
public:
    static std::vector<int> indices()
    {
        std::vector<int> result ((size_t) KadenzoAudioProcessor::getTrieFiles (juce::File (ORVO_MODELS_DIR)).size());
        std::iota (result.begin(), result.end(), 0);
        return result;
    }
};

TEST_P (EveryShippedModel, NeverFallsSilent)
{
    constexpr int generations = 1000;
    auto p = makeProcessor (juce::File (ORVO_MODELS_DIR));
    p->setModel (GetParam());

    for (const auto beam : { false, true })
    {
        set (*p, "variationtype", beam ? 1.0f : 0.0f);
        int silent = 0;
        for (int run = 0; run < generations; ++run)
        {
            p->generate (-1, false);
            for (int variation = 0; variation < 8; ++variation)
            {
                auto sounds = false;
                for (int step = 0; step < 16 && ! sounds; ++step)
                    for (int voice = 0; voice < 11 && ! sounds; ++voice)
                        sounds = p->hooks().getMidiStep (voice, step, variation).valid > 0;
                silent += sounds ? 0 : 1;
            }
        }
        EXPECT_EQ (silent, 0) << (beam ? "beam" : "parallel");
    }
}

INSTANTIATE_TEST_SUITE_P (ShippedModels, EveryShippedModel, testing::ValuesIn (EveryShippedModel::indices()));
