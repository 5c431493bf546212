// Sets up the framework's message loop for LV2 instances and windows. Whether the process had a
// message manager before the first instance is decided once; only when it had none do instances
// start a shared message thread and windows a shared host-driven loop.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "Lv2MessageLoop.h"

#include <optional>

namespace lv2_message_loop
{
    namespace
    {
        // Decided by the first instance: a loop found then belongs to the process.
        bool processHasItsOwnLoop()
        {
            // A static is evaluated once, so later instances keep the first answer even after an
            // initialiser has created a manager.
            static const bool hasOwn = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
            return hasOwn;
        }
    }

    struct InstanceHold::Parts
    {
        // Declared before initialiser, so it is set before this instance's initialiser can create
        // a manager.
        const bool ownLoop = ! processHasItsOwnLoop();
        juce::ScopedJuceInitialiser_GUI initialiser;
        std::optional<juce::SharedResourcePointer<juce::MessageThread>> thread;
    };

    InstanceHold::InstanceHold() : parts (std::make_unique<Parts>())
    {
        if (parts->ownLoop)
            parts->thread.emplace();
    }

    InstanceHold::~InstanceHold() = default;

    struct WindowHold::Parts
    {
        std::optional<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostLoop;
    };

    WindowHold::WindowHold() : parts (std::make_unique<Parts>())
    {
        if (! processHasItsOwnLoop())
            parts->hostLoop.emplace();
    }

    WindowHold::~WindowHold() = default;

    void WindowHold::dispatchPending()
    {
        if (parts->hostLoop.has_value())
            (*parts->hostLoop)->processPendingEvents();
    }
}
