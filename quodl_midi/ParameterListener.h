#pragma once

#include <atomic>
#include <functional>

namespace quodl
{
    // Binds one callback to one parameter. The callback runs on the message
    // thread, only when the value really changes: at once when the change comes
    // from the message thread, otherwise as one coalesced asynchronous update.
    class ParameterListener : private juce::AudioProcessorParameter::Listener,
                              private juce::AsyncUpdater
    {
    public:
        // The thread that creates the listener; it starts from the parameter's value.
        ParameterListener (juce::RangedAudioParameter& parameterToFollow, std::function<void (float)> callbackToRun);
        // Message thread (or the thread that created it, once nothing else runs).
        ~ParameterListener() override;

        // Any thread: the last value seen.
        float getCurrentValue() const noexcept { return currentValue.load(); }

        // While one lives, the changes that the thread which made it makes to
        // these listeners' parameters are recorded as seen but set off no
        // reaction: for a caller that puts their outcome in place itself, as a
        // state restore does. Changes from other threads react as usual.
        class ScopedQuiet
        {
        public:
            explicit ScopedQuiet (juce::Array<ParameterListener*> listenersToQuiet);
            ~ScopedQuiet();

        private:
            const juce::Array<ParameterListener*> listeners;

            JUCE_DECLARE_NON_COPYABLE (ScopedQuiet)
        };

    private:
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
        void handleAsyncUpdate() override;

        juce::RangedAudioParameter& parameter;
        std::function<void (float)> callback;
        std::atomic<float> currentValue;
        std::atomic<juce::Thread::ThreadID> quietThread { nullptr };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterListener)
    };
}
