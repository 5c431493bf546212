#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

// Reads a model file whole, and only a model file: a regular file (a link to
// one is followed) no larger than maxBytes, read in full and passing
// ModelCheck. A device, a pipe, a folder or a huge file is refused before a
// byte is read, so nothing can block the caller or fill its memory.
// Any thread but the audio thread.
namespace ModelReader
{
    // Well above the largest trained model (a few MB).
    static constexpr juce::int64 maxBytes = 64 * 1024 * 1024;

    enum class Problem
    {
        none,
        missing,
        notAFile, // a folder, device, pipe or socket
        tooLarge,
        unreadable,
        damaged
    };

    struct Result
    {
        std::optional<juce::MemoryBlock> bytes; // set only when problem is none
        Problem problem = Problem::none;
        juce::String reason; // completes "<file> ...", e.g. "is a folder, not a model file"; empty when read
    };

    // The path as bytes, as the file system names it (tools take them from
    // the command line as they are).
    Result read (const std::filesystem::path& file);
    Result read (const juce::File& file);

    // The bytes alone, unchecked, with the same refusals of what is not a
    // model file: for a tool that reports on a damaged model.
    Result readBytes (const std::filesystem::path& file);
}
