#pragma once

#include "ControlPortFollower.h"
#include "Lv2MessageLoop.h"
#include "Lv2Uris.h"
#include "PositionPlayHead.h"
#include "PluginProcessor.h"

#include "AtomHeaders.h"
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <atomic>
#include <memory>
#include <optional>

// One instance of the LV2 plug-in: the processor behind the host's ports.
// The host calls each member from the thread the LV2 calls name (instantiation
// and state from its own threads, run from its audio thread).
class Lv2Plugin : private juce::AudioProcessorListener
{
public:
    // Models come from the bundle's Contents/Resources, then from the user's
    // own folder. Throws when the processor cannot be made.
    Lv2Plugin (double sampleRate, const juce::File& bundle, const LV2_URID_Map& map, int maximumBlockSize);
    ~Lv2Plugin() override;

    void connect (std::uint32_t port, void* data) noexcept;
    // Host thread, before the first run after it: playback starts afresh.
    void activate();
    // Audio thread: applies the controls the host moved, reads the transport,
    // plays one block and writes its MIDI to the output port. No allocation,
    // no lock of its own and no system call.
    void run (std::uint32_t numSamples) noexcept;

    // The state under the key and in the text the framework's wrapper used.
    LV2_State_Status store (LV2_State_Store_Function storeValue, LV2_State_Handle handle);
    // A missing, mistyped or damaged state changes nothing and says why.
    LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle handle);

    KadenzoAudioProcessor& getProcessor() noexcept { return *processor; }
    const ControlPortFollower& getControlPorts() const noexcept { return controls; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    void writeOutput() noexcept;

    lv2_message_loop::InstanceHold messageLoop; // first: the framework outlives the processor

    const Lv2Uris uris;
    const double sampleRate;
    const int maximumBlockSize;
    std::unique_ptr<KadenzoAudioProcessor> processor;
    ControlPortFollower controls;
    PositionPlayHead playHead { uris, sampleRate };
    LV2_Atom_Forge forge {};

    const LV2_Atom_Sequence* input = nullptr;
    LV2_Atom_Sequence* output = nullptr;
    float* latency = nullptr;
    const float* enabled = nullptr;

    juce::MidiBuffer midi;
    std::atomic<bool> stateChanged { false };
};
