#pragma once

#include <atomic>
#include <functional>

namespace quodl
{
    // Binds one callback to one parameter. The callback runs on the message
    // thread, only when the value really changes: at once when the change comes
    // from the message thread, otherwise as one coalesced asynchronous update.
    // A change on another thread, the audio thread included (host automation),
    // only stores the value and marks the listener's ChangeHandOff, whose
    // shared timer delivers the reaction, so that thread takes no lock,
    // allocates nothing and makes no system call here.
    class ParameterListener : private juce::AudioProcessorParameter::Listener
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
        // Any thread, the audio thread included.
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
        // Message thread.
        void deliver();

        juce::RangedAudioParameter& parameter;
        std::function<void (float)> callback;
        std::atomic<float> currentValue;
        std::atomic<juce::Thread::ThreadID> quietThread { nullptr };
        // Last: destroyed first, so that no delivery runs while the rest goes.
        ChangeHandOff changedElsewhere { [this] { deliver(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterListener)
    };
}
