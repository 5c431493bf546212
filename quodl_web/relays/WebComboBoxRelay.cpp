namespace quodl
{
    WebComboBoxRelay::WebComboBoxRelay (juce::StringRef relayName)
        : WebRelay (relayName, "__juce__comboBox", InteropScript::comboBoxesKey) {}

    void WebComboBoxRelay::setValue (float newValue)
    {
        value = newValue;
        emitEvent (makeValueChangedEvent (newValue));
    }

    void WebComboBoxRelay::handleEvent (const juce::var& event)
    {
        const auto type = getEventType (event);

        if (type == valueChangedType)
        {
            const auto& newValue = event["value"];
            if (! (newValue.isDouble() || newValue.isInt() || newValue.isInt64()))
                return;
            value = static_cast<float> (static_cast<double> (newValue));
            listeners.call ([this] (Listener& l) { l.valueChanged (value); });
        }
        else if (type == requestInitialUpdateType)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}
