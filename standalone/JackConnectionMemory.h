#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>

// The JACK connections of the app's ports, remembered between runs as the
// MIDI output is: a connection to a port that has gone (its synth was quit)
// stays remembered and is made again when the port comes back; one broken
// while both ports are there was the user's choice and is forgotten.
namespace JackConnectionMemory
{
    // By the app's port's short name, the full names of the ports it goes to.
    using Connections = std::map<juce::String, juce::StringArray>;

    static constexpr const char* tag = "JACKCONNECTIONS";
    // Beyond any patchbay: what a damaged file may hold is cut to this.
    static constexpr int maxPorts = 8;
    static constexpr int maxPerPort = 64;
    static constexpr int maxNameLength = 320;

    // What the settings hold; nothing when no connections were ever kept.
    std::optional<Connections> fromXml (const juce::XmlElement* xml);
    std::unique_ptr<juce::XmlElement> toXml (const Connections& connections);

    // The remembered connections after the graph changed to now.
    Connections update (const Connections& remembered, const Connections& now, const std::function<bool (const juce::String&)>& portExists);
}
