#pragma once

#include <functional>

namespace quodl
{
    // juce::ParameterAttachment without its asynchronous message: a change made
    // on the message thread is handed on at once; a change from any other
    // thread, host automation on the audio thread among them, only marks the
    // attachment's ChangeHandOff, whose shared message-thread timer hands it
    // on. So the audio thread never allocates, locks or makes a system call on
    // this path.
    class RealtimeParameterAttachment : private juce::AudioProcessorParameter::Listener
    {
    public:
        // Message thread. The callback gets the parameter's plain value, on the message thread.
        RealtimeParameterAttachment (juce::RangedAudioParameter& parameter,
                                     std::function<void (float)> parameterChangedCallback,
                                     juce::UndoManager* undoManager = nullptr);

        // Message thread.
        ~RealtimeParameterAttachment() override;

        // Message thread: calls the callback with the current value.
        void sendInitialUpdate();

        // Message thread, for changes the page makes.
        void setValueAsCompleteGesture (float newPlainValue);
        void beginGesture();
        void setValueAsPartOfGesture (float newPlainValue);
        void endGesture();

    private:
        // Any thread, the audio thread included.
        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

        void setIfChanged (float newPlainValue);

        juce::RangedAudioParameter& parameter;
        std::function<void (float)> callback;
        juce::UndoManager* undo;
        // Reads the parameter's value when it delivers, so the latest change
        // wins. Last: destroyed first, so that no delivery runs while the rest goes.
        ChangeHandOff changedElsewhere { [this] { sendInitialUpdate(); } };

        JUCE_DECLARE_NON_COPYABLE (RealtimeParameterAttachment)
    };
}
