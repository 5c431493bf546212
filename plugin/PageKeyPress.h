#pragma once

#include <quodl_web.h>

// A key the page left unhandled, as the framework's own key events describe
// it: for a window with no host to hand keys to (the standalone app's), whose
// components take them instead. Any thread.
struct PageKeyPress
{
    // The key press of an X key press: printable Latin-1 keys and the editing
    // and navigation keys, with Shift, Ctrl and Alt. Anything else, and every
    // release, gives an invalid KeyPress.
    static juce::KeyPress fromUnhandledKey (const quodl::UnhandledKeyEvent& event);
};
