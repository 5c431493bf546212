#pragma once

#include <quodl_web.h>

#include <utility>
#include <vector>

class KadenzoAudioProcessorEditor;

// The functions the page calls by name, each holding the editor it serves.
// Until their own bodies land, all but three complete with a failure result
// object; initModels, getProductInfo and forwardKeyEvent are complete.
struct EditorNativeFunctions
{
    using Function = quodl::WebBrowserComponent::NativeFunction;
    using Named = std::pair<juce::Identifier, Function>;

    static constexpr int numFunctions = 10;
    static constexpr const char* productVersion = "1.3.0";
    static constexpr const char* notAvailableYet = "Not available yet";

    // Message thread: the ten functions in the order the editor registers them.
    static std::vector<Named> create (KadenzoAudioProcessorEditor& editor);

    // Message thread: {success: false, error: message}.
    static juce::var failure (const juce::String& message);
};
