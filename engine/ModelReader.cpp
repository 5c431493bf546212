/*
 * Turns a path into a model file's bytes or a reason for refusing it. readBytes maps RegularFile's
 * refusals onto this reader's Problem values and rewords their reasons. read adds a ModelCheck
 * pass and drops the bytes of a damaged file. The juce::File overload converts the path and takes
 * the same route.
 */
#include "ModelReader.h"
#include "ModelCheck.h"
#include "ModelFile.h"
#include "RegularFile.h"

ModelReader::Result ModelReader::read (const std::filesystem::path& file)
{
    auto r = readBytes (file);
    if (! r.bytes.has_value())
        return r;

    // The ModelFile only views the bytes r still holds, so the check runs before any reset.
    const auto check = ModelCheck::check (ModelFile (r.bytes->getData(), r.bytes->getSize()));
    if (! check.ok)
    {
        r.bytes.reset();
        r.problem = Problem::damaged;
        r.reason = "is damaged: " + check.problem;
    }
    return r;
}

ModelReader::Result ModelReader::readBytes (const std::filesystem::path& file)
{
    auto read = RegularFile::read (file, maxBytes);

    Result r;
    switch (read.problem)
    {
        case RegularFile::Problem::none: break;
        case RegularFile::Problem::missing: r.problem = Problem::missing; break;
        case RegularFile::Problem::notAFile: r.problem = Problem::notAFile; break;
        case RegularFile::Problem::tooLarge: r.problem = Problem::tooLarge; break;
        case RegularFile::Problem::unreadable: r.problem = Problem::unreadable; break;
    }

    if (r.problem != Problem::none)
    {
        // Reworded so the message names a model file: ", not a file" becomes ", not a model file",
        // a tooLarge reason gains ": not a model", and others pass through unchanged.
        r.reason = read.problem == RegularFile::Problem::notAFile ? read.reason.replace (", not a file", ", not a model file")
                 : read.problem == RegularFile::Problem::tooLarge ? read.reason + ": not a model"
                                                                  : read.reason;
        return r;
    }

    r.bytes = std::move (read.bytes);
    return r;
}

ModelReader::Result ModelReader::read (const juce::File& file)
{
    return read (std::filesystem::path (file.getFullPathName().toStdString()));
}
