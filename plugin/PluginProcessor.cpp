#include "PluginProcessor.h"
#include "AtomicFile.h"
#include "MidiExport.h"
#include "ModelCatalogue.h"
#include "PatternState.h"
#include "PluginEditor.h"
#include "StateBlock.h"

KadenzoAudioProcessor::KadenzoAudioProcessor()
    : KadenzoAudioProcessor (ModelCatalogue::bundleResourceFolder(), ModelCatalogue::userModelFolder())
{
}

KadenzoAudioProcessor::KadenzoAudioProcessor (const juce::File& resourceFolder,
                                              std::optional<juce::PluginHostType::HostType> hostType)
    : KadenzoAudioProcessor (resourceFolder, ModelCatalogue::entries (resourceFolder, {}), hostType, {})
{
}

KadenzoAudioProcessor::KadenzoAudioProcessor (const juce::File& resourceFolder, const juce::File& userModelFolder,
                                              std::optional<juce::PluginHostType::HostType> hostType)
    : KadenzoAudioProcessor (resourceFolder, ModelCatalogue::entries (resourceFolder, userModelFolder), hostType, {})
{
}

namespace
{
    juce::String quoted (const juce::String& name)
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + name + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
    }

    juce::Array<juce::File> filesOf (const std::vector<ModelCatalogue::Entry>& catalogue)
    {
        juce::Array<juce::File> files;
        for (const auto& entry : catalogue)
            files.add (entry.file);
        return files;
    }
}

// The table adds the parameters to the layout and keeps its references; the
// value tree state then takes the layout over and owns them.
KadenzoAudioProcessor::KadenzoAudioProcessor (const juce::File& resourceFolder,
                                              std::vector<ModelCatalogue::Entry> catalogue,
                                              std::optional<juce::PluginHostType::HostType> hostType,
                                              juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : AudioProcessor (busesForHost (hostType.value_or (juce::PluginHostType().type))),
      modelCatalogue (std::move (catalogue)),
      modelFiles (filesOf (modelCatalogue)),
      table (layout, Parameters::modelChoices (modelCatalogue)),
      parameters (*this, nullptr, "OrvoDrums", std::move (layout))
{
    generation.setWhenFreed ([this] { waitingRequests.generatorFreed(); });

    auto listen = [this] (juce::RangedAudioParameter& parameter, std::function<void (float)> reaction) {
        parameterListeners.push_back (std::make_unique<quodl::ParameterListener> (parameter, std::move (reaction)));
    };

    // Each listener records the value it starts from, so nothing fires before
    // the first model load below.
    listen (table.model, [this] (float) { setModel (ParameterValue::integer (table.model)); });
    for (int voice = 0; voice < Voices::count; ++voice)
        listen (table.voiceParameters[static_cast<std::size_t> (voice)].generate, [this, voice] (float) { generate (voice, false); });
    listen (table.generate, [this] (float) { generate (-1, false); });

    setModel (0);

    if (hostLearnsValuesOnlyFromChanges)
        hostValueAnnouncer.announce();
}

KadenzoAudioProcessor::~KadenzoAudioProcessor()
{
    parameterListeners.clear();
}

//==============================================================================
const juce::String KadenzoAudioProcessor::getName() const { return "Orvo Vuded"; }
bool KadenzoAudioProcessor::acceptsMidi() const { return true; }
bool KadenzoAudioProcessor::producesMidi() const { return true; }
bool KadenzoAudioProcessor::isMidiEffect() const { return false; }
// Unbounded: the generator plays as long as the transport runs, silent input or
// not. VST3's wrapper turns only infinity into kInfiniteTail (it would multiply
// the largest finite double by the sample rate and round the infinity to "no
// tail"); no other format reads the value, so they keep the finite one.
double KadenzoAudioProcessor::getTailLengthSeconds() const
{
    return wrapperType == wrapperType_VST3 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::max();
}
bool KadenzoAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* KadenzoAudioProcessor::createEditor() { return new KadenzoAudioProcessorEditor (*this); }
int KadenzoAudioProcessor::getNumPrograms() { return 1; }
int KadenzoAudioProcessor::getCurrentProgram() { return 0; }
void KadenzoAudioProcessor::setCurrentProgram (int) {}
const juce::String KadenzoAudioProcessor::getProgramName (int) { return {}; }
void KadenzoAudioProcessor::changeProgramName (int, const juce::String&) {}
void KadenzoAudioProcessor::releaseResources() {}

juce::AudioProcessor::BusesProperties KadenzoAudioProcessor::busesForHost (juce::PluginHostType::HostType hostType)
{
    using Host = juce::PluginHostType;
    const auto needsMidiBuses = hostType == Host::AbletonLive6 || hostType == Host::AbletonLive7
                             || hostType == Host::AbletonLive8 || hostType == Host::AbletonLive9
                             || hostType == Host::AbletonLive10 || hostType == Host::AbletonLive11
                             || hostType == Host::AbletonLiveGeneric || hostType == Host::CakewalkSonar8
                             || hostType == Host::CakewalkSonarGeneric || hostType == Host::CakewalkByBandlab;

    BusesProperties buses;
    if (needsMidiBuses)
    {
        buses = buses.withInput ("MIDI Input", juce::AudioChannelSet(), false)
                    .withOutput ("MIDI Output", juce::AudioChannelSet(), false);
    }
    return buses;
}

bool KadenzoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() || layouts.getMainInputChannels() == 0;
}

