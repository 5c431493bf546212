#pragma once

#include "WebNumberRelay.h"

namespace quodl
{
    // The native end of a page slider (the page library's getSliderState with
    // the same name). It carries the value as the parameter's plain value. A
    // drag the page began is ended for it when the page goes (the helper died,
    // say), so that the host's gesture does not stay open. Message thread only.
    class WebSliderRelay : public WebNumberRelay
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void sliderValueChanged (WebSliderRelay* slider) = 0;
            virtual void sliderDragStarted (WebSliderRelay* slider) = 0;
            virtual void sliderDragEnded (WebSliderRelay* slider) = 0;
            virtual void initialUpdateRequested (WebSliderRelay* slider) = 0;
        };

        explicit WebSliderRelay (juce::StringRef relayName);

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const juce::var& event) override;
        void pageGone() override;
        void endDrag();

        bool pageIsDragging = false;
        juce::ListenerList<Listener> listeners;
    };
}
