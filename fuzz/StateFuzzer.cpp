// Arbitrary bytes as a saved state block, read the way setStateInformation
// reads one; any pattern it yields is played back and saved again. Built with
// libFuzzer and AddressSanitizer: a crash, a read out of bounds or a failed
// check below is a finding.
#include "PatternBank.h"
#include "StateBlock.h"
#include "StepRenderer.h"
#include "XmlSafety.h"

#include <climits>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    // Elements only: the reader makes text elements without going deeper.
    int treeDepth (const juce::XmlElement& e)
    {
        int deepest = 0;
        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                deepest = std::max (deepest, treeDepth (*child));
        return deepest + 1;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;

    // The measure never says shallower than what the reader builds.
    if (size > 8)
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8, (int) size - 8);
        if (XmlSafety::canParse (text))
            if (const auto xml = juce::parseXML (text))
                check (treeDepth (*xml) <= *XmlSafety::nestingDepth (text));
    }

    const auto restored = StateBlock::read (data, (int) size, "OrvoDrums");
    if (! restored.has_value() || ! restored->pattern.has_value())
        return 0;

    // The pattern read back plays: every step of every voice and variation.
    const auto& saved = *restored->pattern;
    PatternBank bank;
    bank.publish (saved.pattern);
    const auto reader = bank.read();
    for (int length : { 1, 7, 16, 32 })
    {
        RenderSettings settings;
        settings.patternLength = length;
        settings.densityMain = 50;
        for (int v = 0; v < Pattern::numVariations; ++v)
            for (int step = 0; step < 64; ++step)
                for (int voice = 0; voice < Voices::count; ++voice)
                {
                    const auto m = StepRenderer::render (settings, reader.pattern(), voice, step, v);
                    check (m.valid == 0 || (m.velocity >= 0 && m.velocity <= 127));
                }
    }

    // And saving it again gives back the same pattern and contexts.
    const auto again = PatternState::fromValueTree (PatternState::toValueTree (saved));
    check (again.has_value() && again->pattern == saved.pattern && again->contexts == saved.contexts);
    return 0;
}
