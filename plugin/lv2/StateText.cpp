#include "StateText.h"

#include <algorithm>

namespace StateText
{
    juce::String encode (const juce::MemoryBlock& state)
    {
        return state.toBase64Encoding();
    }

    std::optional<juce::MemoryBlock> decode (const char* data, std::size_t size)
    {
        if (data == nullptr)
            return std::nullopt;

        const auto* end = std::find (data, data + std::min<std::size_t> (size, 0x7fffffff), '\0');
        const auto* dot = std::find (data, end, '.');
        const auto digits = static_cast<std::size_t> (dot - data);
        if (dot == end || digits == 0 || digits > 9 || ! std::all_of (data, dot, [] (char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;

        // Six bits a character: the count the text claims must fit in the
        // characters it has, so that a forged count cannot ask for memory.
        const auto claimed = std::stoul (std::string (data, dot));
        const auto characters = static_cast<std::size_t> (end - dot - 1);
        if (claimed > (characters * 6 + 7) / 8)
            return std::nullopt;

        // The framework's reader skips what is not in its alphabet: such text is not its.
        const auto inAlphabet = [] (char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.';
        };
        if (! std::all_of (dot + 1, end, inAlphabet))
            return std::nullopt;

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (juce::String::fromUTF8 (data, static_cast<int> (end - data))))
            return std::nullopt;
        return block;
    }
}
