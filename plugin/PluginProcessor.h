#pragma once

#include <quodl_midi.h>

#include "ExportFolder.h"
#include "Generation.h"
#include "HostValueAnnouncer.h"
#include "ModelCatalogue.h"
#include "ModelStatus.h"
#include "ParameterReader.h"
#include "ParameterValue.h"
#include "PatternGrid.h"
#include "Parameters.h"
#include "Playback.h"
#include "StepRenderer.h"

#include <atomic>
#include <memory>
#include <optional>

// The host-facing processor: owns the parameters and composes the engine
// parts that do the work (generation, playback, export), wiring the
// parameters' reactions to them.
class KadenzoAudioProcessor : public juce::AudioProcessor,
                              public quodl::MidiUtils
{
public:
    // The plug-in entry point, on the thread that makes the instance (the
    // message thread in every host we know): models come from the bundle's
    // resource folder, then from the user's own model folder.
    KadenzoAudioProcessor();

    // Tests and tools: models from the given folder alone, or from a bundle's
    // folder and then a user's; the host type decides the buses.
    explicit KadenzoAudioProcessor (const juce::File& resourceFolder,
                                    std::optional<juce::PluginHostType::HostType> hostType = std::nullopt);
    KadenzoAudioProcessor (const juce::File& resourceFolder, const juce::File& userModelFolder,
                           std::optional<juce::PluginHostType::HostType> hostType = std::nullopt);
    // The thread that made the instance.
    ~KadenzoAudioProcessor() override;

    // Host questions and program list: any thread.
    const juce::String getName() const override;
    // Host thread, before playback: starts the step clock afresh.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    // Audio thread: a silent buffer and one block of playback.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    // Any thread.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    // Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    // Any thread the host chooses: the parameter values and the pattern.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Any thread.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Any thread: MIDI buses exist only where the host needs them to route MIDI.
    static BusesProperties busesForHost (juce::PluginHostType::HostType hostType);

    // Model catalogue (any thread): the bundle's models, then the user's own.
    static juce::Array<juce::File> getTrieFiles();
    static juce::Array<juce::File> getTrieFiles (const juce::File& folder);
    static juce::String getModelDisplayName (const juce::File& file);

    // Any thread: the model files listed when this instance was made, in
    // catalogue order; the choices of "model" name them and setModel loads
    // them, whatever happens to the folder afterwards.
    const juce::Array<juce::File>& getModelFiles() const noexcept { return modelFiles; }
    // Any thread: the same models with their names, styles and folders.
    const std::vector<ModelCatalogue::Entry>& getModelCatalogue() const noexcept { return modelCatalogue; }

    // Message thread (any thread but the audio thread): what became of the
    // model last chosen; the broadcaster tells the editor of every change.
    ModelStatus getModelStatus() const { return modelStatus.get(); }
    ModelStatusBoard& getModelStatusBroadcaster() noexcept { return modelStatus; }

    // Message thread: loads catalogue entry index and regenerates all variations.
    void setModel (int index);

    // Message thread: voice -1 regenerates every unlocked voice, 0-10 that
    // voice. A request that meets a host thread holding the generator (a
    // save, a restore) is kept and made again as soon as that thread lets go.
    void generate (int voice, bool firstPass);

    // Message thread: writes "orvo_drums_export.mid" to this instance's
    // export folder (or target); false when it could not be written.
    bool exportMidiFile();
    bool exportMidiFileTo (const juce::File& target);
    // Any thread but the audio thread: the bytes such a file holds.
    juce::MemoryBlock exportMidiBytes() const;
    // Message thread: "orvo_drums_export.mid" in this instance's export
    // folder (ExportFolder), or an empty File when no safe folder can be had.
    juce::File getExportFile();

    // Any thread: the typed references to all 180 parameters, in host order.
    const Parameters& getParameterTable() const noexcept { return table; }

    // The pattern as the window's grid shows and edits it (message thread;
    // its play position any thread). Edits and undo tell the host that the
    // state changed.
    PatternGrid& getPatternGrid() noexcept { return patternGrid; }

    // What tools and tests reach beyond the host's and the editor's calls.
    class Hooks
    {
    public:
        // Any thread but the audio thread: seeds both random generators.
        void seedRandomGenerators (juce::int64 seed);
        // Seeds both generators and starts every context afresh: reproducible output.
        void resetGenerator (juce::int64 seed);
        // Any thread but the audio thread.
        PatternSnapshot getPattern() const;
        Generation::Contexts getContextHistories() const;
        // Any thread but the audio thread: holds the generator as a host's
        // save does, for as long as the result lives.
        std::unique_ptr<Generation::Hold> holdGeneration() const;
        // Any thread.
        bool isModelLoaded() const noexcept;
        // Any thread, lock-free: what a voice plays on a step of a variation.
        MidiStep getMidiStep (int instrument, int step, int variation) const;

        // Audio thread: one block of playback, with no audio buffer.
        void process (juce::MidiBuffer& midi, int numSamples);
        // Audio thread, or between blocks.
        int getBarCounter() const noexcept;
        // Any thread: the variation playback uses; ahead of the parameter
        // until the change made on the audio thread has been handed to the host.
        int getPlaybackVariation() const noexcept;
        // Message thread: hands variation changes made on the audio thread to
        // the parameter, its listeners and the host now, as the message
        // thread's timer would at its next tick.
        void flushPlaybackParameterChanges();

        // The framework's state object behind the parameters (its listeners).
        juce::AudioProcessorValueTreeState& valueTreeState() noexcept;

    private:
        friend class KadenzoAudioProcessor;
        explicit Hooks (KadenzoAudioProcessor& p) noexcept : owner (p) {}

        KadenzoAudioProcessor& owner;
    };
    Hooks hooks() noexcept { return Hooks (*this); }

private:
    KadenzoAudioProcessor (const juce::File& resourceFolder, std::vector<ModelCatalogue::Entry> catalogue,
                           std::optional<juce::PluginHostType::HostType> hostType, juce::AudioProcessorValueTreeState::ParameterLayout layout);

    // Any thread but the audio thread: the checked bytes of catalogue entry
    // index, or why there are none.
    ModelReader::Result readModel (int index) const;
    // Records what a load of index came to, and the model playing after it;
    // index -1 with the name of a restored project's model gone from the catalogue.
    void reportModel (int index, const ModelReader::Result& read, const juce::String& goneName = {});
    void reportMissingSavedModel (const PatternState::Saved& saved);
    // State restore: the catalogue index of the model a project saved, by its
    // file name when the project names it, else the index saved.
    std::optional<int> savedModelIndex (const PatternState::Saved& saved, int savedIndex) const;
    juce::Array<quodl::ParameterListener*> listeners() const;
    void announceRestoredValues();
    // Message thread: hands variation changes made on the audio thread to the
    // parameter, its listeners and the host.
    void flushPlaybackParameterChanges();
    // Audio thread: one block of playback, then the variation it switched to
    // marked for the message thread.
    void playBlock (juce::MidiBuffer& midi, int numSamples) noexcept;

    const std::vector<ModelCatalogue::Entry> modelCatalogue;
    const juce::Array<juce::File> modelFiles;
    const Parameters table;
    juce::AudioProcessorValueTreeState parameters;

    const ParameterReader reader { table };
    Generation generation;
    Playback playback { pendingEvents, generation.getPatternBank(), reader, wrapperType == wrapperType_LV2 };
    PatternGrid patternGrid { generation, playback, reader, [this] {
                                 updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
                             } };

    juce::CriticalSection restoreLock; // one restore at a time

    // Requests to generate that met the generator held by a host thread, in
    // the order made; run on the message thread once that thread lets go.
    class WaitingRequests : private juce::AsyncUpdater
    {
    public:
        explicit WaitingRequests (KadenzoAudioProcessor& p) : owner (p) {}
        ~WaitingRequests() override { cancelPendingUpdate(); }

        // Message thread. The same request twice is made once.
        void add (int voice, bool firstPass);
        // Any thread but the audio thread: the generator is free again.
        void generatorFreed() { triggerAsyncUpdate(); }

    private:
        void handleAsyncUpdate() override;

        KadenzoAudioProcessor& owner;
        std::vector<std::pair<int, bool>> requests;
    };
    WaitingRequests waitingRequests { *this };

    ExportFolder exportFolder;

    std::atomic<int> playingModel { -1 }; // catalogue index of the loaded model
    ModelStatusBoard modelStatus;

    // LV2 only: the host hears the values of a new instance and of every
    // restored state (see HostValueAnnouncer).
    HostValueAnnouncer hostValueAnnouncer { *this };
    const bool hostLearnsValuesOnlyFromChanges = wrapperType == wrapperType_LV2;

    std::vector<std::unique_ptr<quodl::ParameterListener>> parameterListeners;

    // Variation switches made on the audio thread (cycling) and restarts of
    // cycling, on their way to the parameter on the message thread. Last:
    // destroyed first, so that no delivery runs while the rest goes.
    quodl::ChangeHandOff variationChanged { [this] { flushPlaybackParameterChanges(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadenzoAudioProcessor)
};
