// State: parameter values in the framework's XML block, plus the pattern.
#include "PluginProcessor.h"
#include "PatternState.h"
#include "StateBlock.h"

void KadenzoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.appendChild (PatternState::toValueTree (generation.save()), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KadenzoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // An unusable block (damaged, foreign, or nested too deeply to parse
    // safely) changes nothing.
    const auto restored = StateBlock::read (data, sizeInBytes, parameters.state.getType());
    if (! restored.has_value())
        return;

    const juce::ScopedLock lock (restoreLock);

    // Without a pattern (an older save) the values' own reactions decide it.
    if (! restored->pattern.has_value())
    {
        parameters.replaceState (restored->tree);
        announceRestoredValues();
        return;
    }

    // One sequence, on whatever thread the host calls: the values, then the
    // saved model, then the saved pattern and contexts. The values' changes
    // made here set off no reload or regeneration of their own.
    {
        const quodl::ParameterListener::ScopedQuiet quiet (listeners());
        parameters.replaceState (restored->tree);
    }

    generation.restore (readModel (ParameterValue::integer (table.model)), *restored->pattern);
    announceRestoredValues();
}

// The framework tells an LV2 host only the values a restore changed.
void KadenzoAudioProcessor::announceRestoredValues()
{
    if (hostLearnsValuesOnlyFromChanges)
        hostValueAnnouncer.announce();
}
