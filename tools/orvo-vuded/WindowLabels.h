#pragma once

#include <juce_core/juce_core.h>

// What each parameter is called in the plug-in's window (web/index.html):
// the slider's label, the button's text, or what the control says to a
// screen reader; per-voice controls with their voice's code. A test reads
// the page's markup and compares, so the two cannot drift apart.
namespace WindowLabels
{
    // Empty for a parameter the window does not show.
    juce::String labelFor (const juce::String& parameterId);
}
