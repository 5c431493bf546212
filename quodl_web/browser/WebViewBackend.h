#pragma once

#include "../frames/FrameType.h"
#include "WebViewClient.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quodl
{
    // One resource served to the page: its bytes and MIME type.
    struct WebResource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    // What a web browser component needs of the native web view: the helper
    // process on Linux, or a stand-in in tests. Message thread only, both ways.
    class WebViewBackend
    {
    public:
        struct Settings
        {
            juce::StringArray userScripts;
            juce::String allowedOrigin;
            juce::String userAgent;
            std::optional<juce::Colour> backgroundColour;
            int zoomPercent = 100;
        };

        // Told about everything the web view does. Message thread.
        using Client = WebViewClient;

        virtual ~WebViewBackend() = default;

        // Starts the web view; again after stop, as if new.
        virtual void start (Client& client, const Settings& settings) = 0;
        // Ends the web view and everything it runs (the helper process) until
        // start is called again; the client hears nothing more of it.
        virtual void stop() = 0;
        virtual void load (const juce::String& url) = 0;
        virtual void navigate (NavigationOp op) = 0;
        // A request id of 0 wants no reply.
        virtual void evaluate (juce::uint32 requestId, const juce::String& script) = 0;
        // Nothing answers "not found".
        virtual void answerResource (juce::uint32 requestId, const std::optional<WebResource>& answer) = 0;
        virtual void setVisible (bool shouldBeVisible) = 0;
        // Gives up the pointer grab that a button pressed in the page holds;
        // answered through the client's pointerReleased once it is gone.
        virtual void releasePointer (juce::uint32 requestId) = 0;
        // What shows where the page has not painted (yet): the window's
        // background from its first frame, and a blank page's.
        virtual void setBackgroundColour (juce::Colour colour) = 0;
        // Scales the whole page, re-laid out and drawn at the new size (not a
        // magnified bitmap): its CSS pixels cover percent / 100 screen pixels.
        virtual void setZoom (int percent) = 0;
    };
}
