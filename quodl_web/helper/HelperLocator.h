#pragma once

namespace quodl
{
    // Where the web view helper is: next to the binary that holds this code,
    // the plug-in's shared object in a plug-in bundle, the executable in a
    // standalone app or a test. The helper's file name is set once, by the
    // build (QUODL_WEB_HELPER_NAME). Any thread.
    struct HelperLocator
    {
        static juce::File locate();

        // The binary (shared object or executable) this code was loaded from, symbolic links resolved.
        static juce::File getContainingBinary();

        static juce::String getHelperName();
    };
}
