#pragma once

#include "ModelIndex.h"
#include "PatternBank.h"
#include "PatternEdit.h"
#include "PatternState.h"
#include "VariationGenerator.h"

#include <juce_core/juce_core.h>

#include <atomic>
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
    // in the bytes of a model file and regenerates every variation from them.
    void loadModel (juce::MemoryBlock bytes, const GeneratorSettings& settings);

    // Any thread but the audio thread (the processor's message thread):
    // voice -1 regenerates every unlocked voice, 0-10 that voice. Returns false, changing nothing, while another thread generates
    // or before a model is loaded: such a request is dropped, not queued.
    bool generate (const GeneratorSettings& settings, int voice, bool firstPass);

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
    // when its bytes are given (otherwise the loaded model stays). A restored
    // pattern has nothing to undo.
    void restore (std::optional<juce::MemoryBlock> modelBytes, const PatternState::Saved& saved);

    // Any thread but the audio thread: the pattern with the contexts it was
    // generated with, taken together.
    PatternState::Saved save() const;

    // Any thread but the audio thread: seeds both random generators and, with
    // freshContexts, starts every context from the start marker again, so that
    // what follows depends on the seed alone.
    void seed (juce::int64 seed, bool freshContexts);

    Contexts getContextHistories() const;
    bool isModelLoaded() const noexcept { return modelLoaded.load(); }

    // Any thread, never blocks: the published pattern.
    const PatternBank& getPatternBank() const noexcept { return patternStore; }

    // Any thread, never blocks: counts the publications of the pattern
    // (generations, edits, undos, restores), so a reader can tell it changed.
    std::uint32_t getPatternVersion() const noexcept { return patternVersion.load(); }

private:
    void generateLocked (const GeneratorSettings& settings, int voice, bool firstPass);
    void publishLocked (const PatternSnapshot& pattern);
    PatternState::Saved currentLocked() const;

    mutable juce::CriticalSection modelLock;
    juce::MemoryBlock modelData;
    ModelIndex modelIndex; // of modelData, built with it
    std::atomic<bool> modelLoaded { false };
    VariationGenerator generator;
    PatternSnapshot workingPattern;
    PatternBank patternStore;
    std::optional<PatternState::Saved> undoState; // guarded by modelLock
    std::atomic<std::uint32_t> patternVersion { 0 };
};
