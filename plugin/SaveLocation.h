#pragma once

#include <juce_core/juce_core.h>

// Where a save dialog opens and the name it offers: the folder used last
// while it is still there, else the first usual folder that is there, and a
// name in it that no file has taken yet, so that saving at once overwrites
// nothing.
namespace SaveLocation
{
    // lastUsed: a full path, or anything else when there is none.
    juce::File folder (const juce::String& lastUsed, const juce::Array<juce::File>& usual);

    // name ("orvo-pattern.mid") in folder, or the first of "orvo-pattern 2.mid",
    // "orvo-pattern 3.mid" and so on that is free.
    juce::File freeName (const juce::File& folder, const juce::String& name);
}
