#include "Generation.h"

Generation::Hold::Hold (const Generation& owner) : generation (owner)
{
    generation.modelLock.enter();
}

Generation::Hold::~Hold()
{
    generation.modelLock.exit();
    if (generation.refusedWhileHeld.exchange (false) && generation.whenFreed)
        generation.whenFreed();
}

void Generation::loadModel (juce::MemoryBlock bytes, const GeneratorSettings& settings, FeelTable newFeel)
{
    // Indexed before the lock: a running generation need not wait for it.
    ModelIndex index (ModelFile (bytes.getData(), bytes.getSize()));
    const Hold hold (*this);
    const auto hadModel = modelLoaded.load();
    modelData.swapWith (bytes);
    std::swap (modelIndex, index);
    swapFeelLocked (newFeel);
    modelLoaded.store (true);

    // The first model's pattern replaces no pattern worth going back to.
    if (hadModel)
        keepForUndoLocked();

    generateLocked (settings, -1, false);
}

Generation::Result Generation::generate (const GeneratorSettings& settings, int voice, bool firstPass)
{
    auto run = [&] {
        if (! modelLoaded.load())
            return Result::noModel;
        keepForUndoLocked();
        generateLocked (settings, voice, firstPass);
        return Result::generated;
    };

    {
        const juce::ScopedTryLock lock (modelLock);
        if (lock.isLocked())
            return run();
    }

    // Held elsewhere: ask to be told when it is let go, then look once more,
    // since it may have been let go before the asking was seen.
    refusedWhileHeld.store (true);
    const juce::ScopedTryLock lock (modelLock);
    if (! lock.isLocked())
        return Result::busy;

    refusedWhileHeld.store (false);
    return run();
}

void Generation::generateLocked (const GeneratorSettings& settings, int voice, bool firstPass)
{
    // Built in a buffer of the bank that nobody reads and published whole:
    // playback never sees a pattern half generated, and the pattern is not
    // copied on its way.
    const ModelFile modelFile (modelData.getData(), modelData.getSize(), &modelIndex);
    generator.generate (modelFile, settings, voice, firstPass, patternBank.beginChange());
    patternBank.publishChange (feel);
    patternVersion.fetch_add (1);
}

void Generation::publishLocked (const PatternSnapshot& pattern)
{
    // Drawn here, never on the audio thread: every publication of a pattern
    // carries the draws it plays with.
    patternBank.publish (pattern, feel);
    patternVersion.fetch_add (1);
}

void Generation::copyCurrentLocked (PatternState::Saved& into) const
{
    {
        const auto reader = patternBank.read();
        into.pattern = reader.pattern();
    }
    into.contexts = generator.getContexts();
    into.modelFile = {};
    into.usersOwnModel = false;
}

void Generation::keepForUndoLocked()
{
    // Copied over the last one in place: no temporary copy of the pattern,
    // and the contexts reuse the memory they had.
    if (! undoState.has_value())
        undoState.emplace();

    copyCurrentLocked (*undoState);
}

PatternState::Saved Generation::currentLocked() const
{
    PatternState::Saved current;
    copyCurrentLocked (current);
    return current;
}

bool Generation::edit (std::span<const PatternEdit> edits, int patternLength, bool newUndoStep)
{
    const Hold hold (*this);
    auto before = currentLocked();
    workingPattern = before.pattern;

    auto changed = false;
    for (const auto& e : edits)
    {
        if (! PatternEdits::apply (workingPattern, e))
            continue;
        changed = true;
        generator.followEdit (e.variation, e.step, workingPattern.step (e.variation, e.step).hits);
    }

    if (! changed)
        return false;

    if (newUndoStep || ! undoState.has_value())
        undoState = std::move (before);

    PatternRanks::rebuild (workingPattern, patternLength);
    publishLocked (workingPattern);
    return true;
}

bool Generation::undo()
{
    const Hold hold (*this);
    if (! undoState.has_value())
        return false;

    auto undone = currentLocked();
    generator.setContexts (undoState->contexts);
    publishLocked (undoState->pattern);
    undoState = std::move (undone);
    return true;
}

bool Generation::canUndo() const
{
    const Hold hold (*this);
    return undoState.has_value();
}

void Generation::restore (std::optional<juce::MemoryBlock> modelBytes, const PatternState::Saved& saved, FeelTable newFeel)
{
    ModelIndex index;
    if (modelBytes.has_value())
        index = ModelIndex (ModelFile (modelBytes->getData(), modelBytes->getSize()));

    const Hold hold (*this);

    if (modelBytes.has_value())
    {
        modelData.swapWith (*modelBytes);
        std::swap (modelIndex, index);
        swapFeelLocked (newFeel);
        modelLoaded.store (true);
    }

    publishLocked (saved.pattern);
    generator.restoreContexts (saved.contexts);
    undoState.reset();
}

PatternState::Saved Generation::save() const
{
    const Hold hold (*this); // no generation half-way through
    return currentLocked();
}

void Generation::seed (juce::int64 seed, bool freshContexts)
{
    const Hold hold (*this);
    generator.seed (seed, seed ^ 0x5DEECE66DLL);

    if (freshContexts)
        generator.restartContexts();
}

Generation::Contexts Generation::getContextHistories() const
{
    const Hold hold (*this);
    return generator.getContexts();
}

void Generation::swapFeelLocked (FeelTable& newFeel)
{
    std::swap (feel, newFeel);
    feelEarliest.store (feel.largestEarlyOffset());
}

FeelTable Generation::feelTable() const
{
    const Hold hold (*this);
    return feel;
}
