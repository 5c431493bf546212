namespace quodl
{
    WebSliderRelay::WebSliderRelay (juce::StringRef relayName)
        : WebRelay (relayName, "__juce__slider", InteropScript::slidersKey) {}

    void WebSliderRelay::setValue (float newValue)
    {
        value = newValue;
        emitEvent (makeValueChangedEvent (newValue));
    }

    void WebSliderRelay::handleEvent (const juce::var& event)
    {
        const auto type = getEventType (event);

        if (type == valueChangedType)
        {
            const auto& newValue = event["value"];
            if (! (newValue.isDouble() || newValue.isInt() || newValue.isInt64()))
                return;
            value = static_cast<float> (static_cast<double> (newValue));
            listeners.call ([this] (Listener& l) { l.sliderValueChanged (this); });
        }
        else if (type == sliderDragStartedType)
        {
            pageIsDragging = true;
            listeners.call ([this] (Listener& l) { l.sliderDragStarted (this); });
        }
        else if (type == sliderDragEndedType)
        {
            endDrag();
        }
        else if (type == requestInitialUpdateType)
        {
            listeners.call ([this] (Listener& l) { l.initialUpdateRequested (this); });
        }
    }

    void WebSliderRelay::pageGone()
    {
        if (pageIsDragging)
            endDrag();
    }

    void WebSliderRelay::endDrag()
    {
        pageIsDragging = false;
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (this); });
    }
}
