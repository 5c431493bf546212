// An engine file that reaches for the processor.
#include "PluginProcessor.h"
