// State: parameter values in the framework's XML block, plus the pattern.
#include "PluginProcessor.h"
#include "PatternState.h"

void KadenzoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.appendChild (PatternState::toValueTree (generation.save()), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KadenzoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto saved = PatternState::fromValueTree (tree.getChildWithName (PatternState::elementType));

    // Our own element is taken out so the next save writes a fresh one.
    for (auto child = tree.getChildWithName (PatternState::elementType); child.isValid();
         child = tree.getChildWithName (PatternState::elementType))
        tree.removeChild (child, nullptr);

    const juce::ScopedLock lock (restoreLock);

    // Without a pattern (an older save) the values' own reactions decide it.
    if (! saved.has_value())
    {
        parameters.replaceState (tree);
        return;
    }

    // One sequence, on whatever thread the host calls: the values, then the
    // saved model, then the saved pattern and contexts. The values' changes
    // made here set off no reload or regeneration of their own.
    {
        const quodl::ParameterListener::ScopedQuiet quiet (listeners());
        parameters.replaceState (tree);
    }

    generation.restore (readModel (ParameterValue::integer (table.model)), *saved);
}
