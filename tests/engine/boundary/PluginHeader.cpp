// An engine file that reaches for the plug-in framework.
#include <juce_audio_processors/juce_audio_processors.h>
