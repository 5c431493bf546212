namespace quodl
{
    ParameterListener::ParameterListener (juce::RangedAudioParameter& parameterToFollow, std::function<void (float)> callbackToRun)
        : parameter (parameterToFollow),
          callback (std::move (callbackToRun)),
          currentValue (parameterToFollow.convertFrom0to1 (parameterToFollow.getValue()))
    {
        parameter.addListener (this);
        startTimer (deliveryIntervalMs);
    }

    ParameterListener::~ParameterListener()
    {
        parameter.removeListener (this);
        stopTimer();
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

    void ParameterListener::timerCallback()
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
