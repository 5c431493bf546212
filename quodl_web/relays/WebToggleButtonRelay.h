#pragma once

#include "WebRelay.h"

namespace quodl
{
    // The native end of a page toggle (the page library's getToggleState with
    // the same name). Only true and false count as a toggle's state: any other
    // value from the page is refused. Message thread only.
    class WebToggleButtonRelay : public WebRelay
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void toggleStateChanged (bool newState) = 0;
            virtual void initialUpdateRequested() = 0;
        };

        explicit WebToggleButtonRelay (juce::StringRef relayName);

        // Stores the state and sends it to the page; listeners are not told.
        void setToggleState (bool newState);
        bool getToggleState() const noexcept { return state; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleEvent (const juce::var& event) override;

        bool state = false;
        juce::ListenerList<Listener> listeners;
    };
}
