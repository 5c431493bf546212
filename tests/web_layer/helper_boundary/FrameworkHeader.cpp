// A helper file that reaches for the framework, which the helper never loads.
#include <juce_core/juce_core.h>
