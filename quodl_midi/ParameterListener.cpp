namespace quodl
{
    ParameterListener::ParameterListener (juce::RangedAudioParameter& parameterToFollow, std::function<void (float)> callbackToRun)
        : parameter (parameterToFollow),
          callback (std::move (callbackToRun)),
          currentValue (parameterToFollow.convertFrom0to1 (parameterToFollow.getValue()))
    {
        parameter.addListener (this);
    }

    ParameterListener::~ParameterListener()
    {
        parameter.removeListener (this);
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

        if (ChangeHandOff::isMessageThread())
        {
            changedElsewhere.clearMark();
            deliver();
        }
        else
        {
            changedElsewhere.markChanged(); // after the value: the delivery then sees it
        }
    }

    void ParameterListener::parameterGestureChanged (int, bool) {}

    // However many changes came in since the last look: one reaction, to the latest value.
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
