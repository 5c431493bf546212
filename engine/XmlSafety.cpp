#include "XmlSafety.h"

namespace
{
    using Input = juce::String::CharPointerType;

    // The reader's identifier characters: ASCII letters, digits and "_-:.",
    // and beyond U+009F any letter or digit.
    bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    Input endOfToken (Input p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;
        return p;
    }

    bool startsWithIgnoringCase (Input p, const char* prefix) noexcept
    {
        return p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
    }

    // "&amp;" and the like, "&#ddd;" with up to 12 digits or "&#xhh;" with up
    // to 8: the references the reader turns into one character and nothing else.
    bool isCharacterReference (Input p) noexcept
    {
        ++p; // the ampersand

        for (auto name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWithIgnoringCase (p, name))
                return true;

        if (*p != '#')
            return false;

        ++p;
        const auto hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const auto c = *p;
            const auto isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9');
            if (! isDigit || digits == (hex ? 8 : 12))
                return false;
        }

        return digits > 0;
    }

    // Everything the reader could recurse on by itself or fetch from elsewhere.
    bool holdsOnlyPlainMarkup (Input p) noexcept
    {
        p.incrementToEndOfWhitespace();

        // The declaration, first and only there.
        if (startsWithIgnoringCase (p, "<?xml"))
        {
            const auto end = p.indexOf (juce::CharPointer_ASCII ("?>"));
            if (end < 0)
                return false;
            p += end + 2;
        }

        for (; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == '<' && (p[1] == '!' || p[1] == '?'))
                return false;

            if (c == '&' && ! isCharacterReference (p))
                return false;
        }

        return true;
    }

    // The reader's walk over plain markup, with a level count in place of its
    // recursion. Every step mirrors juce::XmlDocument: where it gives up on an
    // element, so does this, and where it reads on after an error, so does this.
    class DepthWalk
    {
    public:
        explicit DepthWalk (Input text) : input (text) {}

        int run()
        {
            input.incrementToEndOfWhitespace();

            if (startsWithIgnoringCase (input, "<?xml"))
                input += input.indexOf (juce::CharPointer_ASCII ("?>")) + 2;

            skipWhiteSpace();
            if (outOfData)
                return 0;

            if (const auto root = readStartTag(); root != Tag::open)
                return root == Tag::closed ? 1 : 0;

            int depth = 1, deepest = 1;

            while (depth > 0)
            {
                skipWhiteSpace();
                if (outOfData)
                    break; // every level gives up

                if (*input != '<')
                {
                    // Text up to the next tag; its character references hold no '<'.
                    while (*input != '<' && *input != 0)
                        ++input;
                    if (*input == 0)
                        break;
                    continue;
                }

                if (input[1] == '/')
                {
                    // A closing tag ends this level, whatever its name.
                    const auto end = input.indexOf ((juce::juce_wchar) '>');
                    if (end >= 0)
                        input += end + 1;
                    --depth;
                    continue;
                }

                const auto tag = readStartTag();

                if (tag == Tag::missing)
                {
                    --depth; // the reader stops reading this level's children
                    continue;
                }

                deepest = std::max (deepest, depth + 1);
                if (deepest > XmlSafety::maxDepth)
                    return deepest;

                if (tag == Tag::open)
                    ++depth;
            }

            return deepest;
        }

    private:
        enum class Tag
        {
            missing, // no element: the reader stops this level
            closed, // an element without children, or one it gave up on
            open // an element whose children follow
        };

        void skipWhiteSpace() noexcept
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
                outOfData = true;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = *input;
            if (c == 0)
                outOfData = true;
            else
                ++input;
            return c;
        }

        void skipQuotedString() noexcept
        {
            const auto quote = readNextChar();

            for (;; ++input)
            {
                if (*input == quote)
                {
                    ++input;
                    return;
                }

                if (*input == 0)
                {
                    outOfData = true;
                    return;
                }
            }
        }

        // At a '<' that does not start a closing tag.
        Tag readStartTag() noexcept
        {
            if (*input != '<')
                return Tag::missing;

            ++input;
            auto end = endOfToken (input);

            if (end == input)
            {
                skipWhiteSpace();
                end = endOfToken (input);
                if (end == input)
                    return Tag::missing;
            }

            input = end;

            for (;;)
            {
                skipWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    return Tag::closed;
                }

                if (c == '>')
                {
                    ++input;
                    return Tag::open;
                }

                if (! isIdentifierChar (c))
                    return Tag::closed; // an illegal character: the element ends here

                input = endOfToken (input);
                skipWhiteSpace();

                if (readNextChar() != '=')
                    return Tag::closed;

                skipWhiteSpace();
                if (*input != '"' && *input != '\'')
                    return Tag::closed;

                skipQuotedString();
            }
        }

        Input input;
        bool outOfData = false;
    };
}

std::optional<int> XmlSafety::nestingDepth (const juce::String& text)
{
    // Malformed UTF-8 makes the framework's text functions step past the end.
    const auto* bytes = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (std::strlen (bytes))))
        return std::nullopt;

    if (! holdsOnlyPlainMarkup (text.getCharPointer()))
        return std::nullopt;

    return DepthWalk (text.getCharPointer()).run();
}

bool XmlSafety::canParse (const juce::String& text)
{
    if (std::strlen (text.toRawUTF8()) > static_cast<size_t> (maxTextBytes))
        return false;

    const auto depth = nestingDepth (text);
    return depth.has_value() && *depth <= maxDepth;
}
