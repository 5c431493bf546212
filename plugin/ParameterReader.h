#pragma once

#include "MidiExport.h"
#include "Parameters.h"
#include "Playback.h"
#include "VariationGenerator.h"

// Reads the parameter table into the engine's plain settings, by the reading
// convention of ParameterValue. Reading is lock-free, on any thread.
class ParameterReader : public Playback::Controls
{
public:
    explicit ParameterReader (const Parameters& tableToRead) noexcept : table (tableToRead) {}

    GeneratorSettings generatorSettings() const noexcept;
    RenderSettings renderSettings() const noexcept;
    PlaybackSettings readPlaybackSettings() const noexcept override;
    int readFeel() const noexcept override;
    MidiExport::Selection exportSelection() const noexcept;

private:
    // The variation switches, which playback and the export both follow.
    std::array<bool, Pattern::numVariations> enabledVariations() const noexcept;

    const Parameters& table;
};
