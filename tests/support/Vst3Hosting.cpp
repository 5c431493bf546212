// The framework's VST3 hosting (juce::VST3PluginFormat and the VST3 SDK's
// hosting sources), compiled on its own for the tests that load the built
// plug-in as a host would. The framework library the shipped binaries link is
// built without it: a plug-in has no business hosting plug-ins. This one file
// is what the framework's audio processors module compiles for VST3 hosting,
// with what that file takes from the module's other sources.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#if ! JUCE_PLUGINHOST_VST3
#error "compiled with JUCE_PLUGINHOST_VST3=1 only"
#endif

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce
{
    // As the module defines it for its hosting code.
    template<typename Callback>
    void callOnMessageThread (Callback&& callback)
    {
        if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
        {
            callback();
            return;
        }

        WaitableEvent completionEvent;
        MessageManager::callAsync ([&callback, &completionEvent] {
            callback();
            completionEvent.signal();
        });
        completionEvent.wait();
    }
}

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
