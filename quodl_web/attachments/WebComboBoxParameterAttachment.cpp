/*
 * Connects a parameter to a page combo box. Values from the relay arrive normalised, are clamped
 * to 0..1 and turned into a plain value set as one complete gesture. Parameter changes go back to
 * the relay normalised again.
 */
namespace quodl
{
    WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameterToAttach,
                                                                    WebComboBoxRelay& relayToAttach,
                                                                    juce::UndoManager* undoManager)
        : parameter (parameterToAttach),
          relay (relayToAttach),
          attachment (
              parameterToAttach, [this] (float plain) { relay.setValue (parameter.convertTo0to1 (plain)); }, undoManager)
    {
        relay.addListener (this);
        sendInitialUpdate();
    }

    WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
    {
        relay.removeListener (this);
    }

    void WebComboBoxParameterAttachment::sendInitialUpdate()
    {
        // The choices are the parameter's value strings, sent with its name and index in one
        // properties event, before the current value follows.
        juce::Array<juce::var> choices;
        for (const auto& choice : parameter.getAllValueStrings())
            choices.add (choice);

        auto properties = std::make_unique<juce::DynamicObject>();
        properties->setProperty (WebRelay::eventTypeKey, WebRelay::propertiesChangedType);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        properties->setProperty ("choices", choices);
        relay.emitEvent (properties.release());

        attachment.sendInitialUpdate();
    }

    void WebComboBoxParameterAttachment::valueChanged (float newValue)
    {
        // Example: a page value of 1.2 is clamped to 1 and so selects the end of the range; a
        // negative one selects the start.
        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newValue)));
    }

    void WebComboBoxParameterAttachment::initialUpdateRequested()
    {
        sendInitialUpdate();
    }
}
