/*
 * Mirrors a page toggle's boolean: native changes are stored and sent to the page, and page
 * valueChanged events update the state and notify listeners.
 */
namespace quodl
{
    WebToggleButtonRelay::WebToggleButtonRelay (juce::StringRef relayName)
        : WebRelay (relayName, "__juce__toggle", InteropScript::togglesKey) {}

    void WebToggleButtonRelay::setToggleState (bool newState)
    {
        state = newState;
        emitEvent (makeValueChangedEvent (newState));
    }

    void WebToggleButtonRelay::handleEvent (const juce::var& event)
    {
        const auto type = getEventType (event);

        if (type == valueChangedType)
        {
            const auto& newState = event["value"];
            // A number or string from the page, even 1 or "true", is dropped without touching the
            // state.
            if (! newState.isBool())
                return;
            state = static_cast<bool> (newState);
            listeners.call ([this] (Listener& l) { l.toggleStateChanged (state); });
        }
        else if (type == requestInitialUpdateType)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}
