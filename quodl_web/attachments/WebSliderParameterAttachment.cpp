/*
 * Connects a parameter to a page slider through the relay, which holds the slider's plain value.
 * Parameter changes set that value, and page events set the parameter within a gesture opened by a
 * drag start. The dragging flag makes begins and ends pair up in whatever order the page sends
 * them.
 */
namespace quodl
{
    WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& parameterToAttach,
                                                                WebSliderRelay& relay,
                                                                juce::UndoManager* undoManager)
        : parameter (parameterToAttach),
          sliderState (relay),
          attachment (
              parameterToAttach, [this] (float plain) { sliderState.setValue (plain); }, undoManager)
    {
        sliderState.addListener (this);
        sendInitialUpdate();
    }

    WebSliderParameterAttachment::~WebSliderParameterAttachment()
    {
        sliderState.removeListener (this);
        // A drag still open when the attachment goes is ended, so the host is not left inside a
        // gesture.
        endDrag();
    }

    void WebSliderParameterAttachment::sendInitialUpdate()
    {
        const auto& range = parameter.getNormalisableRange();

        auto properties = std::make_unique<juce::DynamicObject>();
        properties->setProperty (WebRelay::eventTypeKey, WebRelay::propertiesChangedType);
        properties->setProperty ("start", range.start);
        properties->setProperty ("end", range.end);
        properties->setProperty ("skew", range.skew);
        properties->setProperty ("name", parameter.getName (100));
        properties->setProperty ("label", parameter.getLabel());
        properties->setProperty ("numSteps", parameter.getNumSteps());
        properties->setProperty ("interval", range.interval);
        properties->setProperty ("parameterIndex", parameter.getParameterIndex());
        sliderState.emitEvent (properties.release());

        attachment.sendInitialUpdate();
    }

    void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay*)
    {
        // No gesture is opened here, so a value that arrives outside a drag reaches the host with
        // no begin or end around it.
        attachment.setValueAsPartOfGesture (sliderState.getValue());
    }

    void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay*)
    {
        // A second start while dragging is ignored, so the host hears one begin per drag.
        if (std::exchange (dragging, true))
            return;
        attachment.beginGesture();
    }

    void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay*)
    {
        endDrag();
    }

    void WebSliderParameterAttachment::endDrag()
    {
        // Ends the gesture only if one was begun; an end without a start does nothing.
        if (std::exchange (dragging, false))
            attachment.endGesture();
    }

    void WebSliderParameterAttachment::initialUpdateRequested (WebSliderRelay*)
    {
        // Only a page that has just loaded asks: the drag of the one before it is over.
        endDrag();
        sendInitialUpdate();
    }
}
