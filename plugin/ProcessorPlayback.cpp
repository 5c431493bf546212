// Playback: the host's calls, handed to the engine's step clock.
#include "PluginProcessor.h"

void KadenzoAudioProcessor::prepareToPlay (double, int)
{
    playback.reset();

    // Variation 7, so that the first switch lands on the lowest enabled
    // variation. Pending as well as set: a delivery of an older switch on the
    // message thread meanwhile is followed by this one, not left last.
    if (ParameterValue::isOn (table.lfo))
    {
        playback.restartCycling();
        ParameterValue::setNotifying (table.variation, 1.0f);
    }
}

void KadenzoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    process (midi, buffer.getNumSamples());
}

void KadenzoAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    process (midi, buffer.getNumSamples());
}

void KadenzoAudioProcessor::process (juce::MidiBuffer& midi, int numSamples)
{
    playback.process (getPlayHead(), getSampleRate(), midi, numSamples);
}

int KadenzoAudioProcessor::getPlaybackVariation() const noexcept
{
    return playback.playbackVariation (ParameterValue::integer (table.variation));
}

void KadenzoAudioProcessor::flushPlaybackParameterChanges()
{
    // Playback keeps using its own value until the parameter holds it.
    playback.deliverVariation ([this] (int value) {
        ParameterValue::setNotifying (table.variation, table.variation.convertTo0to1 (static_cast<float> (value)));
    });
}
