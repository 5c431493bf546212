/*
 * Turns the trainer's inputs into files to read. A list file is split into lines, each resolved
 * against the list's own folder. A folder is walked recursively for MIDI names, with each folder
 * visited once by device and inode so that linked folders and link cycles end. Each chosen file is
 * read whole under a size cap, parsed as MIDI, and handed to DrumCorpus for its steps. identity
 * gives paths a comparable form so that callers can tell when two spellings name the same file.
 */
#include "InputFiles.h"
#include "RegularFile.h"
#include "ToolFiles.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace
{
    // Far above any drum loop or list; a file this large is a mistake.
    constexpr juce::int64 maxInputBytes = 64 * 1024 * 1024;

    bool isMidiName (const std::string& name)
    {
        // The suffix is matched case-sensitively against these four spellings only, so a name
        // ending in ".Mid" is not taken as MIDI.
        for (const char* extension : { ".mid", ".midi", ".MID", ".MIDI" })
        {
            const std::string e (extension);
            if (name.size() >= e.size() && name.compare (name.size() - e.size(), e.size(), e) == 0)
                return true;
        }
        return false;
    }

    // Every MIDI file below folder, links followed, each folder once.
    void collect (const InputFiles::Path& folder, std::set<std::pair<dev_t, ino_t>>& seen, std::vector<InputFiles::Path>& found)
    {
        struct stat info
        {};
        // stat follows links, so a linked folder is keyed by its target's device and inode. A
        // folder already in seen, whether reached by a second link or through a cycle, returns at
        // once.
        if (::stat (folder.c_str(), &info) != 0 || ! seen.insert ({ info.st_dev, info.st_ino }).second)
            return;

        auto* dir = ::opendir (folder.c_str());
        if (dir == nullptr)
            return;

        // The names are gathered and the directory closed before any recursion, so only one
        // directory handle is open at a time however deep the tree goes.
        std::vector<std::string> names;
        while (const auto* entry = ::readdir (dir))
            if (std::string name (entry->d_name); name != "." && name != "..")
                names.push_back (name);
        ::closedir (dir);

        for (const auto& name : names)
        {
            const auto path = folder / name;
            // An entry that cannot be stat'ed (vanished, or a dangling link) is skipped without a
            // message.
            if (::stat (path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR (info.st_mode))
                collect (path, seen, found);
            else if (isMidiName (name))
                found.push_back (path);
        }
    }

    std::string trimmed (const std::string& line)
    {
        const auto first = line.find_first_not_of (" \t\r");
        if (first == std::string::npos)
            return {};
        // For example, " a.mid\r" gives first 1 and last 5, so the substring is 5 characters long:
        // "a.mid". A line that is all blanks returned empty above.
        return line.substr (first, line.find_last_not_of (" \t\r") - first + 1);
    }
}

std::vector<InputFiles::Path> InputFiles::listed (const Path& list)
{
    const auto bytes = ToolFiles::readInput (list, maxInputBytes, "the list ");
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    std::vector<Path> paths;
    const auto folder = std::filesystem::absolute (list).parent_path();
    std::size_t start = 0;
    while (start < text.size())
    {
        // On a last line without a newline, find returns npos; min clamps it to the text's size,
        // so that line still counts and start then moves past the end.
        const auto end = std::min (text.find ('\n', start), text.size());
        // Blank and whitespace-only lines are dropped. A relative line is joined to the list's
        // folder, while an absolute line replaces it under the path / rules.
        if (const auto line = trimmed (text.substr (start, end - start)); ! line.empty())
            paths.push_back (folder / line);
        start = end + 1;
    }
    return paths;
}

std::vector<InputFiles::Path> InputFiles::midiFiles (const std::vector<Path>& inputs)
{
    std::vector<Path> files;
    for (const auto& input : inputs)
    {
        struct stat info
        {};
        if (::stat (input.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
        {
            // seen is fresh for each input, so two inputs whose folders overlap both collect the
            // shared files.
            std::set<std::pair<dev_t, ino_t>> seen;
            std::vector<Path> found;
            collect (input, seen, found);
            // Sorting by the native path bytes gives an order that does not depend on readdir's
            // order.
            std::sort (found.begin(), found.end(), [] (const Path& a, const Path& b) { return a.native() < b.native(); });
            files.insert (files.end(), found.begin(), found.end());
        }
        else
        {
            // Anything that is not a folder passes through as given, even a path that does not
            // exist; read reports its problem later.
            files.push_back (input);
        }
    }
    return files;
}

DrumCorpus::FileResult InputFiles::read (const Path& file, const std::map<int, int>& voiceMap, int minVelocity)
{
    DrumCorpus::FileResult result;
    const auto bytes = RegularFile::read (file, maxInputBytes);
    if (! bytes.bytes.has_value())
    {
        result.problem = bytes.reason;
        return result;
    }

    juce::MemoryInputStream in (*bytes.bytes, false);
    juce::MidiFile midi;
    if (! midi.readFrom (in, false))
    {
        result.problem = "is not a MIDI file";
        return result;
    }
    return DrumCorpus::readMidi (midi, voiceMap, minVelocity);
}

InputFiles::Path InputFiles::identity (const Path& file)
{
    // lexically_normal removes "." and ".." by text alone, without the file system, so links are
    // not resolved and two links to one file stay distinct.
    return std::filesystem::absolute (file).lexically_normal();
}
