/*
 * Registers as a model status listener on construction and unregisters on destruction; on each
 * change it sends the current status to the page.
 */
#include "ModelStatusEvents.h"

ModelStatusEvents::ModelStatusEvents (KadenzoAudioProcessor& p, quodl::WebBrowserComponent& view) : processor (p), webView (view)
{
    processor.getModelStatusBroadcaster().addChangeListener (this);
}

ModelStatusEvents::~ModelStatusEvents()
{
    processor.getModelStatusBroadcaster().removeChangeListener (this);
}

void ModelStatusEvents::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Reads the status afresh, so it sends the latest one.
    webView.emitEventIfBrowserIsVisible (eventId, processor.getModelStatus().toVar());
}
