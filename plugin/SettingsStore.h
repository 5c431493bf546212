#pragma once

#include <juce_core/juce_core.h>

// The user's interface preferences (the colour theme): one JSON object in
// <application data>/Orvo/Vuded/.settings, shared by every instance and every
// run of every host. Nothing is held in memory: each call reads the file
// again, so a value stored by another instance is seen and kept.
class SettingsStore
{
public:
    static constexpr const char* companyFolderName = "Orvo";
    static constexpr const char* productFolderName = "Vuded";
    static constexpr const char* fileName = ".settings";

    // Deeper nesting of arrays and objects (the file's own object is the first
    // level) is refused when reading and when storing: the framework's JSON
    // reader recurses once per level. Far beyond any setting in use.
    static constexpr int maxDepth = 64;
    // A settings file is a few dozen bytes; anything this large is not one.
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    // Any thread: the store in the user's application-data folder.
    SettingsStore();
    // Any thread: the store below another folder in place of the application-data folder (tests).
    explicit SettingsStore (const juce::File& applicationDataFolder);

    // Any thread: the settings file's path.
    juce::File getFile() const;

    // Message thread. True when the file holds an object with a member of this
    // name, whose value is then copied into value; false, with value left as it
    // was, for every problem (no file, a folder in its place, unreadable,
    // invalid JSON, not an object, no such member).
    bool load (const juce::String& name, juce::var& value) const;

    // Message thread. Stores value under name (replacing an earlier value in
    // place, other members kept in their order) and answers whether the file
    // was written. Stores are serialised across processes by an advisory lock
    // on lockFileName beside the file, so that each one reads what the last
    // wrote; one that cannot take it within lockTimeoutMs fails. A file that
    // cannot be read as an object is never overwritten: it is first kept
    // beside as damagedFileName (with "-2", "-3" ... when that name is taken)
    // and a fresh object holding only this setting is written; when no copy
    // can be kept the store fails. A value JSON cannot hold, or one nested
    // too deeply to be read back, is refused and the file left as it was.
    // The text is written to a temporary file and renamed over the settings
    // file: a reader sees the old file or the new one, never a part.
    bool store (const juce::String& name, const juce::var& value) const;

    static constexpr const char* lockFileName = ".settings.lock";
    static constexpr const char* damagedFileName = ".settings.damaged";
    static constexpr int lockTimeoutMs = 2000;

private:
    struct Contents
    {
        enum class Kind
        {
            absent, // nothing at the path
            empty, // an empty file: nothing to keep
            folder, // a folder in the file's place
            object, // a readable settings object: object
            damaged // anything else: unreadable, invalid, too large or deep, not an object, not a regular file
        };

        Kind kind = Kind::absent;
        juce::var object;
    };

    // What is at the settings path. Opens only a regular file, and never waits
    // on one (a pipe put in the file's place reads as damaged).
    Contents read() const;
    // Keeps what is at the settings path under the first free damaged name; false when it cannot.
    bool keepDamagedCopy() const;

    static bool isStorable (const juce::var& value, int depth);

    juce::File folder;
};
