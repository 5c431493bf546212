#include "TestSupport.h"

#include <future>
#include <thread>

using namespace testing_support;

namespace
{
    // Runs the message loop until the condition holds, for ten seconds at most.
    bool pumpMessagesUntil (const std::function<bool()>& condition)
    {
        for (auto deadline = juce::Time::getMillisecondCounter() + 10000; ! condition();)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    struct Seeded
    {
        Seeded()
        {
            writeModel (folder.file ("0.bin"), rockModel());
            writeModel (folder.file ("1.bin"), twoChoiceModel (1 << CB, 1 << CY, 1, 1));
            processor = makeProcessor (folder.get());
            set (*processor, "temperature", 1.8f);
        }

        // The pattern one regeneration of `voice` gives from seed 99.
        PatternSnapshot expectedAfterOne (int voice)
        {
            auto twin = makeProcessor (folder.get());
            stateInto (*twin); // same parameters, pattern and contexts
            twin->hooks().seedRandomGenerators (99);
            twin->generate (voice, false);
            return twin->hooks().getPattern();
        }

        void stateInto (KadenzoAudioProcessor& twin)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            twin.setStateInformation (state.getData(), (int) state.getSize());
        }

        TempFolder folder;
        std::unique_ptr<KadenzoAudioProcessor> processor;
    };
}

TEST (Listeners, AFlipRegeneratesOnceAndAnEqualValueNothing)
{
    Seeded s;
    const auto before = s.processor->hooks().getPattern();

    set (*s.processor, "generate", 0.0f); // unchanged value
    set (*s.processor, "temperature", 0.5f); // no listener
    set (*s.processor, "patternlength", 12.0f);
    set (*s.processor, "variation", 3.0f);
    EXPECT_EQ (s.processor->hooks().getPattern(), before);

    const auto expected = s.expectedAfterOne (-1);
    s.processor->hooks().seedRandomGenerators (99);
    flip (*s.processor, "generate");
    EXPECT_EQ (s.processor->hooks().getPattern(), expected);
}

TEST (Listeners, AVoiceFlipRegeneratesThatVoiceOnly)
{
    Seeded s;
    const auto before = s.processor->hooks().getPattern();
    const auto expected = s.expectedAfterOne (SD);
    s.processor->hooks().seedRandomGenerators (99);
    flip (*s.processor, "generateSD");
    const auto after = s.processor->hooks().getPattern();
    EXPECT_EQ (after, expected);

    bool snareChanged = false;
    for (int v = 0; v < 8; ++v)
        for (int st = 0; st < 32; ++st)
            for (int voice = 0; voice < 11; ++voice)
            {
                if (voice == SD)
                    snareChanged |= after.step (v, st).velocityClass (SD) != before.step (v, st).velocityClass (SD);
                else
                    EXPECT_EQ (after.step (v, st).hasHit (voice), before.step (v, st).hasHit (voice));
            }
    EXPECT_TRUE (snareChanged);
}

TEST (Listeners, ChangesFromOtherThreadsCoalesceOnTheMessageThread)
{
    Seeded s;
    const auto expected = s.expectedAfterOne (-1);
    s.processor->hooks().seedRandomGenerators (99);
    const auto before = s.processor->hooks().getPattern();

    std::thread host ([&] { flip (*s.processor, "generate"); flip (*s.processor, "generate"); });
    host.join();
    EXPECT_EQ (s.processor->hooks().getPattern(), before); // nothing yet: deferred

    deliverReactionsFromOtherThreads();
    EXPECT_EQ (s.processor->hooks().getPattern(), expected); // one regeneration, though the value is back
}

// A host saving on its own thread holds the generator for a moment; a press of
// GEN, or of a voice's generate, that comes then is made as soon as it lets go.
TEST (Listeners, APressWhileAHostThreadHoldsTheGeneratorIsMadeOnceItLetsGo)
{
    Seeded s;
    const auto expected = [&] {
        auto twin = makeProcessor (s.folder.get());
        s.stateInto (*twin);
        twin->hooks().seedRandomGenerators (99);
        twin->generate (-1, false);
        twin->generate (SD, false);
        return twin->hooks().getPattern();
    }();
    s.processor->hooks().seedRandomGenerators (99);
    const auto before = s.processor->hooks().getPattern();

    std::promise<void> held, letGo;
    std::thread host ([&] {
        const auto hold = s.processor->hooks().holdGeneration();
        held.set_value();
        letGo.get_future().wait();
    });
    held.get_future().wait();

    flip (*s.processor, "generate");
    flip (*s.processor, "generateSD");
    flip (*s.processor, "generate"); // the same request again: made once
    EXPECT_EQ (s.processor->hooks().getPattern(), before); // the generator is not free

    letGo.set_value();
    host.join();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return s.processor->hooks().getPattern() == expected; }))
        << "a press made while the generator was held was lost";
}

TEST (Listeners, ChoosingAModelLoadsItOnlyWhenTheIndexChanges)
{
    Seeded s;
    const auto before = s.processor->hooks().getPattern();
    set (*s.processor, "model", 0.0f);
    EXPECT_EQ (s.processor->hooks().getPattern(), before);

    set (*s.processor, "model", 1.0f);
    const auto after = s.processor->hooks().getPattern();
    for (int v = 0; v < 8; ++v)
        for (int st = 0; st < 32; ++st)
        {
            const auto hits = after.step (v, st).hits & Tokens::hitMask;
            EXPECT_TRUE (hits == (1 << CB) || hits == (1 << CY)) << hits;
        }
}

TEST (Listeners, AQuietRestoreAbsorbsOnlyItsOwnThreadsChanges)
{
    Seeded s;
    auto* model = &parameter (*s.processor, "model");
    auto* generate = &parameter (*s.processor, "generate");

    // A listener of each kind, quieted by a host thread that changes their values.
    std::vector<float> heard;
    quodl::ParameterListener onModel (*model, [&] (float v) { heard.push_back (v); });
    quodl::ParameterListener onGenerate (*generate, [&] (float v) { heard.push_back (v); });

    juce::WaitableEvent quieted, userDone;
    std::thread host ([&] {
        const quodl::ParameterListener::ScopedQuiet quiet ({ &onModel, &onGenerate });
        model->setValueNotifyingHost (1.0f);
        quieted.signal();
        userDone.wait (5000);
    });

    // Meanwhile the user presses Generate on the message thread: it reacts.
    quieted.wait (5000);
    flip (*s.processor, "generate");
    userDone.signal();
    host.join();
    deliverReactionsFromOtherThreads();

    EXPECT_EQ (heard, std::vector<float> { 1.0f }); // the press, not the model change
    EXPECT_EQ (onModel.getCurrentValue(), 1.0f); // seen, without a reaction
}
