// The nesting measure that guards the framework's recursive XML reader.
#include <gtest/gtest.h>

#include "XmlSafety.h"

namespace
{
    // Reserving the full size up front keeps the very long inputs of the second test from
    // reallocating as they grow.
    juce::String repeat (const std::string& s, int times)
    {
        std::string out;
        out.reserve (s.size() * (size_t) times);
        for (int i = 0; i < times; ++i)
            out += s;
        return juce::String (out);
    }

    // Counts element levels, with the element itself as level 1. Text children add nothing, so a
    // document of one empty element has depth 1.
    int treeDepth (const juce::XmlElement& e)
    {
        int deepest = 0;
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                deepest = std::max (deepest, treeDepth (*child));
        return deepest + 1;
    }
}

TEST (XmlSafety, MeasuresNestingTheWayTheReaderReadsIt)
{
    struct Case
    {
        const char* what;
        juce::String text;
        std::optional<int> depth;
    };
    // An empty depth means nestingDepth refuses the text outright rather than measuring it.
    const Case cases[] {
        { "a saved state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrvoDrums><PARAM id=\"swing\" value=\"50\"/>"
                           "<PATTERN steps=\"1.0.0\" ranks=\"-\" contexts=\"ffff\"/></OrvoDrums>",
          2 },
        { "one empty element", "<OrvoDrums/>", 1 },
        { "no element", "   ", 0 },
        { "text and references", "<a>x &amp; &LT; &#60; &#x3C; &#X3c;<b t='&quot;&apos;'/></a>", 2 },
        { "a '>' inside a value", "<a x=\">\"><b><c/></b></a>", 3 },
        { "a gap after '<'", "<a>< b>< c/></b></a>", 3 },
        { "any closing tag ends a level", "<a><b></x><c/></a>", 2 },
        { "elements after the document element", "<a></a><b><c><d/></c></b>", 1 },
        // The reader gives up on an element at an illegal character, or at a
        // value without quotes, and reads on: what follows still nests.
        { "a quote where a name belongs", "<a><x \"<b><c><d/></c></b>\"></a>", 4 },
        { "a value without quotes", "<r><a x=1><b><b/></b></r>", 3 },
        { "a tag without a name ends its parent's children", "<r><a><><b><c/></b></a></r>", 3 },
        { "an unterminated value", "<r><a x=\"<b><c>", 2 },
        // What the framework never writes and the reader would recurse on or fetch.
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", std::nullopt },
        { "a comment", "<r><!-- x --></r>", std::nullopt },
        { "a CDATA section", "<r><![CDATA[<a>]]></r>", std::nullopt },
        { "a processing instruction past the declaration", "<r><?p x?></r>", std::nullopt },
        { "an unknown entity, which the reader parses as markup", "<r>&<a><a>;</r>", std::nullopt },
        { "a bare ampersand", "<r>a & b</r>", std::nullopt },
        { "a hexadecimal reference of nine digits", "<r>&#x123456789;</r>", std::nullopt },
        { "a reference without digits", "<r>&#;</r>", std::nullopt },
        { "a four-byte UTF-8 sequence cut short", juce::String::fromUTF8 ("<r a=\"\xF0\"/>", 10), std::nullopt },
        { "a lone UTF-8 continuation byte", juce::String::fromUTF8 ("<r a=\"\xAE\"/>", 10), std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (XmlSafety::nestingDepth (c.text), c.depth);

        // Where the framework's reader builds a document, it is no deeper.
        if (c.depth.has_value())
        {
            // parseXML may build nothing from malformed text. The depth comparison only runs where
            // it returns a document.
            if (const auto xml = juce::parseXML (c.text))
            {
                // The measured depth must be an upper bound on what the reader actually builds, so
                // the guard never lets a deeper tree through.
                EXPECT_LE (treeDepth (*xml), *c.depth);
            }
        }
    }
}

TEST (XmlSafety, RefusesDeepNestingAndAbsurdSizes)
{
    // Builds exactly levels nested elements of the same name, all closed.
    auto nested = [] (int levels) { return repeat ("<a>", levels) + repeat ("</a>", levels); };
    // maxDepth levels are accepted, and one more is refused.
    EXPECT_TRUE (XmlSafety::canParse (nested (XmlSafety::maxDepth)));
    EXPECT_FALSE (XmlSafety::canParse (nested (XmlSafety::maxDepth + 1)));
    // Three hundred thousand unclosed opening tags must be measured without recursion. Measuring
    // by recursion at that depth could itself exhaust the stack.
    EXPECT_FALSE (XmlSafety::canParse (repeat ("<a>", 300000))); // measured without recursing
    // After the quote where a name belongs, the measure keeps counting the nesting that follows,
    // as in the table case.
    EXPECT_FALSE (XmlSafety::canParse ("<r><x \"" + repeat ("<b>", 300000) + "</r>"));

    // A thousand sibling elements stay at depth 2: width does not count against the limit, only
    // nesting does.
    const auto flat = "<r>" + repeat ("<PARAM id=\"x\" value=\"1\"/>", 1000) + "</r>";
    EXPECT_TRUE (XmlSafety::canParse (flat));
    EXPECT_EQ (treeDepth (*juce::parseXML (flat)), 2);
    // The attribute's characters alone reach maxTextBytes, so the whole text with its markup
    // exceeds the size limit.
    EXPECT_FALSE (XmlSafety::canParse ("<r a=\"" + repeat ("x", XmlSafety::maxTextBytes) + "\"/>"));
}
