#pragma once

#include "DrumCorpus.h"

#include <filesystem>
#include <vector>

// The trainer's inputs as the command line and list files name them: paths
// are bytes, taken as they are, and only regular files are read.
namespace InputFiles
{
    using Path = std::filesystem::path;

    // The paths a list file names, one a line, relative to the list's folder.
    std::vector<Path> listed (const Path& list);

    // Each input that is a folder replaced by the MIDI files (*.mid, *.midi)
    // anywhere below it, in order of their paths; other inputs as they are.
    std::vector<Path> midiFiles (const std::vector<Path>& inputs);

    // One input read as drum steps; when nothing came of it, the result's
    // problem says why ("does not exist", "is not a MIDI file", ...).
    DrumCorpus::FileResult read (const Path& file, const std::map<int, int>& voiceMap, int minVelocity);

    // The same file however the path was written (relative, with "..").
    Path identity (const Path& file);
}
