/*
 * Chooses the folder a save dialog opens in and a file name there that no existing file has taken.
 */
#include "SaveLocation.h"

namespace SaveLocation
{
    juce::File folder (const juce::String& lastUsed, const juce::Array<juce::File>& usual)
    {
        // A relative path is refused, since juce::File needs a full one.
        if (juce::File::isAbsolutePath (lastUsed) && juce::File (lastUsed).isDirectory())
            return juce::File (lastUsed);
        for (const auto& candidate : usual)
            if (candidate.isDirectory())
                return candidate;
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File freeName (const juce::File& folder, const juce::String& name)
    {
        const auto first = folder.getChildFile (name);
        if (! first.exists())
            return first;

        // For "orvo-pattern.mid", the stem is "orvo-pattern" and the extension ".mid", so the
        // first candidate is "orvo-pattern 2.mid".
        const auto stem = first.getFileNameWithoutExtension();
        const auto extension = first.getFileExtension();
        for (int n = 2; n < 10000; ++n)
            if (const auto candidate = folder.getChildFile (stem + " " + juce::String (n) + extension); ! candidate.exists())
                return candidate;
        // Once every number from 2 to 9999 is taken, the original name comes back even though it
        // exists.
        return first;
    }
}
