#include "Generation.h"

void Generation::loadModel (juce::MemoryBlock bytes, const GeneratorSettings& settings)
{
    // Indexed before the lock: a running generation need not wait for it.
    ModelIndex index (ModelFile (bytes.getData(), bytes.getSize()));
    const juce::ScopedLock lock (modelLock);
    modelData.swapWith (bytes);
    std::swap (modelIndex, index);
    modelLoaded.store (true);
    generateLocked (settings, -1, false);
}

bool Generation::generate (const GeneratorSettings& settings, int voice, bool firstPass)
{
    const juce::ScopedTryLock lock (modelLock);

    if (! lock.isLocked() || ! modelLoaded.load())
        return false;

    generateLocked (settings, voice, firstPass);
    return true;
}

void Generation::generateLocked (const GeneratorSettings& settings, int voice, bool firstPass)
{
    // Built aside from the published pattern and published whole: playback
    // never sees a pattern half generated.
    const ModelFile modelFile (modelData.getData(), modelData.getSize(), &modelIndex);
    workingPattern = patternStore.copy();
    generator.generate (modelFile, settings, voice, firstPass, workingPattern);
    patternStore.publish (workingPattern);
}

void Generation::restore (std::optional<juce::MemoryBlock> modelBytes, const PatternState::Saved& saved)
{
    ModelIndex index;
    if (modelBytes.has_value())
        index = ModelIndex (ModelFile (modelBytes->getData(), modelBytes->getSize()));

    const juce::ScopedLock lock (modelLock);

    if (modelBytes.has_value())
    {
        modelData.swapWith (*modelBytes);
        std::swap (modelIndex, index);
        modelLoaded.store (true);
    }

    patternStore.publish (saved.pattern);
    generator.contextHistories = saved.contexts;
}

PatternState::Saved Generation::save() const
{
    const juce::ScopedLock lock (modelLock); // no generation half-way through
    return { patternStore.copy(), generator.contextHistories };
}

void Generation::seed (juce::int64 seed, bool freshContexts)
{
    const juce::ScopedLock lock (modelLock);
    generator.generatorRandom.setSeed (seed);
    generator.velocityRandom.setSeed (seed ^ 0x5DEECE66DLL);

    if (freshContexts)
        for (auto& context : generator.contextHistories)
            context.assign (1, generator.startToken);
}

Generation::Contexts Generation::getContextHistories() const
{
    const juce::ScopedLock lock (modelLock);
    return generator.contextHistories;
}
