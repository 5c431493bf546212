#pragma once

#include "PluginProcessor.h"

#include <quodl_web.h>

// Tells the page what became of the model last chosen: every change of the
// processor's model status goes to the page as the event "modelStatus", with
// the object getModelStatus answers with. Message thread; lives as long as
// the editor's web view.
class ModelStatusEvents : private juce::ChangeListener
{
public:
    static constexpr const char* eventId = "modelStatus";

    ModelStatusEvents (KadenzoAudioProcessor& processor, quodl::WebBrowserComponent& webView);
    ~ModelStatusEvents() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    KadenzoAudioProcessor& processor;
    quodl::WebBrowserComponent& webView;

    JUCE_DECLARE_NON_COPYABLE (ModelStatusEvents)
};
