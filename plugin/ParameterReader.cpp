/*
 * Turns the parameter table into the plain structs that the generator, the renderer, playback and
 * the MIDI export take, reading each field through ParameterValue's typed overloads. Playback
 * reaches it through the Playback::Controls interface. readPlaybackSettings nests a complete
 * renderSettings and the variation switches, so one call covers everything playback needs. Each
 * getter reads the parameters afresh and keeps no state beyond the table reference.
 */
#include "ParameterReader.h"
#include "ParameterValue.h"

GeneratorSettings ParameterReader::generatorSettings() const noexcept
{
    GeneratorSettings s;
    // variationtype is a choice, so the integer overload returns its index: 0 for "parallel", 1
    // for "beam".
    s.variationType = ParameterValue::integer (table.variationtype);
    s.continueSteps = ParameterValue::integer (table.continueSteps);
    // Float parameters come back as plain values in their own ranges, such as 0.1 to 2.0 for
    // temperature, not normalised to 0..1.
    s.temperature = ParameterValue::plain (table.temperature);
    s.topp = ParameterValue::plain (table.topp);
    s.maxContext = ParameterValue::integer (table.maxcontext);
    s.temperatureMin = ParameterValue::plain (table.temperaturemin);
    s.temperatureMax = ParameterValue::plain (table.temperaturemax);
    s.toppMin = ParameterValue::plain (table.toppmin);
    s.toppMax = ParameterValue::plain (table.toppmax);
    s.maxContextMin = ParameterValue::integer (table.maxcontextmin);
    s.maxContextMax = ParameterValue::integer (table.maxcontextmax);
    s.patternLength = ParameterValue::integer (table.patternlength);

    // The loop fills the locked flags from each voice's "lock" switch, not from lockVelocity or
    // lockDensity. The array's size bounds the loop, so it must not exceed the number of voices
    // the table holds.
    for (std::size_t voice = 0; voice < s.locked.size(); ++voice)
        s.locked[voice] = ParameterValue::isOn (table.voiceParameters[voice].lock);

    return s;
}

RenderSettings ParameterReader::renderSettings() const noexcept
{
    RenderSettings s;
    // patternLength is read here again rather than shared with generatorSettings, so each struct
    // stands on its own.
    s.patternLength = ParameterValue::integer (table.patternlength);
    s.densityMain = ParameterValue::integer (table.densityMain);
    s.velocityMain = ParameterValue::integer (table.velocityMain);
    s.fourFloor = ParameterValue::isOn (table.fourfloor);
    s.forceSnare = ParameterValue::isOn (table.forcesd);
    s.forceOpenHat = ParameterValue::isOn (table.forceoh);
    s.swing = ParameterValue::integer (table.swing);
    s.feel = ParameterValue::integer (table.feel);

    for (std::size_t voice = 0; voice < s.voices.size(); ++voice)
    {
        const auto& p = table.voiceParameters[voice];
        // The braces fill the voice entry by position: pitch, velocity, density, shift, enabled.
        // This order must match the member order of the voice struct.
        s.voices[voice] = { ParameterValue::integer (p.pitch), ParameterValue::integer (p.velocity),
                            ParameterValue::integer (p.density), ParameterValue::integer (p.shift),
                            ParameterValue::isOn (p.enabled) };
    }

    return s;
}

int ParameterReader::readFeel() const noexcept
{
    return ParameterValue::integer (table.feel);
}

PlaybackSettings ParameterReader::readPlaybackSettings() const noexcept
{
    PlaybackSettings s;
    // cycling comes from the "lfo" switch, labelled VAR, and exportSelection reads the same switch
    // as allEnabled.
    s.cycling = ParameterValue::isOn (table.lfo);
    s.speed = ParameterValue::integer (table.speed);
    s.variation = ParameterValue::integer (table.variation);
    s.playEveryBar = ParameterValue::integer (table.playeverybar);
    s.shiftBar = ParameterValue::integer (table.shiftbar);
    // Playback and the export get the variation switches through the same helper, so both follow
    // identical switches.
    s.enabledVariations = enabledVariations();
    s.render = renderSettings();
    return s;
}

MidiExport::Selection ParameterReader::exportSelection() const noexcept
{
    MidiExport::Selection s;
    s.patternLength = ParameterValue::integer (table.patternlength);
    s.allEnabled = ParameterValue::isOn (table.lfo);
    s.variation = ParameterValue::integer (table.variation);
    s.enabled = enabledVariations();
    return s;
}

std::array<bool, Pattern::numVariations> ParameterReader::enabledVariations() const noexcept
{
    // Each element is one "enabledVariation" switch in index order. The table's array holds
    // pointers that it keeps non-null, so they are dereferenced directly.
    std::array<bool, Pattern::numVariations> enabled {};
    for (std::size_t v = 0; v < enabled.size(); ++v)
        enabled[v] = ParameterValue::isOn (*table.enabledVariations[v]);
    return enabled;
}