//==============================================================================
juce::Array<juce::File> KadenzoAudioProcessor::getTrieFiles()
{
    return filesOf (ModelCatalogue::entries (ModelCatalogue::bundleResourceFolder(), ModelCatalogue::userModelFolder()));
}

juce::Array<juce::File> KadenzoAudioProcessor::getTrieFiles (const juce::File& folder)
{
    return ModelCatalogue::listModels (folder);
}

juce::String KadenzoAudioProcessor::getModelDisplayName (const juce::File& file)
{
    return ModelCatalogue::displayName (file);
}

//==============================================================================
// The catalogue of construction, not the folder as it is now: the index is a
// choice of "model", which names the files listed then.
ModelReader::Result KadenzoAudioProcessor::readModel (int index) const
{
    if (index < 0 || index >= static_cast<int> (modelCatalogue.size()))
    {
        ModelReader::Result outside;
        outside.problem = ModelReader::Problem::missing;
        outside.reason = "is not in the model list";
        return outside;
    }

    // Checked whole here, once per load, so that generation never meets a
    // damaged model and a model that loads can play.
    return ModelReader::read (modelCatalogue[static_cast<std::size_t> (index)].file);
}

FeelTable KadenzoAudioProcessor::readFeel (int index) const
{
    if (index < 0 || index >= static_cast<int> (modelCatalogue.size()))
        return {};

    // A damaged feel costs only the feel: the model still plays, on the grid.
    const auto& model = modelCatalogue[static_cast<std::size_t> (index)].file;
    juce::String error;
    auto feel = FeelTable::loadBeside (model, error);
    if (error.isNotEmpty())
        juce::Logger::writeToLog (FeelTable::fileBeside (model).getFullPathName() + " " + error + "; the model plays without its feel");
    return feel;
}

void KadenzoAudioProcessor::reportModel (int index, const ModelReader::Result& read, const juce::String& goneName)
{
    if (read.bytes.has_value())
        playingModel.store (index);

    const auto playing = playingModel.load();
    auto nameOf = [this] (int i) {
        return i >= 0 && i < static_cast<int> (modelCatalogue.size()) ? modelCatalogue[static_cast<std::size_t> (i)].name : juce::String();
    };

    ModelStatus status;
    const auto inCatalogue = index >= 0 && index < static_cast<int> (modelCatalogue.size());
    status.problem = index == -1 && read.problem != ModelReader::Problem::none ? ModelStatus::Problem::notInCatalogue
                                                                               : ModelStatus::problemOf (read.problem);
    status.chosen = inCatalogue ? index : -1;
    status.chosenName = inCatalogue ? nameOf (index) : index == -1 ? goneName
                                                                   : "Model " + juce::String (index);
    status.chosenFile = modelFiles[index];
    status.playing = playing;
    status.playingName = nameOf (playing);
    status.reason = read.reason;
    if (status.problem != ModelStatus::Problem::none)
        status.message = quoted (status.chosenName) + " " + read.reason
                       + (playing >= 0 ? "; still playing " + quoted (status.playingName) + "." : juce::String ("; no model is loaded."));
    modelStatus.set (std::move (status));
}

void KadenzoAudioProcessor::setModel (int index)
{
    auto read = readModel (index);
    if (read.bytes.has_value())
        generation.loadModel (std::move (*read.bytes), reader.generatorSettings(), readFeel (index));
    reportModel (index, read);
}

void KadenzoAudioProcessor::generate (int voice, bool firstPass)
{
    if (generation.generate (reader.generatorSettings(), voice, firstPass) == Generation::Result::busy)
        waitingRequests.add (voice, firstPass);
}

void KadenzoAudioProcessor::WaitingRequests::add (int voice, bool firstPass)
{
    const std::pair request { voice, firstPass };
    if (std::find (requests.begin(), requests.end(), request) == requests.end())
        requests.push_back (request);
}

void KadenzoAudioProcessor::WaitingRequests::handleAsyncUpdate()
{
    // A request that meets the generator held again waits anew.
    for (const auto& [voice, firstPass] : std::exchange (requests, {}))
        owner.generate (voice, firstPass);
}

juce::Array<quodl::ParameterListener*> KadenzoAudioProcessor::listeners() const
{
    juce::Array<quodl::ParameterListener*> result;
    for (const auto& l : parameterListeners)
        result.add (l.get());
    return result;
}

//==============================================================================
// Playback: the host's calls, handed to the engine's step clock.

