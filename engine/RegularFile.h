#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>

// Reads a file whole when it is a regular file (a link to one is followed)
// no larger than a limit. A device, a pipe, a socket or a folder is refused
// before it is opened, since opening one can block or have effects of its
// own, and a file too large is refused before a byte is read.
// Any thread but the audio thread.
namespace RegularFile
{
    enum class Problem
    {
        none,
        missing,
        notAFile, // a folder, device, pipe or socket
        tooLarge,
        unreadable
    };

    struct Result
    {
        std::optional<juce::MemoryBlock> bytes; // set only when problem is none
        Problem problem = Problem::none;
        juce::String reason; // completes "<file> ...": "does not exist", "is a folder", ...
    };

    // The path as bytes, as the file system names it.
    Result read (const std::filesystem::path& file, juce::int64 maxBytes);

    // What a file's type makes it, when it is not a regular file: "a folder",
    // "a named pipe", "a socket", "a device"; empty for a regular file.
    juce::String kindOf (unsigned int mode);
}
