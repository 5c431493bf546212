// The real-time MIDI event queue, which needs nothing beyond juce_audio_basics.
#include <juce_audio_basics/juce_audio_basics.h>

#include "MidiUtils.h"
#include "MidiUtils.cpp"
