// MIDI export: the pattern as the plug-in would play it, written to a file.
#include "PluginProcessor.h"
#include "AtomicFile.h"
#include "MidiExport.h"

juce::File KadenzoAudioProcessor::getExportFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (MidiExport::exportFileName);
}

bool KadenzoAudioProcessor::exportMidiFile()
{
    return exportMidiFileTo (getExportFile());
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
        return StepRenderer::render (settings, pinned.pattern(), voice, step, v);
    });
}
