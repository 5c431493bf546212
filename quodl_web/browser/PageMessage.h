#pragma once

#include <optional>

namespace quodl
{
    // One message the page posted: the envelope {eventId, payload} that the
    // page library's backend.emitEvent writes. Any thread.
    struct PageMessage
    {
        juce::String eventId;
        juce::var payload;

        // Nothing for text that is not such an envelope: the page, and the
        // process that carries its messages, are not trusted.
        static std::optional<PageMessage> parse (const juce::String& text);
    };
}
