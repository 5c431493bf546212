#pragma once

#include "../frames/FrameType.h"
#include "UnhandledKeyEvent.h"

namespace quodl
{
    // Told about everything the web view does (the web browser component, or
    // a stand-in in tests and the fuzzer). Message thread. A header of its
    // own so that what only listens needs none of the backend's graphics.
    class WebViewClient
    {
    public:
        virtual ~WebViewClient() = default;

        // The X window that shows the page, for embedding.
        virtual void backendReady (unsigned long windowToEmbed) = 0;
        virtual void pageMessageReceived (const juce::String& text) = 0;
        virtual void resourceRequested (juce::uint32 requestId, const juce::String& path) = 0;
        virtual void evaluationFinished (juce::uint32 requestId, EvaluationStatus status, const juce::String& text) = 0;
        virtual void pageLoadChanged (LoadStage stage, const juce::String& url) = 0;
        virtual void keyNotHandled (const UnhandledKeyEvent& event) = 0;
        // The web view no longer holds the pointer (the answer to releasePointer).
        virtual void pointerReleased (juce::uint32 requestId) = 0;

        // The web view cannot show the page any more (or never could); reason is for people.
        virtual void backendFailed (const juce::String& reason) = 0;
    };
}
