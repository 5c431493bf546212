/*
 * Connects a parameter to a page toggle. Parameter changes show as on at a plain value of 0.5 or
 * above, and a click on the page sets the plain value 1 or 0 as one complete gesture.
 */
namespace quodl
{
    WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameterToAttach,
                                                                            WebToggleButtonRelay& relayToAttach,
                                                                            juce::UndoManager* undoManager)
        : parameter (parameterToAttach),
          relay (relayToAttach),
          attachment (
              parameterToAttach, [this] (float plain) { relay.setToggleState (plain >= 0.5f); }, undoManager)
    {
        relay.addListener (this);
        sendInitialUpdate();
    }

    WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
    {
        relay.removeListener (this);
    }

    void WebToggleButtonParameterAttachment::sendInitialUpdate()
    {
        auto properties = std::make_unique<juce::DynamicObject>();
        // Only the name and index go to the page here; the on/off state follows through the
        // attachment's callback.
        properties->setProperty (WebRelay::eventTypeKey, WebRelay::propertiesChangedType);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        relay.emitEvent (properties.release());

        attachment.sendInitialUpdate();
    }

    void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
    {
        // Example: if the parameter already holds 1, an "on" from the page changes nothing, since
        // setValueAsCompleteGesture skips equal values.
        attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f);
    }

    void WebToggleButtonParameterAttachment::initialUpdateRequested()
    {
        sendInitialUpdate();
    }
}
