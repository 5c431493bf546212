/*
 * Turns a parameter id into the text the window shows for it, or an empty string. labelFor tries
 * globalLabel's fixed table first, then the numbered enabledVariation ids, then treats the id as a
 * family name followed by a voice code and asks voiceLabel. voiceLabel words the label with that
 * voice's name from voiceNames and its code from Voices::codes. All lookups are exact and
 * case-sensitive.
 */
#include "WindowLabels.h"
#include "StepToken.h"

#include <array>
#include <map>

namespace
{
    // In Instrument order, as the page's panels name them.
    constexpr std::array<const char*, Voices::count> voiceNames { "bass drum", "snare drum", "closed hi-hat", "open hi-hat", "low tom", "mid tom",
                                                                  "high tom", "rim shot", "clap", "cowbell", "cymbal" };

    juce::String globalLabel (const juce::String& id)
    {
        // Built once on first call; ids not listed here fall through to the enabledVariation
        // check.
        static const std::map<juce::String, juce::String> labels {
            { "model", "Model menu" },
            { "generate", "GEN" },
            { "patternlength", "Length" },
            { "maxcontext", "Continuity" },
            { "temperature", "Chaos" },
            { "topp", "Focus" },
            { "temperaturemin", "Chaos range, low" },
            { "temperaturemax", "Chaos range, high" },
            { "toppmin", "Focus range, low" },
            { "toppmax", "Focus range, high" },
            { "maxcontextmin", "Continuity range, low" },
            { "maxcontextmax", "Continuity range, high" },
            { "variation", "Variation" },
            { "variationtype", "Parallel / Beam" },
            { "speed", "VAR Speed" },
            { "lfo", "VAR" },
            { "velocityMain", "Velocity" },
            { "densityMain", "Density" },
            { "fourfloor", "4/4" },
            { "forceoh", "OH" },
            { "forcesd", "SD" },
            { "continue", "Continue" },
            { "lockTemperature", "Lock chaos" },
            { "lockTopp", "Lock focus" },
            { "lockMaxContext", "Lock continuity" },
            { "lockModel", "Lock model" },
            { "swing", "Swing" },
            { "feel", "Feel" },
        };

        if (const auto it = labels.find (id); it != labels.end())
            return it->second;
        // Only the last character is checked, so "enabledVariation3" gives "Variation 4"; digits 0
        // to 7 map to Variations 1 to 8.
        if (id.startsWith ("enabledVariation") && id.getLastCharacter() >= '0' && id.getLastCharacter() <= '7')
            return "Variation " + juce::String (id.getLastCharacter() - '0' + 1);
        return {};
    }

    juce::String voiceLabel (const juce::String& family, int voice)
    {
        const juce::String name = voiceNames[static_cast<std::size_t> (voice)];
        const juce::String code = Voices::codes[static_cast<std::size_t> (voice)];
        // Not static, because several texts embed the voice's name and so differ per voice.
        const std::map<juce::String, juce::String> labels {
            { "velocity", "Velocity" },
            { "pitch", "MIDI note for " + name },
            { "density", "Density" },
            { "enabled", "Enable " + name },
            { "shift", "Shift" },
            { "lockVelocity", "Lock " + name + " velocity" },
            { "lockDensity", "Lock " + name + " density" },
            { "lock", "Lock " + name + " pattern" },
            { "generate", code },
            { "velocitymin", "Velocity range, low" },
            { "velocitymax", "Velocity range, high" },
            { "densitymin", "Density range, low" },
            { "densitymax", "Density range, high" },
        };

        const auto it = labels.find (family);
        if (it == labels.end())
            return {};
        // The "generate" entry is the bare code and comes back unchanged; any other entry gets the
        // code appended, so "velocity" for a voice coded C becomes "Velocity (C)".
        return it->second == code ? code : it->second + " (" + code + ")";
    }
}

juce::String WindowLabels::labelFor (const juce::String& parameterId)
{
    // Global ids are tried first, so an id found in that table is never read as a per-voice one.
    if (const auto label = globalLabel (parameterId); label.isNotEmpty())
        return label;

    // The first voice whose code ends the id is taken, and its last two characters are dropped to
    // get the family. An unknown family returns empty without trying later voices.
    for (int voice = 0; voice < Voices::count; ++voice)
        if (parameterId.endsWith (Voices::codes[static_cast<std::size_t> (voice)]))
            return voiceLabel (parameterId.dropLastCharacters (2), voice);

    return {};
}
