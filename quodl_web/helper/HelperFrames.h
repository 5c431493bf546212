#pragma once

#include "../frames/FrameReader.h"
#include "../browser/WebViewClient.h"

#include <optional>
#include <string_view>

namespace quodl
{
    // What the helper says, checked field by field and then told to the
    // component: every length against the frame, every enumeration against
    // its values, every text as well-formed UTF-8 (cut-off, overlong or
    // invalid sequences and NUL bytes refused, since the framework's strings
    // read past or miscount them).
    // Needs the framework's core module only, so that it can be fuzzed alone.
    // Message thread.
    class HelperFrames
    {
    public:
        struct Outcome
        {
            // False: the frame is not one a helper may send, or is malformed;
            // nothing was told to the client, and the helper must be ended.
            bool valid = false;
            // The helper's web view failed, for this reason; told to nobody yet.
            std::optional<juce::String> webViewFailure;
        };

        static Outcome dispatch (const Frame& frame, WebViewClient& client);

        // The text as a string, or nothing when it is not valid UTF-8 or holds a NUL byte.
        static std::optional<juce::String> toString (std::string_view text);

        // Well-formed UTF-8 (no overlong forms, surrogates, code points past
        // U+10FFFF or cut-off sequences) without NUL bytes.
        static bool isStrictUtf8 (std::string_view text) noexcept;
    };
}
