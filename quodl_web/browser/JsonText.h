#pragma once

#include <optional>

namespace quodl
{
    // JSON to and from the page, safe both ways. Writing strips the one
    // character JUCE 7's writer escapes in a way JSON forbids (bell, as "\a")
    // and turns values JSON cannot hold (undefined, methods, binary data,
    // foreign objects, cycles) into null. Reading refuses nesting deep enough
    // to exhaust the stack of JUCE's recursive parser. Any thread.
    class JsonText
    {
    public:
        // One line of JSON that any JSON reader accepts.
        static juce::String write (const juce::var& value);

        // The text as a JSON (and JavaScript) string literal, quotes included.
        static juce::String quote (const juce::String& text);

        // An object or array, or nothing when the text is not one.
        static std::optional<juce::var> parseObjectOrArray (const juce::String& text);

        // Any JSON value, or nothing when the text is not one.
        static std::optional<juce::var> parseValue (const juce::String& text);

        static constexpr int maxDepth = 64;

        // True when brackets outside strings nest deeper than maxDepth: the framework's
        // reader recurses once per level, so such text is refused before it is parsed.
        static bool nestsTooDeep (const juce::String& text);

    private:
        static juce::var makeWritable (const juce::var& value, int depth);
        static juce::String withoutBell (const juce::String& text);
    };
}
