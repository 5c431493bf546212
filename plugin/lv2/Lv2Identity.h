#pragma once

#include "Parameters.h"

#include <cstdint>

// What the LV2 plug-in is to its hosts: its URIs, the key its state is saved
// under and the order of its ports. Saved sessions depend on every name here.
namespace lv2_identity
{
    // The build sets it; the plug-in's data and its binary agree on it.
    inline constexpr const char* pluginUri = ORVO_LV2_URI;

    // The framework's wrapper saved the processor's state under this key as
    // its base-64 text, and named its UI and its program key the same way:
    // projects saved with it reopen with their pattern because the key and
    // the text stay as they were.
    inline juce::String uiUri() { return juce::String (pluginUri) + ":UI"; }
    inline juce::String stateKey() { return juce::String (pluginUri) + ":StateString"; }
    inline juce::String programKey() { return juce::String (pluginUri) + ":Program"; }

    // The framework's wrapper put its event ports, a latency output and the
    // free-wheeling and enabled inputs first. Hosts restore a control's saved
    // value by its port index (Ardour does), so those indices keep their
    // meaning: a project saved then sets free-wheeling and enabled, not two
    // parameters. One control input per parameter follows, in parameter order.
    inline constexpr std::uint32_t eventInputPort = 0;
    inline constexpr std::uint32_t eventOutputPort = 1;
    inline constexpr std::uint32_t latencyPort = 2;
    inline constexpr std::uint32_t freeWheelingPort = 3;
    inline constexpr std::uint32_t enabledPort = 4;
    inline constexpr std::uint32_t firstParameterPort = 5;
    inline constexpr std::uint32_t numPorts = firstParameterPort + Parameters::numParameters;

    // The output's size: a block's MIDI with room to spare.
    inline constexpr int eventBufferBytes = 16384;
}
