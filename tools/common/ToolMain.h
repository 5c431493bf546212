#pragma once

#include <juce_events/juce_events.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the command-line tools share: the command line as given, one way to
// fail with a one-line message and a non-zero exit, and a main that sets up
// the framework around a run.
namespace ToolMain
{
    struct Failure
    {
        std::string message; // bytes: file names in it are as the file system has them
    };

    [[noreturn]] void fail (const std::string& message);
    [[noreturn]] void fail (const juce::String& message);
    [[noreturn]] void fail (const char* message);

    // Bytes as text for a message: control characters and bytes that are not
    // part of valid UTF-8 written as \xNN.
    std::string printable (std::string_view bytes);

    // The arguments as the program got them. On Linux they are bytes: a file
    // name is taken as it is, while anything read as text must be valid
    // UTF-8 (the framework's strings step past the end of malformed text).
    class Arguments
    {
    public:
        Arguments (int argc, char** argv);
        explicit Arguments (std::vector<std::string> arguments);

        int size() const noexcept { return static_cast<int> (args.size()); }
        bool isEmpty() const noexcept { return args.empty(); }
        const std::string& bytes (int i) const { return args.at (static_cast<std::size_t> (i)); }
        bool contains (std::string_view option) const;

        // Argument i as text; fails, naming it, when it is not valid UTF-8.
        juce::String text (int i) const;
        // Argument i as a path, its bytes unchanged.
        std::filesystem::path path (int i) const { return std::filesystem::path (bytes (i)); }

    private:
        std::vector<std::string> args;
    };

    int run (const char* toolName, int argc, char** argv, const std::function<int (const Arguments&)>& body);
}
