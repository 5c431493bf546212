/*
 * Turns page slider events into listener calls and tracks whether the page has a drag open. A drag
 * the page started and never ended is closed once, through pageGone, when its page goes.
 */
namespace quodl
{
    WebSliderRelay::WebSliderRelay (juce::StringRef relayName)
        : WebNumberRelay (relayName, "__juce__slider", InteropScript::slidersKey) {}

    void WebSliderRelay::handleEvent (const juce::var& event)
    {
        const auto type = getEventType (event);

        if (type == valueChangedType)
        {
            // Listeners are told only when the event carried a number; they read the new value
            // back from the relay.
            if (takeValueFrom (event))
                listeners.call ([this] (Listener& l) { l.sliderValueChanged (this); });
        }
        else if (type == sliderDragStartedType)
        {
            pageIsDragging = true;
            listeners.call ([this] (Listener& l) { l.sliderDragStarted (this); });
        }
        else if (type == sliderDragEndedType)
        {
            // Runs whether or not a start was seen, so listeners get every drag-ended the page
            // sends.
            endDrag();
        }
        else if (type == requestInitialUpdateType)
        {
            listeners.call ([this] (Listener& l) { l.initialUpdateRequested (this); });
        }
    }

    void WebSliderRelay::pageGone()
    {
        // Guarded so that a page going with no drag open sends no extra drag-ended.
        if (pageIsDragging)
            endDrag();
    }

    void WebSliderRelay::endDrag()
    {
        pageIsDragging = false;
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (this); });
    }
}
