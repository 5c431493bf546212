#pragma once

#include "RealtimeParameterAttachment.h"
#include "../relays/WebSliderRelay.h"

namespace quodl
{
    // Keeps a parameter and a page slider in step both ways. The page gets the
    // parameter's range (start, end, skew, interval, numSteps), name, label and
    // index, and its plain value, on construction and on every request for an
    // initial update; a drag on the page is one gesture for the host. The host
    // hears every begin ended once, whatever the page sends: a second begin and
    // an end without a begin are ignored, and a drag the page never ended ends
    // when that page goes (reloaded, blanked or released while hidden, its
    // helper dead), or with the next page or the attachment.
    // Message thread only; the relay must outlive the attachment.
    class WebSliderParameterAttachment : private WebSliderRelay::Listener
    {
    public:
        WebSliderParameterAttachment (juce::RangedAudioParameter& parameter, WebSliderRelay& relay, juce::UndoManager* undoManager);
        ~WebSliderParameterAttachment() override;

        void sendInitialUpdate();

    private:
        void sliderValueChanged (WebSliderRelay*) override;
        void sliderDragStarted (WebSliderRelay*) override;
        void sliderDragEnded (WebSliderRelay*) override;
        void initialUpdateRequested (WebSliderRelay*) override;
        void endDrag();

        juce::RangedAudioParameter& parameter;
        WebSliderRelay& sliderState;
        RealtimeParameterAttachment attachment;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
    };
}
