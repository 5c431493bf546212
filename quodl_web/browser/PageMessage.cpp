/*
 * Turns text the page posted into an event id and a payload, refusing anything that is not a JSON
 * object with a non-empty string eventId; a missing payload arrives as a void var.
 */
namespace quodl
{
    std::optional<PageMessage> PageMessage::parse (const juce::String& text)
    {
        const auto parsed = JsonText::parseObjectOrArray (text);
        if (! parsed.has_value())
            return std::nullopt;

        const auto* envelope = parsed->getDynamicObject();
        if (envelope == nullptr)
            return std::nullopt;

        const auto& eventId = envelope->getProperty ("eventId");
        if (! eventId.isString() || eventId.toString().isEmpty())
            return std::nullopt;

        return PageMessage { eventId.toString(), envelope->getProperty ("payload") };
    }
}
