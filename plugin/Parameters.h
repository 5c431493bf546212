#pragma once

#include "ModelCatalogue.h"
#include "StepToken.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <variant>
#include <vector>

// The 180 parameters, declared once in host order. Building the table adds
// every parameter to a layout and keeps a typed reference to it, so no ID is
// written twice and nothing is looked up by string afterwards. The layout
// then goes to the value tree state, which owns the parameters; the
// references live as long as it does.
class Parameters
{
public:
    static constexpr int numParameters = 180;

    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    enum class Kind
    {
        floating,
        integer,
        boolean,
        choice
    };

    // One parameter in host order: the editor's relays and attachments and
    // the native functions are made by one loop over these.
    struct Entry
    {
        using Typed = std::variant<juce::AudioParameterFloat*, juce::AudioParameterInt*,
                                   juce::AudioParameterBool*, juce::AudioParameterChoice*>;

        Typed typed;

        Kind kind() const noexcept { return static_cast<Kind> (typed.index()); }
        juce::RangedAudioParameter& parameter() const noexcept;
        juce::String getID() const { return parameter().getParameterID(); }

        // The parameter as its own class, or nullptr when it is of another kind.
        template<typename ParameterType>
        ParameterType* as() const noexcept
        {
            const auto* p = std::get_if<ParameterType*> (&typed);
            return p != nullptr ? *p : nullptr;
        }
    };

    // The 13 parameters of one voice, in the order each voice adds them.
    struct VoiceParameters
    {
        juce::AudioParameterInt& velocity;
        juce::AudioParameterInt& pitch;
        juce::AudioParameterInt& density;
        juce::AudioParameterBool& enabled;
        juce::AudioParameterInt& shift;
        juce::AudioParameterBool& lockVelocity;
        juce::AudioParameterBool& lockDensity;
        juce::AudioParameterBool& lock;
        juce::AudioParameterBool& generate;
        juce::AudioParameterInt& velocitymin;
        juce::AudioParameterInt& velocitymax;
        juce::AudioParameterInt& densitymin;
        juce::AudioParameterInt& densitymax;
    };

    // Any thread, before the layout is handed on: adds the 180 parameters to
    // layout, the choices of "model" from modelNames. Throws std::logic_error
    // when the table breaks its own rules (a repeated ID, a wrong count), in
    // every build type.
    Parameters (Layout& layout, const juce::StringArray& modelNames);

    // Any thread: every parameter in host order.
    const std::vector<Entry>& all() const noexcept { return entries; }

    // Any thread: the parameter with this ID; throws std::out_of_range for an
    // ID the table does not hold, in every build type.
    const Entry& at (const juce::String& id) const;
    // Any thread: the parameter with this ID, or nullptr.
    const Entry* find (const juce::String& id) const noexcept;

    // The ID of a per-voice family for a voice: "velocity" and 0 give "velocityBD".
    static juce::String voiceParameterId (const char* family, int voice);

    // Choices of "model" for a catalogue, padded so that the parameter always
    // has the two choices it needs to be usable.
    static juce::StringArray modelChoices (const std::vector<ModelCatalogue::Entry>& catalogue);

private:
    // Declared first: every member below adds itself to it as it is built.
    std::vector<Entry> entries;

    template<typename ParameterType, typename... Args>
    ParameterType& add (Layout& layout, const juce::String& id, const juce::String& name, Args&&... args);

    std::array<juce::AudioParameterBool*, Pattern::numVariations> addEnabledVariations (Layout& layout);
    VoiceParameters addVoice (Layout& layout, int voice);

    template<std::size_t... voice>
    std::array<VoiceParameters, sizeof...(voice)> addVoices (Layout& layout, std::index_sequence<voice...>)
    {
        return { { addVoice (layout, static_cast<int> (voice))... } };
    }

public:
    // Host order: the declaration order below is the order of the layout.
    juce::AudioParameterChoice& model;
    juce::AudioParameterBool& generate;
    juce::AudioParameterInt& patternlength;
    juce::AudioParameterInt& maxcontext;
    juce::AudioParameterFloat& temperature;
    juce::AudioParameterFloat& topp;
    juce::AudioParameterFloat& temperaturemin;
    juce::AudioParameterFloat& temperaturemax;
    juce::AudioParameterFloat& toppmin;
    juce::AudioParameterFloat& toppmax;
    juce::AudioParameterInt& maxcontextmin;
    juce::AudioParameterInt& maxcontextmax;
    juce::AudioParameterInt& variation;
    juce::AudioParameterChoice& variationtype;
    juce::AudioParameterChoice& speed;
    juce::AudioParameterBool& lfo;
    const std::array<juce::AudioParameterBool*, Pattern::numVariations> enabledVariations; // never null
    juce::AudioParameterInt& velocityMain;
    juce::AudioParameterInt& densityMain;
    juce::AudioParameterBool& fourfloor;
    juce::AudioParameterBool& forceoh;
    juce::AudioParameterBool& forcesd;
    juce::AudioParameterInt& continueSteps; // ID "continue"
    juce::AudioParameterBool& lockTemperature;
    juce::AudioParameterBool& lockTopp;
    juce::AudioParameterBool& lockMaxContext;
    juce::AudioParameterBool& lockModel;
    const std::array<VoiceParameters, Voices::count> voiceParameters; // Instrument order
    juce::AudioParameterInt& playeverybar;
    juce::AudioParameterInt& shiftbar;
    juce::AudioParameterInt& swing;

    JUCE_DECLARE_NON_COPYABLE (Parameters)
};
