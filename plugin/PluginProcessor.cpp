#include "PluginProcessor.h"
#include "ModelCatalogue.h"
#include "PluginEditor.h"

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
      modelFolder (resourceFolder),
      modelCatalogue (std::move (catalogue)),
      modelFiles (filesOf (modelCatalogue)),
      table (layout, Parameters::modelChoices (modelCatalogue)),
      lockTemperature (table.lockTemperature),
      lockTopp (table.lockTopp),
      lockMaxContext (table.lockMaxContext),
      lockModel (table.lockModel),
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

    playbackParameterTimer.startTimer (playbackParameterIntervalMs);

    setModel (0);

    if (hostLearnsValuesOnlyFromChanges)
        hostValueAnnouncer.announce();
}

KadenzoAudioProcessor::~KadenzoAudioProcessor()
{
    parameterListeners.clear();
    playbackParameterTimer.stopTimer();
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

juce::AudioProcessorValueTreeState::ParameterLayout KadenzoAudioProcessor::createParameterLayout() const
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const Parameters unused (layout, Parameters::modelChoices (modelCatalogue));
    return layout;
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

void KadenzoAudioProcessor::seedRandomGenerators (juce::int64 seed)
{
    generation.seed (seed, false);
}

void KadenzoAudioProcessor::resetGenerator (juce::int64 seed)
{
    generation.seed (seed, true);
}

MidiStep KadenzoAudioProcessor::getMidiStep (int instrument, int step, int variationIndex) const
{
    const auto pinned = generation.getPatternBank().read();
    return StepRenderer::render (reader.renderSettings(), pinned.pattern(), instrument, step, variationIndex);
}
