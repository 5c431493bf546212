#pragma once

#include "FeelTable.h"
#include "ModelIndex.h"
#include "PatternBank.h"
#include "PatternEdit.h"
#include "PatternState.h"
#include "VariationGenerator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <span>

// The one owner of everything generation touches: the loaded model's bytes,
// the lock that guards them and every running generation, the generator with
// its random generators and context histories, and the published pattern.
// Generation never runs on the audio thread; the audio thread only reads the
// pattern bank, which never blocks.
class Generation
{
public:
    using Contexts = std::array<std::vector<StepToken>, Pattern::numVariations>;

    // Any thread but the audio thread; waits for a running generation. Swaps
    // in the bytes of a model file, with its feel (empty: it plays on the
    // grid), and regenerates every variation from them.
    void loadModel (juce::MemoryBlock bytes, const GeneratorSettings& settings, FeelTable feel = {});

    enum class Result
    {
        generated,
        busy, // another thread holds the lock (a host saving or restoring): nothing changed
        noModel // nothing loaded to generate from
    };

    // Any thread but the audio thread (the processor's message thread):
    // voice -1 regenerates every unlocked voice, 0-10 that voice. Never waits:
    // a request that finds the lock held changes nothing and answers busy,
    // and the thread that lets the lock go then calls whenFreed, once.
    Result generate (const GeneratorSettings& settings, int voice, bool firstPass);

    // Before any thread generates: what tells the owner that a request that
    // answered busy may be made again. Called on whichever thread lets the
    // lock go (a host's), so it must only hand the news on.
    void setWhenFreed (std::function<void()> callback) { whenFreed = std::move (callback); }

    // Holds the lock for as long as it lives, as saving and restoring do; on
    // letting it go, tells a request that found it held.
    class Hold
    {
    public:
        explicit Hold (const Generation& owner);
        ~Hold();

    private:
        const Generation& generation;
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    // Any thread but the audio thread; waits for a running generation.
    // Applies hand edits to the pattern and publishes it whole, with the ranks
    // rebuilt for patternLength, as a generation does. newUndoStep: what undo
    // brings back is the pattern before these edits; false when they go on
    // the last edit's gesture, whose starting point stays. Returns whether
    // anything changed.
    bool edit (std::span<const PatternEdit> edits, int patternLength, bool newUndoStep);

    // Any thread but the audio thread; waits for a running generation. Brings
    // back the pattern (and contexts) from before the last edit or
    // generation; the one undone takes its place, so a second undo redoes it.
    // False when there is nothing to undo.
    bool undo();
    bool canUndo() const;

    // Any thread but the audio thread; waits for a running generation. Puts a
    // saved pattern and its contexts in place, with the model they came from
    // when its bytes are given, with its feel (otherwise the loaded model and
    // feel stay). A restored pattern has nothing to undo.
    void restore (std::optional<juce::MemoryBlock> modelBytes, const PatternState::Saved& saved, FeelTable feel = {});

    // Any thread but the audio thread: the pattern with the contexts it was
    // generated with, taken together.
    PatternState::Saved save() const;

    // Any thread but the audio thread: seeds both random generators and, with
    // freshContexts, starts every context from the start marker again, so that
    // what follows depends on the seed alone.
    void seed (juce::int64 seed, bool freshContexts);

    Contexts getContextHistories() const;
    bool isModelLoaded() const noexcept { return modelLoaded.load(); }

    // Any thread but the audio thread; waits for a running generation: the
    // loaded model's feel, empty when it has none.
    FeelTable feelTable() const;

    // Any thread, never blocks: how far ahead of its step the loaded model's
    // earliest hit may fall, in sixteenths (0 without feel).
    double largestEarlyOffset() const noexcept { return feelEarliest.load(); }

    // Any thread, never blocks: the published pattern.
    const PatternBank& getPatternBank() const noexcept { return patternBank; }

    // Any thread, never blocks: counts the publications of the pattern
    // (generations, edits, undos, restores), so a reader can tell it changed.
    std::uint32_t getPatternVersion() const noexcept { return patternVersion.load(); }

private:
    void generateLocked (const GeneratorSettings& settings, int voice, bool firstPass);
    void publishLocked (const PatternSnapshot& pattern);
    void swapFeelLocked (FeelTable& newFeel);
    PatternState::Saved currentLocked() const;
    void copyCurrentLocked (PatternState::Saved& into) const; // the pattern and contexts, no model named
    void keepForUndoLocked(); // the current pattern and contexts become what undo brings back

    mutable juce::CriticalSection modelLock;
    mutable std::atomic<bool> refusedWhileHeld { false };
    std::function<void()> whenFreed;
    juce::MemoryBlock modelData;
    ModelIndex modelIndex; // of modelData, built with it
    FeelTable feel; // of modelData, loaded with it
    std::atomic<double> feelEarliest { 0.0 };
    std::atomic<bool> modelLoaded { false };
    VariationGenerator generator;
    PatternSnapshot workingPattern;
    PatternBank patternBank;
    std::optional<PatternState::Saved> undoState; // guarded by modelLock
    std::atomic<std::uint32_t> patternVersion { 0 };
};
