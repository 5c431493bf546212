/*
 * Passes page combo box events to listeners: a numeric valueChanged updates the stored value and
 * is passed on, a request for an initial update is forwarded, and any other type is ignored.
 */
namespace quodl
{
    WebComboBoxRelay::WebComboBoxRelay (juce::StringRef relayName)
        : WebNumberRelay (relayName, "__juce__comboBox", InteropScript::comboBoxesKey) {}

    void WebComboBoxRelay::handleEvent (const juce::var& event)
    {
        const auto type = getEventType (event);

        if (type == valueChangedType)
        {
            // A valueChanged without a number is dropped, so listeners never see a stale value as
            // new.
            if (takeValueFrom (event))
                listeners.call ([this] (Listener& l) { l.valueChanged (getValue()); });
        }
        else if (type == requestInitialUpdateType)
        {
            listeners.call ([] (Listener& l) { l.initialUpdateRequested(); });
        }
    }
}
