/*
 * Turns a snapshot into the framework's play-head position record, field by field, reporting no
 * recording and no looping.
 */
#include "TransportSnapshot.h"

juce::AudioPlayHead::PositionInfo TransportSnapshot::toPositionInfo (double sampleRate) const noexcept
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (false);
    info.setTimeInSamples (timeInSamples);
    // A rate of zero, which a TransportPlayHead holds before its first setBlock, leaves the
    // seconds unset instead of dividing by it.
    if (sampleRate > 0.0)
        info.setTimeInSeconds (static_cast<double> (timeInSamples) / sampleRate);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    info.setPpqPosition (ppqPosition);
    info.setPpqPositionOfLastBarStart (ppqOfBarStart);
    return info;
}
