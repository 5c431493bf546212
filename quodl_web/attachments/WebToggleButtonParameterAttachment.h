#pragma once

#include "RealtimeParameterAttachment.h"
#include "../relays/WebToggleButtonRelay.h"

namespace quodl
{
    // Keeps a parameter and a page toggle in step both ways: on when the
    // parameter's value is at least a half. Every change from the page is one
    // complete gesture. Message thread only; the relay must outlive the attachment.
    class WebToggleButtonParameterAttachment : private WebToggleButtonRelay::Listener
    {
    public:
        WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameter, WebToggleButtonRelay& relay, juce::UndoManager* undoManager);
        ~WebToggleButtonParameterAttachment() override;

        void sendInitialUpdate();

    private:
        void toggleStateChanged (bool newState) override;
        void initialUpdateRequested() override;

        juce::RangedAudioParameter& parameter;
        WebToggleButtonRelay& relay;
        RealtimeParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebToggleButtonParameterAttachment)
    };
}
