/*
 * Converts remembered JACK connections to and from settings XML and merges graph changes into
 * them. fromXml returns nothing for a missing or foreign element and caps what a damaged file can
 * hold; update starts from the current graph and restores only remembered connections whose
 * destination port no longer exists.
 */
#include "JackConnectionMemory.h"

namespace JackConnectionMemory
{
    std::optional<Connections> fromXml (const juce::XmlElement* xml)
    {
        if (xml == nullptr || ! xml->hasTagName (tag))
            return std::nullopt;

        Connections connections;
        for (auto* port : xml->getChildWithTagNameIterator ("PORT"))
        {
            const auto name = port->getStringAttribute ("name");
            // Past maxPorts distinct names new ones are skipped, but a repeated PORT of a name
            // already kept still adds to it.
            if (name.isEmpty() || name.length() > maxNameLength || (connections.size() >= maxPorts && connections.count (name) == 0))
                continue;
            auto& destinations = connections[name];
            for (auto* to : port->getChildWithTagNameIterator ("TO"))
            {
                const auto destination = to->getStringAttribute ("port");
                // Only full names containing ':' are kept, without duplicates and at most
                // maxPerPort.
                if (destination.containsChar (':') && destination.length() <= maxNameLength && destinations.size() < maxPerPort)
                    destinations.addIfNotAlreadyThere (destination);
            }
        }
        return connections;
    }

    std::unique_ptr<juce::XmlElement> toXml (const Connections& connections)
    {
        auto xml = std::make_unique<juce::XmlElement> (tag);
        for (const auto& [name, destinations] : connections)
        {
            auto* port = xml->createNewChildElement ("PORT");
            port->setAttribute ("name", name);
            for (const auto& destination : destinations)
                port->createNewChildElement ("TO")->setAttribute ("port", destination);
        }
        return xml;
    }

    // Example: remembered out_1 → {a:in, b:in}, now out_1 → {a:in}; b:in stays if the port is
    // gone, and is dropped if it exists but is unconnected.
    Connections update (const Connections& remembered, const Connections& now, const std::function<bool (const juce::String&)>& portExists)
    {
        auto result = now;
        for (const auto& [name, destinations] : remembered)
        {
            auto& kept = result[name];
            for (const auto& destination : destinations)
                if (! kept.contains (destination) && ! portExists (destination) && kept.size() < maxPerPort)
                    kept.add (destination);
        }
        return result;
    }
}