void KadenzoAudioProcessor::prepareToPlay (double, int)
{
    playback.reset();

    // Variation 7, so that the first switch lands on the lowest enabled
    // variation. Pending as well as set: a delivery of an older switch on the
    // message thread meanwhile is followed by this one, not left last.
    if (ParameterValue::isOn (table.lfo))
    {
        playback.restartCycling();
        table.variation.setValueNotifyingHost (1.0f);
        variationChanged.markChanged();
    }
}

void KadenzoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    playBlock (midi, buffer.getNumSamples());
}

void KadenzoAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    playBlock (midi, buffer.getNumSamples());
}

void KadenzoAudioProcessor::playBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    playback.process (getPlayHead(), getSampleRate(), midi, numSamples);
    if (playback.pendingVariation() >= 0)
        variationChanged.markChanged();
}

void KadenzoAudioProcessor::flushPlaybackParameterChanges()
{
    // Playback keeps using its own value until the parameter holds it.
    playback.deliverVariation ([this] (int value) {
        table.variation.setValueNotifyingHost (table.variation.convertTo0to1 (static_cast<float> (value)));
    });

    // What a delivery left for later (newer switches kept coming) is delivered next time.
    if (playback.pendingVariation() >= 0)
        variationChanged.markChanged();
}

//==============================================================================
// State: parameter values in the framework's XML block, plus the pattern.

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
            table.model.setValueNotifyingHost (table.model.convertTo0to1 (static_cast<float> (*index)));
        else if (const auto playing = playingModel.load(); playing >= 0)
            table.model.setValueNotifyingHost (table.model.convertTo0to1 (static_cast<float> (playing)));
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

// An LV2 host hears only the values a restore changed, and only from the window.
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

//==============================================================================
// MIDI export: the pattern as the plug-in would play it, written to a file.

juce::File KadenzoAudioProcessor::getExportFile()
{
    if (const auto folder = exportFolder.get())
        return folder->getChildFile (MidiExport::exportFileName);
    return {};
}

bool KadenzoAudioProcessor::exportMidiFile()
{
    const auto target = getExportFile();
    return target != juce::File() && exportMidiFileTo (target);
}

bool KadenzoAudioProcessor::exportMidiFileTo (const juce::File& target)
{
    return AtomicFile::write (exportMidiBytes(), target);
}

juce::MemoryBlock KadenzoAudioProcessor::exportMidiBytes() const
{
    // One pattern and one set of controls for the whole file.
    const auto pinned = generation.getPatternBank().read();
    const auto settings = reader.renderSettings();
    return MidiExport::renderFile (reader.exportSelection(), [&] (int voice, int step, int v) {
        const auto sound = StepRenderer::render (settings, pinned.pattern(), voice, step, v);
        const auto& draw = pinned.feel().draw (v, StepRenderer::storedStep (settings, voice, step), voice);
        return PatternFeel::apply (sound, settings.feel, draw);
    });
}

//==============================================================================
// Tools and tests.
void KadenzoAudioProcessor::Hooks::seedRandomGenerators (juce::int64 seed)
{
    owner.generation.seed (seed, false);
}

void KadenzoAudioProcessor::Hooks::resetGenerator (juce::int64 seed)
{
    owner.generation.seed (seed, true);
}

PatternSnapshot KadenzoAudioProcessor::Hooks::getPattern() const
{
    return owner.generation.getPatternBank().copy();
}

FeelTable KadenzoAudioProcessor::Hooks::getFeelTable() const
{
    return owner.generation.feelTable();
}

Generation::Contexts KadenzoAudioProcessor::Hooks::getContextHistories() const
{
    return owner.generation.getContextHistories();
}

std::unique_ptr<Generation::Hold> KadenzoAudioProcessor::Hooks::holdGeneration() const
{
    return std::make_unique<Generation::Hold> (owner.generation);
}

bool KadenzoAudioProcessor::Hooks::isModelLoaded() const noexcept
{
    return owner.generation.isModelLoaded();
}

MidiStep KadenzoAudioProcessor::Hooks::getMidiStep (int instrument, int step, int variationIndex) const
{
    const auto pinned = owner.generation.getPatternBank().read();
    return StepRenderer::render (owner.reader.renderSettings(), pinned.pattern(), instrument, step, variationIndex);
}

void KadenzoAudioProcessor::Hooks::process (juce::MidiBuffer& midi, int numSamples)
{
    owner.playBlock (midi, numSamples);
}

int KadenzoAudioProcessor::Hooks::getBarCounter() const noexcept
{
    return owner.playback.getBarCounter();
}

int KadenzoAudioProcessor::Hooks::getPlaybackVariation() const noexcept
{
    return owner.playback.playbackVariation (ParameterValue::integer (owner.table.variation));
}

void KadenzoAudioProcessor::Hooks::flushPlaybackParameterChanges()
{
    owner.flushPlaybackParameterChanges();
}

juce::AudioProcessorValueTreeState& KadenzoAudioProcessor::Hooks::valueTreeState() noexcept
{
    return owner.parameters;
}
