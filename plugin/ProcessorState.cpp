// State: parameter values in the framework's XML block, plus the pattern.
#include "PluginProcessor.h"
#include "PatternState.h"
#include "StateBlock.h"

void KadenzoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    auto saved = generation.save();
    if (const auto playing = playingModel.load(); playing >= 0 && playing < static_cast<int> (modelCatalogue.size()))
    {
        saved.modelFile = modelFiles[playing].getFileName();
        saved.usersOwnModel = modelCatalogue[static_cast<std::size_t> (playing)].usersOwn;
    }
    state.appendChild (PatternState::toValueTree (saved), nullptr);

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
    std::optional<int> index;
    {
        const quodl::ParameterListener::ScopedQuiet quiet (listeners());
        parameters.replaceState (restored->tree);

        // The user's models may have changed since: the model is found by
        // its file, and the menu shows the one that plays.
        index = savedModelIndex (*restored->pattern, ParameterValue::integer (table.model));
        if (index.has_value())
            ParameterValue::setNotifying (table.model, table.model.convertTo0to1 (static_cast<float> (*index)));
        else if (const auto playing = playingModel.load(); playing >= 0)
            ParameterValue::setNotifying (table.model, table.model.convertTo0to1 (static_cast<float> (playing)));
    }

    if (! index.has_value())
    {
        // Gone from both folders: the saved pattern plays, and new patterns
        // come from the model already loaded, as for any model that cannot be read.
        generation.restore (std::nullopt, *restored->pattern);
        reportMissingSavedModel (*restored->pattern);
        announceRestoredValues();
        return;
    }

    auto read = readModel (*index);
    auto feel = read.bytes.has_value() ? readFeel (*index) : FeelTable();
    generation.restore (read.bytes.has_value() ? std::optional<juce::MemoryBlock> (std::move (*read.bytes)) : std::nullopt, *restored->pattern,
                        std::move (feel));
    reportModel (*index, read);
    announceRestoredValues();
}

// The framework tells an LV2 host only the values a restore changed.
void KadenzoAudioProcessor::announceRestoredValues()
{
    if (hostLearnsValuesOnlyFromChanges)
        hostValueAnnouncer.announce();
}

std::optional<int> KadenzoAudioProcessor::savedModelIndex (const PatternState::Saved& saved, int savedIndex) const
{
    if (saved.modelFile.isEmpty())
        return savedIndex; // a save from before projects named their model

    auto names = [&] (int i) {
        const auto& entry = modelCatalogue[static_cast<std::size_t> (i)];
        return entry.file.getFileName() == saved.modelFile && entry.usersOwn == saved.usersOwnModel;
    };

    const auto count = static_cast<int> (modelCatalogue.size());
    if (savedIndex >= 0 && savedIndex < count && names (savedIndex))
        return savedIndex;
    for (int i = 0; i < count; ++i)
        if (names (i))
            return i;
    return std::nullopt;
}

void KadenzoAudioProcessor::reportMissingSavedModel (const PatternState::Saved& saved)
{
    ModelReader::Result gone;
    gone.problem = ModelReader::Problem::missing;
    gone.reason = juce::String ("is no longer in ") + (saved.usersOwnModel ? "your model folder" : "the plug-in's models")
                + "; the project's pattern plays as saved";
    reportModel (-1, gone, ModelCatalogue::displayName (saved.modelFile, saved.usersOwnModel));
}
