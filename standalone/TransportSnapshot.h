#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A position as a musician reads it, each part counted from 1: bar, beat
// in the bar, sixteenth in the beat.
struct BarBeatStep
{
    int bar = 1;
    int beat = 1;
    int step = 1;

    bool operator== (const BarBeatStep&) const = default;
};

// Where a transport stands at the start of one audio block: what the play
// head tells the processor and what the transport bar shows. A plain value,
// made and read on the audio thread without allocating.
struct TransportSnapshot
{
    bool playing = false;
    std::int64_t timeInSamples = 0;
    double bpm = 120.0;
    double ppqPosition = 0.0; // quarter notes since bar 1
    double ppqOfBarStart = 0.0;
    int numerator = 4;
    int denominator = 4;
    bool tempoFromJack = false; // a JACK timebase master gave the tempo and bar position
    BarBeatStep barBeatStep;

    // The framework's position record for the processor's play head.
    juce::AudioPlayHead::PositionInfo toPositionInfo (double sampleRate) const noexcept;
};
