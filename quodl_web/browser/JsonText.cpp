/*
 * Converts between juce::var and JSON text for exchange with the page. Writing first copies the
 * value through makeWritable, which strips bell characters from strings and property names and
 * turns anything with no JSON form, or anything nested past maxDepth, into void. It then hands
 * that copy to JUCE's single-line writer. Reading first runs nestsTooDeep over the raw text, so
 * JUCE's recursive parser only ever sees input whose bracket depth stays within maxDepth.
 */
namespace quodl
{
    juce::String JsonText::write (const juce::var& value)
    {
        // Depth starts at 0 for the top value, so a chain of 65 nested arrays is cut off at its
        // innermost level.
        return juce::JSON::toString (makeWritable (value, 0), true);
    }

    juce::String JsonText::quote (const juce::String& text)
    {
        // Wrapping the text in a var makes the writer emit a quoted, escaped literal; removing the
        // bell first keeps that literal valid JSON.
        return juce::JSON::toString (juce::var (withoutBell (text)), true);
    }

    std::optional<juce::var> JsonText::parseObjectOrArray (const juce::String& text)
    {
        // Refused before parsing: 65 opening brackets in a row reach depth 65, above maxDepth of
        // 64, and the text is never read.
        if (nestsTooDeep (text))
            return std::nullopt;

        juce::var result;
        // Scalars such as 42 or "x" parse, but this method refuses them along with text that fails
        // to parse.
        if (juce::JSON::parse (text, result).failed() || ! (result.isObject() || result.isArray()))
            return std::nullopt;
        return result;
    }

    std::optional<juce::var> JsonText::parseValue (const juce::String& text)
    {
        if (nestsTooDeep (text))
            return std::nullopt;

        const auto trimmed = text.trim();
        // Handled here because fromString returns void both for null and for unreadable text, and
        // void is what marks failure below.
        if (trimmed == "null")
            return juce::var();

        auto result = juce::JSON::fromString (trimmed);
        if (result.isVoid())
            return std::nullopt; // fromString's answer for text it cannot read
        return result;
    }

    juce::var JsonText::makeWritable (const juce::var& value, int depth)
    {
        // A cycle is copied level by level until this depth and ends there in null.
        if (depth > maxDepth)
            return {};

        if (value.isString())
            return withoutBell (value.toString());

        // Void passes through and is written as null.
        if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble() || value.isVoid())
            return value;

        if (const auto* array = value.getArray())
        {
            // Elements go into a fresh array, so the caller's value is left as it was.
            juce::Array<juce::var> copy;
            copy.ensureStorageAllocated (array->size());
            for (const auto& element : *array)
                copy.add (makeWritable (element, depth + 1));
            return copy;
        }

        if (auto* object = value.getDynamicObject())
        {
            auto copy = std::make_unique<juce::DynamicObject>();
            for (const auto& property : object->getProperties())
            {
                // A name made only of bells becomes empty and is skipped; two names that differ
                // only by bells collapse into one property, and the later value wins.
                const auto name = withoutBell (property.name.toString());
                if (name.isNotEmpty())
                    copy->setProperty (name, makeWritable (property.value, depth + 1));
            }
            return copy.release();
        }

        return {}; // undefined, methods, binary data and other objects have no JSON form
    }

    juce::String JsonText::withoutBell (const juce::String& text)
    {
        // A string with no bell is returned as it is, with no new string built.
        return text.containsChar ('\a') ? text.removeCharacters ("\a") : text;
    }

    bool JsonText::nestsTooDeep (const juce::String& text)
    {
        // One pass over the text counts bracket depth, skipping brackets inside string literals,
        // so ["[[[["] counts as one level.
        int depth = 0;
        bool inString = false;
        bool escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (inString)
            {
                // A backslash escapes exactly one following character, so in "a\\" the second
                // backslash is consumed and the next quote closes the string.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return true;
            }
            else if (c == ']' || c == '}')
                --depth;
        }

        return false;
    }
}
