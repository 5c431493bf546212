// MIDI export: the pattern as the plug-in would play it, written to a file.
#include "PluginProcessor.h"
#include "AtomicFile.h"
#include "MidiExport.h"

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
