#include "PluginProcessor.h"
#include "ModelCatalogue.h"
#include "PluginEditor.h"

KadenzoAudioProcessor::KadenzoAudioProcessor()
    : KadenzoAudioProcessor (ModelCatalogue::bundleResourceFolder())
{
}

KadenzoAudioProcessor::KadenzoAudioProcessor (const juce::File& resourceFolder,
                                              std::optional<juce::PluginHostType::HostType> hostType)
    : KadenzoAudioProcessor (resourceFolder, hostType, {})
{
}

// The table adds the parameters to the layout and keeps its references; the
// value tree state then takes the layout over and owns them.
KadenzoAudioProcessor::KadenzoAudioProcessor (const juce::File& resourceFolder,
                                              std::optional<juce::PluginHostType::HostType> hostType,
                                              juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : AudioProcessor (busesForHost (hostType.value_or (juce::PluginHostType().type))),
      modelFolder (resourceFolder),
      modelFiles (getTrieFiles (resourceFolder)),
      table (layout, Parameters::modelChoices (modelFiles)),
      lockTemperature (table.lockTemperature),
      lockTopp (table.lockTopp),
      lockMaxContext (table.lockMaxContext),
      lockModel (table.lockModel),
      parameters (*this, nullptr, "OrvoDrums", std::move (layout))
{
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
double KadenzoAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::max(); }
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
    return ModelCatalogue::listModels (ModelCatalogue::bundleResourceFolder());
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
    const Parameters unused (layout, Parameters::modelChoices (modelFiles));
    return layout;
}

//==============================================================================
// The catalogue of construction, not the folder as it is now: the index is a
// choice of "model", which names the files listed then.
std::optional<juce::MemoryBlock> KadenzoAudioProcessor::readModel (int index) const
{
    if (index < 0 || index >= modelFiles.size())
        return std::nullopt;

    const auto file = modelFiles[index];
    if (! file.existsAsFile())
        return std::nullopt;

    // loadFileAsData fails on a file that cannot be opened or reads short.
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return std::nullopt;

    return block;
}

void KadenzoAudioProcessor::setModel (int index)
{
    if (auto bytes = readModel (index))
        generation.loadModel (std::move (*bytes), reader.generatorSettings());
}

void KadenzoAudioProcessor::generate (int voice, bool firstPass)
{
    generation.generate (reader.generatorSettings(), voice, firstPass);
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
