// An engine file that reaches for GUI code.
#include <juce_gui_basics/juce_gui_basics.h>
