#pragma once

#include <memory>

namespace quodl
{
    // X errors about the helper's window are expected: it can vanish at any
    // moment, between any two requests JUCE's XEmbedComponent makes about it.
    // Xlib's default reaction to an X error ends the process, and neither the
    // plug-in wrappers nor every host install a handler of their own. While
    // any guard lives, errors about the windows it was told of are dropped on
    // the module's own connections to the X server (the framework's, and the
    // one that asks whether a window is viewable); every other error goes on
    // as before. The process-wide error handler is never touched: a host's
    // toolkit saves and restores it on the host's thread (GDK's error traps),
    // while the plug-in's thread may run the window's deferred deletions.
    class XErrorGuard
    {
    public:
        // Message thread: the guard every component shares.
        static std::shared_ptr<XErrorGuard> acquire();

        // Message thread: errors about the windows told of are no longer dropped.
        ~XErrorGuard();

        XErrorGuard (const XErrorGuard&) = delete;
        XErrorGuard& operator= (const XErrorGuard&) = delete;

        // Message thread.
        void ignoreErrorsAbout (unsigned long window);

        // Any thread: drops errors about the ignored windows on this
        // connection (a Display*) from now on, while a guard lives. Once per
        // connection is enough; again changes nothing.
        static void filterErrorsOn (void* display);

    private:
        XErrorGuard();
    };
}
