#pragma once

#include <utility>
#include <vector>

namespace quodl
{
    // The scripts that connect a page to its component. The user script runs at
    // document start in the top frame, before any page script, and defines what
    // the framework's page library (index.js, check_native_interop.js) expects:
    // window.__JUCE__ with postMessage, initialisationData and the backend event
    // bus. Any thread.
    class InteropScript
    {
    public:
        // Each name's values, in the order given, become one array of
        // initialisationData; the six arrays the page library reads are always there.
        static juce::String build (const std::vector<std::pair<juce::String, juce::var>>& initialisationData);

        // A call that hands one event to the page's listeners. Both arguments
        // are JSON string literals, so nothing in them can break out of the call.
        static juce::String emitEvent (const juce::String& eventId, const juce::var& payload);

        // The six arrays of initialisationData, whatever the options say.
        static constexpr const char* platformKey = "__juce__platform";
        static constexpr const char* functionsKey = "__juce__functions";
        static constexpr const char* slidersKey = "__juce__sliders";
        static constexpr const char* togglesKey = "__juce__toggles";
        static constexpr const char* comboBoxesKey = "__juce__comboBoxes";
        static constexpr const char* eventIdsKey = "__juce__registeredGlobalEventIds";
    };
}
