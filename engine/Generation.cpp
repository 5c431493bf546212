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

void Generation::loadModel (juce::MemoryBlock bytes, const GeneratorSettings& settings)
{
    const Hold hold (*this);
    modelData.swapWith (bytes);
    modelLoaded.store (true);
    generateLocked (settings, -1, false);
}

Generation::Result Generation::generate (const GeneratorSettings& settings, int voice, bool firstPass)
{
    auto run = [&] {
        if (! modelLoaded.load())
            return Result::noModel;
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
    // Built aside from the published pattern and published whole: playback
    // never sees a pattern half generated.
    const ModelFile modelFile (modelData.getData(), modelData.getSize());
    workingPattern = patternStore.copy();
    generator.generate (modelFile, settings, voice, firstPass, workingPattern);
    patternStore.publish (workingPattern);
}

void Generation::restore (std::optional<juce::MemoryBlock> modelBytes, const PatternState::Saved& saved)
{
    const Hold hold (*this);

    if (modelBytes.has_value())
    {
        modelData.swapWith (*modelBytes);
        modelLoaded.store (true);
    }

    patternStore.publish (saved.pattern);
    generator.contextHistories = saved.contexts;
}

PatternState::Saved Generation::save() const
{
    const Hold hold (*this); // no generation half-way through
    return { patternStore.copy(), generator.contextHistories };
}

void Generation::seed (juce::int64 seed, bool freshContexts)
{
    const Hold hold (*this);
    generator.generatorRandom.setSeed (seed);
    generator.velocityRandom.setSeed (seed ^ 0x5DEECE66DLL);

    if (freshContexts)
        for (auto& context : generator.contextHistories)
            context.assign (1, generator.startToken);
}

Generation::Contexts Generation::getContextHistories() const
{
    const Hold hold (*this);
    return generator.contextHistories;
}
