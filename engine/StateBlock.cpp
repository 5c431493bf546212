#include "StateBlock.h"
#include "XmlSafety.h"

std::unique_ptr<juce::XmlElement> StateBlock::readXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return nullptr;

    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (storedLength <= 0)
        return nullptr;

    const auto length = juce::jmin (sizeInBytes - 8, storedLength);
    if (length > XmlSafety::maxTextBytes)
        return nullptr;

    // The framework's strings take malformed UTF-8 as it comes and then read
    // past its end; the framework itself writes only valid text.
    const auto* bytes = static_cast<const char*> (data) + 8;
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes, length);
    if (! XmlSafety::canParse (text))
        return nullptr;

    return juce::parseXML (text);
}

std::optional<StateBlock::Restored> StateBlock::read (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    const auto xml = readXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return std::nullopt;

    Restored restored;
    restored.tree = juce::ValueTree::fromXml (*xml);
    restored.pattern = PatternState::fromValueTree (restored.tree.getChildWithName (PatternState::elementType));

    // Taken out, so that the next save writes a fresh one.
    for (auto child = restored.tree.getChildWithName (PatternState::elementType); child.isValid();
         child = restored.tree.getChildWithName (PatternState::elementType))
        restored.tree.removeChild (child, nullptr);

    return restored;
}
