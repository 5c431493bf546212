#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The framework's XML reader recurses once per level of nesting, so a
// document nested deeply enough (a damaged or crafted project file) overflows
// the stack of whatever thread reads it. This measures, before anything is
// parsed, how deep that reader would go.
namespace XmlSafety
{
    // Far beyond any saved state (two levels), far below any thread's stack.
    static constexpr int maxDepth = 64;
    // A saved state is some tens of kilobytes.
    static constexpr int maxTextBytes = 16 * 1024 * 1024;

    // Any thread: the deepest nesting of elements (the document element alone
    // is 1) that the framework's reader (juce::XmlDocument of JUCE 7) reaches
    // in text, following its own reading rules, error paths included.
    // Nothing for text that is not valid UTF-8, or that holds what lets that
    // reader recurse on its own or read beyond the text: a document type
    // declaration (entities), a comment or CDATA section, a processing
    // instruction other than the leading declaration, or an ampersand that
    // does not start one of the five named or a numeric character reference.
    // None of these appears in what the framework writes.
    std::optional<int> nestingDepth (const juce::String& text);

    // Any thread: the text is small enough and nests at most maxDepth deep.
    bool canParse (const juce::String& text);
}
