#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The state as LV2 hosts keep it: the framework's base-64 text of the
// processor's state ("<bytes>.<characters>"), as its wrapper wrote it, so
// that projects saved before read back unchanged.
namespace StateText
{
    juce::String encode (const juce::MemoryBlock& state);

    // Any bytes a host hands back: the state, or nothing when they are not
    // such a text (the count and the characters disagree, the count is not a
    // number or is too large). The closing zero is optional.
    std::optional<juce::MemoryBlock> decode (const char* data, std::size_t size);
}
