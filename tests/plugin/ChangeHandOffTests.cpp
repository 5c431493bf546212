// The hand-off of changes made on other threads to the message thread, which
// the parameter listeners, the web layer's attachments and the processor's
// variation delivery all stand on.
#include <quodl_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
    // A client that counts its deliveries and the threads they ran on.
    struct Counted
    {
        int deliveries = 0;
        bool onlyOnTheMessageThread = true;
        std::function<void()> alsoOnDelivery;
        quodl::ChangeHandOff handOff { [this] {
            ++deliveries;
            onlyOnTheMessageThread = onlyOnTheMessageThread && quodl::ChangeHandOff::isMessageThread();
            if (alsoOnDelivery)
                alsoOnDelivery();
        } };
    };

    bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000;
        while (! condition() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    }
}

TEST (ChangeHandOff, MarksFromAnyThreadAreDeliveredOnceOnTheMessageThread)
{
    EXPECT_TRUE (quodl::ChangeHandOff::isMessageThread());
    bool elsewhereIsMessageThread = true;
    Counted a, b, untouched;

    std::thread ([&] {
        elsewhereIsMessageThread = quodl::ChangeHandOff::isMessageThread();
        for (int i = 0; i < 100; ++i)
            a.handOff.markChanged();
        b.handOff.markChanged();
    }).join();
    EXPECT_FALSE (elsewhereIsMessageThread);
    EXPECT_EQ (a.deliveries + b.deliveries, 0) << "nothing is delivered on the marking thread";

    // The shared timer delivers on its own; a hundred marks are one delivery.
    EXPECT_TRUE (pumpUntil ([&] { return a.deliveries > 0 && b.deliveries > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * quodl::ChangeHandOff::intervalMs);
    EXPECT_EQ (a.deliveries, 1);
    EXPECT_EQ (b.deliveries, 1);
    EXPECT_EQ (untouched.deliveries, 0);
    EXPECT_TRUE (a.onlyOnTheMessageThread && b.onlyOnTheMessageThread);

    // Delivered now on request; a cleared mark is not delivered.
    a.handOff.markChanged();
    b.handOff.markChanged();
    b.handOff.clearMark();
    quodl::ChangeHandOff::deliverMarked();
    EXPECT_EQ (a.deliveries, 2);
    EXPECT_EQ (b.deliveries, 1);

    // A mark made during its own delivery is delivered again, not lost.
    a.alsoOnDelivery = [&] {
        if (a.deliveries == 3)
            a.handOff.markChanged();
    };
    a.handOff.markChanged();
    quodl::ChangeHandOff::deliverMarked();
    quodl::ChangeHandOff::deliverMarked();
    EXPECT_EQ (a.deliveries, 4);
}

TEST (ChangeHandOff, ADeliveryMayMakeAndDestroyClients)
{
    // A page closing its window destroys attachments from within a delivery;
    // one opening makes new ones.
    int doomedDeliveries = 0;
    auto first = std::make_unique<Counted>();
    auto doomed = std::make_unique<quodl::ChangeHandOff> ([&] { ++doomedDeliveries; });
    auto last = std::make_unique<Counted>();
    std::unique_ptr<Counted> made;
    first->alsoOnDelivery = [&] {
        doomed.reset();
        made = std::make_unique<Counted>();
        made->handOff.markChanged();
    };

    first->handOff.markChanged();
    doomed->markChanged();
    last->handOff.markChanged();
    quodl::ChangeHandOff::deliverMarked();

    EXPECT_EQ (first->deliveries, 1);
    EXPECT_EQ (doomedDeliveries, 0) << "destroyed before its turn, with its mark";
    EXPECT_EQ (last->deliveries, 1) << "the client after a destroyed one is still reached";
    ASSERT_NE (made, nullptr);
    EXPECT_LE (made->deliveries, 1);
    quodl::ChangeHandOff::deliverMarked();
    EXPECT_EQ (made->deliveries, 1);
}
