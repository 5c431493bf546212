#pragma once

#include "WebNumberRelay.h"

namespace quodl
{
    // The native end of a page combo box (the page library's getComboBoxState
    // with the same name). The value is normalised: choice index / (choices - 1).
    // Message thread only.
    class WebComboBoxRelay : public WebNumberRelay
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void valueChanged (float newValue) = 0;
            virtual void initialUpdateRequested() = 0;
        };

        explicit WebComboBoxRelay (juce::StringRef relayName);

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const juce::var& event) override;

        juce::ListenerList<Listener> listeners;
    };
}
