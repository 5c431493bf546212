#pragma once

#include "ModelReader.h"

#include <juce_events/juce_events.h>

// What became of the model last chosen. A chosen model that cannot be used
// (missing, not a file, too large, unreadable, damaged) leaves the model that
// was playing in place; so does a saved project whose model is no longer in
// the catalogue. The window reads this to tell the user why.
struct ModelStatus
{
    enum class Problem
    {
        none,
        missing,
        notAFile,
        tooLarge,
        unreadable,
        damaged,
        notInCatalogue // a restored project's model, gone from the folders
    };

    Problem problem = Problem::none;
    int chosen = -1; // catalogue index of the model asked for; -1 when it is not in the catalogue
    juce::String chosenName; // as the menu shows it, or as the project saved it
    juce::File chosenFile; // empty when it is not in the catalogue
    int playing = -1; // catalogue index of the model generating now; -1 when none is loaded
    juce::String playingName;
    juce::String reason; // completes "<file> ...": "is damaged: ...", "does not exist"; empty when it plays
    juce::String message; // one sentence for the user; empty when the chosen model plays

    static Problem problemOf (ModelReader::Problem problem);
    static const char* problemKey (Problem problem); // "damaged", ...: for the page

    // What the page gets: {problem, chosen, chosenName, playing, playingName, message}.
    juce::var toVar() const;
};

// The status, set on the thread that loads or restores and read on the
// message thread; every change is broadcast on the message thread to
// whoever listens (the editor), so that the listener list is only ever
// touched there, whichever thread the host restores on.
class ModelStatusBoard : public juce::ChangeBroadcaster,
                         private juce::AsyncUpdater
{
public:
    // Any thread but the audio thread.
    void set (ModelStatus status);
    ModelStatus get() const;

    // Message thread: broadcasts a change still pending now (tests).
    void deliverPendingChange() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override { sendSynchronousChangeMessage(); }

    juce::CriticalSection lock;
    ModelStatus current;
};
