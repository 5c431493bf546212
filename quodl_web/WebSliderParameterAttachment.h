#pragma once

#include "RealtimeParameterAttachment.h"
#include "WebSliderRelay.h"

namespace quodl
{
    // Keeps a parameter and a page slider in step both ways. The page gets the
    // parameter's range (start, end, skew, interval, numSteps), name, label and
    // index, and its plain value, on construction and on every request for an
    // initial update; a drag on the page is one gesture for the host.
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

        juce::RangedAudioParameter& parameter;
        WebSliderRelay& sliderState;
        RealtimeParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
    };
}
