/*
 * Implements failure, byte escaping and the shared main for the command-line tools. fail throws a
 * Failure that run catches; run prints it as one line after the tool's name and returns exit
 * status 1. printable and Arguments::text keep bytes that are not valid UTF-8 out of messages and
 * framework strings.
 */
#include "ToolMain.h"
#include "Utf8Text.h"

#include <cstdio>
#include <iostream>

void ToolMain::fail (const std::string& message) { throw Failure { message }; }
void ToolMain::fail (const juce::String& message) { throw Failure { message.toStdString() }; }
void ToolMain::fail (const char* message) { throw Failure { message }; }

std::string ToolMain::printable (std::string_view bytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto b = static_cast<unsigned char> (bytes[i]);
        // The longest valid UTF-8 sequence that starts here, if any.
        std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4
                                      : b >= 0xE0     ? 3
                                                      : 2;
        if (i + length <= bytes.size() && b >= 0x20 && b != 0x7F && Utf8Text::isValid (bytes.substr (i, length)))
        {
            out.append (bytes.substr (i, length));
            i += length;
            continue;
        }
        // Rejected bytes are escaped one at a time, so 'a', 0xFF and a newline become a\xFF\x0A. A
        // sequence cut off at the end is escaped byte by byte too.
        char escaped[5];
        std::snprintf (escaped, sizeof (escaped), "\\x%02X", b);
        out += escaped;
        ++i;
    }
    return out;
}

ToolMain::Arguments::Arguments (int argc, char** argv)
{
    // argv[0], the program's name, is skipped, so index 0 is the first argument the user typed.
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);
}

ToolMain::Arguments::Arguments (std::vector<std::string> arguments) : args (std::move (arguments)) {}

bool ToolMain::Arguments::contains (std::string_view option) const
{
    for (const auto& a : args)
        if (a == option)
            return true;
    return false;
}

juce::String ToolMain::Arguments::text (int i) const
{
    const auto& a = bytes (i);
    if (! Utf8Text::isValid (a))
        fail ("argument " + std::to_string (i + 1) + " ('" + printable (a) + "') is not valid UTF-8 text; only file names may hold other bytes");
    return juce::String::fromUTF8 (a.data(), static_cast<int> (a.size()));
}

int ToolMain::run (const char* toolName, int argc, char** argv, const std::function<int (const Arguments&)>& body)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const Arguments args (argc, argv);

    try
    {
        return body (args);
    }
    catch (const Failure& f)
    {
        // Flushes standard output before the message so earlier output appears first. Only Failure
        // is caught; other exceptions leave run.
        std::cout.flush();
        std::cerr << toolName << ": " << f.message << "\n";
        return 1;
    }
}
