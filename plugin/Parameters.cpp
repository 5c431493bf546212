/*
 * Builds the parameter table in host order. Each member initialiser calls add, which makes a
 * parameter, records a typed pointer to it in entries and hands ownership to the layout. The
 * member declaration order in the header therefore fixes the order the host sees. addVoice builds
 * the per-voice parameters and is expanded over every voice by addVoices; addEnabledVariations
 * builds the variation switches. Once built, the table checks itself for repeated IDs and the
 * expected count. Lookup by ID is a linear scan over entries.
 */
#include "Parameters.h"
#include "ModelCatalogue.h"

#include <set>
#include <stdexcept>

juce::RangedAudioParameter& Parameters::Entry::parameter() const noexcept
{
    // Every alternative of the variant points to a subclass of RangedAudioParameter, so one
    // generic lambda upcasts any of them. The pointer is never null, because add stores an address
    // it has just taken.
    return *std::visit ([] (auto* p) -> juce::RangedAudioParameter* { return p; }, typed);
}

template<typename ParameterType, typename... Args>
ParameterType& Parameters::add (Layout& layout, const juce::String& id, const juce::String& name, Args&&... args)
{
    // Every ID carries version hint 0. The remaining arguments go to the parameter's constructor,
    // such as range and default for an int, or choices and default index for a choice.
    auto parameter = std::make_unique<ParameterType> (juce::ParameterID { id, 0 }, name, std::forward<Args> (args)...);
    // The reference is taken before the unique_ptr moves into the layout. The object itself does
    // not move, so this reference and the pointer in entries stay valid for as long as the final
    // owner keeps it.
    auto& added = *parameter;
    // The entry is recorded in the same call that adds to the layout, so entries and the layout
    // share one order.
    entries.push_back ({ &added });
    layout.add (std::move (parameter));
    return added;
}

std::array<juce::AudioParameterBool*, Pattern::numVariations> Parameters::addEnabledVariations (Layout& layout)
{
    std::array<juce::AudioParameterBool*, Pattern::numVariations> result {};
    // IDs count from 0 and names from 1: index 0 becomes ID "enabledVariation0" with name "Enabled
    // Variation 1". The default i < 2 turns on only the first two variations.
    for (int i = 0; i < Pattern::numVariations; ++i)
        result[static_cast<std::size_t> (i)] = &add<juce::AudioParameterBool> (layout, "enabledVariation" + juce::String (i),
                                                                               "Enabled Variation " + juce::String (i + 1), i < 2);
    return result;
}

Parameters::VoiceParameters Parameters::addVoice (Layout& layout, int voice)
{
    // codes supplies the suffix for every ID and name of this voice, so voice must lie within 0 to
    // Voices::count - 1. The list below binds to VoiceParameters by position, so its order must
    // match that struct's members. Swapping two int lines, say pitch and velocity, would still
    // compile and would bind the wrong parameter.
    const juce::String code = Voices::codes[static_cast<std::size_t> (voice)];
    using Int = juce::AudioParameterInt;
    using Bool = juce::AudioParameterBool;

    // Braces evaluate in order: the families are added as listed.
    return VoiceParameters {
        add<Int> (layout, "velocity" + code, "Velocity " + code, 0, 127, 100),
        add<Int> (layout, "pitch" + code, "Pitch " + code, 0, 127, Voices::defaultPitches[static_cast<std::size_t> (voice)]),
        add<Int> (layout, "density" + code, "Density " + code, 0, 100, 100),
        add<Bool> (layout, "enabled" + code, "Enabled " + code, true),
        add<Int> (layout, "shift" + code, "Shift " + code, 0, 3, 0),
        add<Bool> (layout, "lockVelocity" + code, "Lock Velocity " + code, false),
        add<Bool> (layout, "lockDensity" + code, "Lock Density " + code, false),
        add<Bool> (layout, "lock" + code, "Lock " + code, false),
        add<Bool> (layout, "generate" + code, "Generate " + code, false),
        add<Int> (layout, "velocitymin" + code, "Velocity Min " + code, 0, 127, 60),
        add<Int> (layout, "velocitymax" + code, "Velocity Max " + code, 0, 127, 127),
        add<Int> (layout, "densitymin" + code, "Density Min " + code, 0, 100, 80),
        add<Int> (layout, "densitymax" + code, "Density Max " + code, 0, 100, 100),
    };
}

