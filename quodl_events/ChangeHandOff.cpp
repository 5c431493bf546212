namespace quodl
{
    // Shared by every client, so that hundreds of them cost the message
    // thread one timer, not one each.
    class ChangeHandOff::Timer : private juce::Timer
    {
    public:
        ~Timer() override { stopTimer(); }

        void add (ChangeHandOff& client)
        {
            const juce::ScopedLock sl (lock);
            clients.push_back (&client);
            if (clients.size() == 1)
                startTimer (intervalMs);
        }

        void remove (ChangeHandOff& client)
        {
            const juce::ScopedLock sl (lock);
            const auto it = std::find (clients.begin(), clients.end(), &client);
            if (it == clients.end())
                return;

            if (static_cast<int> (it - clients.begin()) <= visiting)
                --visiting;
            clients.erase (it);

            if (clients.empty())
                stopTimer();
        }

        // Held while delivering: a client destroyed on another thread waits
        // until the deliveries are over. A delivery may add or remove clients
        // on this thread (a page closing its window); the index stays right.
        void deliverAll()
        {
            const juce::ScopedLock sl (lock);
            if (visiting >= 0)
                return; // asked again from within a delivery: the running round goes on

            for (visiting = 0; visiting < static_cast<int> (clients.size()); ++visiting)
                clients[static_cast<std::size_t> (visiting)]->deliverIfMarked();
            visiting = -1;
        }

    private:
        void timerCallback() override { deliverAll(); }

        juce::CriticalSection lock;
        std::vector<ChangeHandOff*> clients;
        int visiting = -1; // the client being delivered to, or -1
    };

    ChangeHandOff::ChangeHandOff (std::function<void()> deliverOnMessageThread)
        : deliver (std::move (deliverOnMessageThread))
    {
        timer->add (*this);
    }

    ChangeHandOff::~ChangeHandOff()
    {
        timer->remove (*this);
    }

    void ChangeHandOff::deliverMarked()
    {
        juce::SharedResourcePointer<Timer> shared;
        shared->deliverAll();
    }

    bool ChangeHandOff::isMessageThread() noexcept
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }

    void ChangeHandOff::deliverIfMarked()
    {
        // Cleared before delivering: a change made meanwhile is delivered again.
        if (marked.exchange (false, std::memory_order_acquire) && deliver != nullptr)
            deliver();
    }
}
