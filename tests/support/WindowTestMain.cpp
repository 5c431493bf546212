#include "XErrorLog.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
    int recordError (Display*, XErrorEvent* event)
    {
        web_test::XErrorLog::record (event->error_code, event->resourceid);
        return 0;
    }
}

// The test thread is the message thread. Like a host, the test keeps its own X
// error handler, which notes errors instead of ending the process: a bare X
// server has no window manager, so JUCE's requests about window manager
// properties fail there.
int main (int argc, char** argv)
{
    XSetErrorHandler (recordError);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
