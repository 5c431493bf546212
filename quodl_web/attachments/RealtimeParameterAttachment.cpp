/*
 * Connects a parameter and a callback both ways. The page-side setters change the parameter inside
 * host gestures, with an optional undo transaction. parameterValueChanged hands a change to the
 * callback at once on the message thread; from other threads it only marks changedElsewhere, whose
 * later delivery re-reads the parameter through sendInitialUpdate.
 */
namespace quodl
{
    RealtimeParameterAttachment::RealtimeParameterAttachment (juce::RangedAudioParameter& parameterToFollow,
                                                              std::function<void (float)> parameterChangedCallback,
                                                              juce::UndoManager* undoManager)
        : parameter (parameterToFollow), callback (std::move (parameterChangedCallback)), undo (undoManager)
    {
        parameter.addListener (this);
    }

    RealtimeParameterAttachment::~RealtimeParameterAttachment()
    {
        // After this no thread is inside parameterValueChanged: the parameter
        // calls its listeners under the lock that removal takes.
        parameter.removeListener (this);
    }

    void RealtimeParameterAttachment::sendInitialUpdate()
    {
        if (callback != nullptr)
            callback (parameter.convertFrom0to1 (parameter.getValue()));
    }

    void RealtimeParameterAttachment::setValueAsCompleteGesture (float newPlainValue)
    {
        // Compares in normalised form, so a value that maps to the current one starts no gesture
        // and the host never sees an empty begin/end pair.
        if (parameter.getValue() == parameter.convertTo0to1 (newPlainValue))
            return;

        beginGesture();
        setIfChanged (newPlainValue);
        endGesture();
    }

    void RealtimeParameterAttachment::beginGesture()
    {
        if (undo != nullptr)
            undo->beginNewTransaction();
        parameter.beginChangeGesture();
    }

    void RealtimeParameterAttachment::setValueAsPartOfGesture (float newPlainValue)
    {
        setIfChanged (newPlainValue);
    }

    void RealtimeParameterAttachment::endGesture()
    {
        parameter.endChangeGesture();
    }

    void RealtimeParameterAttachment::parameterValueChanged (int, float newValue)
    {
        if (ChangeHandOff::isMessageThread())
        {
            if (callback != nullptr)
                callback (parameter.convertFrom0to1 (newValue));
            return;
        }

        // No value travels with the mark: the delivery reads the parameter then, so several marks
        // before one tick give one callback with the latest value.
        changedElsewhere.markChanged();
    }

    void RealtimeParameterAttachment::parameterGestureChanged (int, bool) {}

    void RealtimeParameterAttachment::setIfChanged (float newPlainValue)
    {
        const auto normalised = parameter.convertTo0to1 (newPlainValue);
        // Equal normalised values are skipped, so the host is not told of a change that is none.
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    }
}
