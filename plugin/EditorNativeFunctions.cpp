/*
 * Builds the ten named functions the page can call, in the order the editor registers them. Three
 * answer for real: initModels lists the model names, getProductInfo the name and version, and
 * forwardKeyEvent just says true. The other seven answer with a failure object from failure(). The
 * functions that capture the editor by reference must not run after the editor is gone.
 */
#include "EditorNativeFunctions.h"

#include "PluginEditor.h"

juce::var EditorNativeFunctions::failure (const juce::String& message)
{
    // The released pointer becomes the var's reference-counted object, so the var owns it from
    // then on.
    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("success", false);
    result->setProperty ("error", message);
    return result.release();
}

std::vector<EditorNativeFunctions::Named> EditorNativeFunctions::create (KadenzoAudioProcessorEditor& editor)
{
    // Ignores its arguments and answers at once, always with the same failure object.
    const auto notYet = [] (const juce::Array<juce::var>&, quodl::WebBrowserComponent::NativeFunctionCompletion completion) {
        completion (failure (notAvailableYet));
    };

    // The model menu's names: index i is choice i of "model", as this instance built it.
    const auto initModels = [&editor] (const juce::Array<juce::var>&, quodl::WebBrowserComponent::NativeFunctionCompletion completion) {
        juce::Array<juce::var> names;
        for (const auto& file : editor.getProcessor().getModelFiles())
            names.add (KadenzoAudioProcessor::getModelDisplayName (file));
        // An empty array when the processor has no model files.
        completion (names);
    };

    const auto getProductInfo = [&editor] (const juce::Array<juce::var>&, quodl::WebBrowserComponent::NativeFunctionCompletion completion) {
        auto info = std::make_unique<juce::DynamicObject>();
        info->setProperty ("productName", editor.getProcessor().getName());
        // The version is the fixed constant from the header, not one read from the processor.
        info->setProperty ("productVersion", productVersion);
        completion (info.release());
    };

    // Keys reach the host through the browser component, not through the page.
    const auto forwardKeyEvent = [] (const juce::Array<juce::var>&, quodl::WebBrowserComponent::NativeFunctionCompletion completion) {
        // Answers true whatever the arguments, so the page's call never fails.
        completion (true);
    };

    return {
        { "initModels", initModels },
        { "exportAndDragMidi", notYet },
        { "exportMIDI", notYet },
        { "randomizeUnlockedParameters", notYet },
        { "getProductInfo", getProductInfo },
        { "resetParameters", notYet },
        { "openURL", notYet },
        { "saveSetting", notYet },
        { "loadSetting", notYet },
        { "forwardKeyEvent", forwardKeyEvent },
    };
}
