// Playback: the host's calls, handed to the engine's step clock.
#include "PluginProcessor.h"

void KadenzoAudioProcessor::prepareToPlay (double, int)
{
    playback.reset();

    // Variation 7, so that the first switch lands on the lowest enabled variation.
    if (ParameterValue::isOn (table.lfo))
    {
        playback.forgetPendingVariation();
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
    const auto pending = playback.pendingVariation();
    if (pending < 0)
        return;

    ParameterValue::setNotifying (table.variation, table.variation.convertTo0to1 (static_cast<float> (pending)));

    // Playback keeps using its own value until the parameter holds it.
    playback.variationDelivered (pending);
}
