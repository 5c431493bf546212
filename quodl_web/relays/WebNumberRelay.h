#pragma once

#include "WebRelay.h"

namespace quodl
{
    // What the slider and combo box relays share: a value the page holds as a
    // number, sent to the page when set and taken from the page's changes only
    // when they carry a number. Message thread only.
    class WebNumberRelay : public WebRelay
    {
    public:
        // Stores the value and sends it to the page; listeners are not told.
        void setValue (float newValue);
        float getValue() const noexcept { return value; }

    protected:
        using WebRelay::WebRelay;

        // Stores the number a valueChanged event carries; false, with the value
        // kept, when the event holds anything else.
        bool takeValueFrom (const juce::var& event);

    private:
        float value = 0.0f;
    };
}
