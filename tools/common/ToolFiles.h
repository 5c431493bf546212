#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>
#include <string>

// Files as the tools meet them on the command line: names are bytes, taken
// as they are; what is read must be a regular file; what is written goes
// only where it replaces nothing but a regular file.
namespace ToolFiles
{
    // A path for messages: absolute, its bytes as they are.
    std::string shown (const std::filesystem::path& path);

    // The path as the framework can open it: itself when its name is UTF-8,
    // otherwise the same file or folder reached through /proc/self/fd (whose
    // descriptor stays open for the run). Nothing when it cannot be opened.
    std::optional<juce::File> asJuceFile (const std::filesystem::path& path);

    // The inverse for messages: a file reached through asJuceFile shown with
    // the name it was given.
    std::string shown (const juce::File& file);

    // Where -o writes, checked before any work is done.
    class OutputTarget
    {
    public:
        // "-" is standard output (refused when it is a terminal). Otherwise a
        // regular file, a link to one (which writes the file it leads to), or
        // a new name in a folder that exists; anything else fails with a
        // message that says why.
        static OutputTarget check (const std::filesystem::path& given);

        bool isStandardOutput() const noexcept { return standardOutput; }
        std::string shown() const;

        // Writes the bytes beside the file and moves them into place only when
        // all are written: on failure, with its reason, what was there stays
        // and nothing is left behind.
        void write (const void* data, std::size_t size) const;
        void write (const juce::MemoryBlock& bytes) const { write (bytes.getData(), bytes.getSize()); }

    private:
        OutputTarget() = default;

        std::filesystem::path given, file; // file: the regular file itself, links resolved
        bool standardOutput = false;
        bool replaces = false; // an existing file, else a new name
        unsigned int mode = 0; // of the file it replaces
    };

    // An input file read whole: a regular file no larger than maxBytes, or a
    // failure that names it and says why.
    juce::MemoryBlock readInput (const std::filesystem::path& path, juce::int64 maxBytes, const std::string& what);
}
