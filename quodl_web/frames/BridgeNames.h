#pragma once

namespace quodl
{
    // Names that the component's script and the helper's web view must agree on.
    struct BridgeNames
    {
        // Resources are served under this scheme and host, as JUCE 8 does on Linux and macOS.
        static constexpr const char* scheme = "juce";
        static constexpr const char* resourceRoot = "juce://juce.backend/";

        // The page posts its messages to window.webkit.messageHandlers.<this>.
        static constexpr const char* messageHandler = "quodl";
    };
}
