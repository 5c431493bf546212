// What an engine file may use: the engine's own headers and the framework
// modules it is built on.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "MidiExport.h"
#include "PatternState.h"
#include "VariationGenerator.h"