// Members initialise in their declaration order, not in the order written here, and entries is
// declared first so it exists before any add. Defaults: "model" starts at its first choice, and
// Speed at index 0, "1/1".
Parameters::Parameters (Layout& layout, const juce::StringArray& modelNames)
    : model (add<juce::AudioParameterChoice> (layout, "model", "Model", modelNames, 0)),
      generate (add<juce::AudioParameterBool> (layout, "generate", "Generate", false)),
      patternlength (add<juce::AudioParameterInt> (layout, "patternlength", "Length", 1, 32, 16)),
      maxcontext (add<juce::AudioParameterInt> (layout, "maxcontext", "Max Context", 1, 16, 8)),
      temperature (add<juce::AudioParameterFloat> (layout, "temperature", "Temperature", 0.1f, 2.0f, 1.0f)),
      topp (add<juce::AudioParameterFloat> (layout, "topp", "Top P", 0.1f, 1.0f, 1.0f)),
      temperaturemin (add<juce::AudioParameterFloat> (layout, "temperaturemin", "Temperature Min", 0.1f, 2.0f, 0.8f)),
      temperaturemax (add<juce::AudioParameterFloat> (layout, "temperaturemax", "Temperature Max", 0.1f, 2.0f, 1.2f)),
      toppmin (add<juce::AudioParameterFloat> (layout, "toppmin", "Top P Min", 0.1f, 1.0f, 0.8f)),
      toppmax (add<juce::AudioParameterFloat> (layout, "toppmax", "Top P Max", 0.1f, 1.0f, 1.0f)),
      maxcontextmin (add<juce::AudioParameterInt> (layout, "maxcontextmin", "Max Context Min", 1, 16, 4)),
      maxcontextmax (add<juce::AudioParameterInt> (layout, "maxcontextmax", "Max Context Max", 1, 16, 12)),
      variation (add<juce::AudioParameterInt> (layout, "variation", "Variation", 0, 7, 0)),
      variationtype (add<juce::AudioParameterChoice> (layout, "variationtype", "Variation Type", juce::StringArray { "parallel", "beam" }, 0)),
      speed (add<juce::AudioParameterChoice> (layout, "speed", "Speed", juce::StringArray { "1/1", "1/2", "1/4", "1/8", "1/16" }, 0)),
      lfo (add<juce::AudioParameterBool> (layout, "lfo", "VAR", false)),
      enabledVariations (addEnabledVariations (layout)),
      velocityMain (add<juce::AudioParameterInt> (layout, "velocityMain", "Velocity Main", 0, 100, 100)),
      densityMain (add<juce::AudioParameterInt> (layout, "densityMain", "Density Main", 0, 100, 100)),
      fourfloor (add<juce::AudioParameterBool> (layout, "fourfloor", "Force 4OTF", false)),
      forceoh (add<juce::AudioParameterBool> (layout, "forceoh", "Force OH", false)),
      forcesd (add<juce::AudioParameterBool> (layout, "forcesd", "Force SD", false)),
      continueSteps (add<juce::AudioParameterInt> (layout, "continue", "Continue", 0, 16, 0)),
      lockTemperature (add<juce::AudioParameterBool> (layout, "lockTemperature", "Lock Temperature", false)),
      lockTopp (add<juce::AudioParameterBool> (layout, "lockTopp", "Lock Top P", false)),
      lockMaxContext (add<juce::AudioParameterBool> (layout, "lockMaxContext", "Lock Max Context", false)),
      lockModel (add<juce::AudioParameterBool> (layout, "lockModel", "Lock Model", false)),
      voiceParameters (addVoices (layout, std::make_index_sequence<Voices::count>())),
      playeverybar (add<juce::AudioParameterInt> (layout, "playeverybar", "Every Bar", 1, 8, 1)),
      shiftbar (add<juce::AudioParameterInt> (layout, "shiftbar", "Shift Bar", 0, 8, 0)),
      swing (add<juce::AudioParameterInt> (layout, "swing", "Swing", 50, 75, 50))
{
    // The checks run after every member is built. insert reports false for an ID already seen, so
    // the first repeat in host order is the one named.
    std::set<juce::String> ids;
    for (const auto& entry : entries)
        if (! ids.insert (entry.getID()).second)
            throw std::logic_error ("parameter ID " + entry.getID().toStdString() + " appears twice");

    // The count check catches a table whose per-voice families or variation switches change the
    // total without numParameters following.
    if (entries.size() != static_cast<std::size_t> (numParameters))
        throw std::logic_error ("the parameter table holds " + std::to_string (entries.size()) + " parameters");
}

const Parameters::Entry& Parameters::at (const juce::String& id) const
{
    // Each call to at costs a linear scan of the table through find.
    if (const auto* entry = find (id))
        return *entry;

    throw std::out_of_range ("no parameter " + id.toStdString());
}

const Parameters::Entry* Parameters::find (const juce::String& id) const noexcept
{
    for (const auto& entry : entries)
        if (entry.getID() == id)
            return &entry;
    return nullptr;
}

juce::String Parameters::voiceParameterId (const char* family, int voice)
{
    // voice must lie in 0 to Voices::count - 1, the range that codes is indexed with.
    return juce::String (family) + Voices::codes[static_cast<std::size_t> (voice)];
}

juce::StringArray Parameters::modelChoices (const std::vector<ModelCatalogue::Entry>& catalogue)
{
    juce::StringArray names;
    for (const auto& entry : catalogue)
        names.add (entry.name);

    // Padding at work: an empty catalogue gives {"No Model", "-"}, a one-entry catalogue {"A"}
    // gives {"A", "-"}, and two or more entries are left as they are.
    if (names.isEmpty())
        names.add ("No Model");

    // A choice parameter needs two choices to map to 0..1; the filler selects nothing.
    while (names.size() < 2)
        names.add ("-");

    return names;
}
