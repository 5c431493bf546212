// A translation unit of its own: only here are the framework's X11 headers
// included, which name its connection to the X server.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameworkDisplay.h"

namespace quodl
{
    void* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
}
