#pragma once

#include "RealtimeParameterAttachment.h"
#include "../relays/WebComboBoxRelay.h"

namespace quodl
{
    // Keeps a parameter and a page combo box in step both ways; the page gets
    // the parameter's value texts as its choices. Every change from the page is
    // one complete gesture. Message thread only; the relay must outlive the attachment.
    class WebComboBoxParameterAttachment : private WebComboBoxRelay::Listener
    {
    public:
        WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameter, WebComboBoxRelay& relay, juce::UndoManager* undoManager);
        ~WebComboBoxParameterAttachment() override;

        void sendInitialUpdate();

    private:
        void valueChanged (float newValue) override;
        void initialUpdateRequested() override;

        juce::RangedAudioParameter& parameter;
        WebComboBoxRelay& relay;
        RealtimeParameterAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (WebComboBoxParameterAttachment)
    };
}
