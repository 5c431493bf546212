#include "quodl_midi.h"

// The event queue is compiled in quodl_midi_events.cpp: it needs only
// juce_audio_basics, so code without the plug-in modules can use it too.
#include "ParameterListener.cpp"
