namespace quodl
{
    // Shared by every listener, so that hundreds of them cost the message
    // thread one timer, not one each.
    class ParameterListener::Delivery : private juce::Timer
    {
    public:
        static constexpr int intervalMs = 10;

        Delivery() { startTimer (intervalMs); }
        ~Delivery() override { stopTimer(); }

        void add (ParameterListener& listener)
        {
            const juce::ScopedLock sl (lock);
            listeners.add (&listener);
        }

        void remove (ParameterListener& listener)
        {
            const juce::ScopedLock sl (lock);
            listeners.removeFirstMatchingValue (&listener);
        }

        void deliverNow() { timerCallback(); }

    private:
        // Held while reacting: a listener destroyed on another thread waits
        // until the reactions are over. A reaction that adds or removes
        // listeners here can at most defer another's to the next tick.
        void timerCallback() override
        {
            const juce::ScopedLock sl (lock);
            for (int i = 0; i < listeners.size(); ++i)
                listeners.getUnchecked (i)->deliverIfChangedElsewhere();
        }

        juce::CriticalSection lock;
        juce::Array<ParameterListener*> listeners;
    };

    ParameterListener::ParameterListener (juce::RangedAudioParameter& parameterToFollow, std::function<void (float)> callbackToRun)
        : parameter (parameterToFollow),
          callback (std::move (callbackToRun)),
          currentValue (parameterToFollow.convertFrom0to1 (parameterToFollow.getValue()))
    {
        delivery->add (*this);
        parameter.addListener (this);
    }

    ParameterListener::~ParameterListener()
    {
        parameter.removeListener (this);
        delivery->remove (*this);
        callback = nullptr;
    }

    // The framework's own check locks a mutex; the message thread's ID, once
    // set, is read as it stands.
    bool ParameterListener::isMessageThread() noexcept
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }

    void ParameterListener::parameterValueChanged (int, float newValue)
    {
        const auto plain = parameter.convertFrom0to1 (newValue);

        if (plain == currentValue.load())
            return;

        currentValue.store (plain);

        // Thread identity, not a flag: only the quieting thread's own changes
        // are absorbed, so nobody else's change can be swallowed.
        if (quietThread.load() == juce::Thread::getCurrentThreadId())
            return;

        if (isMessageThread())
        {
            changedElsewhere.store (false);
            deliver();
        }
        else
        {
            changedElsewhere.store (true); // after the value: the timer then sees it
        }
    }

    void ParameterListener::parameterGestureChanged (int, bool) {}

    void ParameterListener::deliverChangesMadeElsewhere()
    {
        juce::SharedResourcePointer<Delivery> pending;
        pending->deliverNow();
    }

    void ParameterListener::deliverIfChangedElsewhere()
    {
        // However many changes came in since the last look: one reaction, to the latest value.
        if (changedElsewhere.exchange (false))
            deliver();
    }

    void ParameterListener::deliver()
    {
        if (callback)
            callback (currentValue.load());
    }

    ParameterListener::ScopedQuiet::ScopedQuiet (juce::Array<ParameterListener*> listenersToQuiet)
        : listeners (std::move (listenersToQuiet))
    {
        for (auto* l : listeners)
            l->quietThread.store (juce::Thread::getCurrentThreadId());
    }

    ParameterListener::ScopedQuiet::~ScopedQuiet()
    {
        for (auto* l : listeners)
            l->quietThread.store (nullptr);
    }
}
