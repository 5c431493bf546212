#pragma once

#include "PatternState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

// The plug-in's saved state as the host stores it: the framework's block
// (magic number, length of the XML text, the text, a zero byte) around the
// parameter tree, which carries the pattern as one child of its own.
namespace StateBlock
{
    static constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!"

    // Any thread: the XML in a block. Nothing for a block of 8 bytes or fewer,
    // with another magic number or a stored length that is not positive, or
    // whose text is not valid UTF-8, too large or too deeply nested to parse
    // safely (XmlSafety), or is not XML. A stored length beyond the data is cut to it.
    std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

    struct Restored
    {
        juce::ValueTree tree; // the parameter tree, without the pattern element
        std::optional<PatternState::Saved> pattern; // nothing when absent or damaged
    };

    // Any thread: a saved parameter tree whose root is of type rootType (letter
    // case aside), with the saved pattern taken out of it. Nothing for a block
    // that readXml refuses or whose root is of another type.
    std::optional<Restored> read (const void* data, int sizeInBytes, const juce::Identifier& rootType);
}
