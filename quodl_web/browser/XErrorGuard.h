#pragma once

#include <memory>

namespace quodl
{
    // X errors about the helper's window are expected: it can vanish at any
    // moment, between any two requests JUCE's XEmbedComponent makes about it.
    // Xlib's default reaction to an X error ends the process, and neither the
    // plug-in wrappers nor every host install a handler of their own. While
    // any guard lives, errors about the windows it was told of are ignored and
    // every other error goes to the handler that was there before.
    class XErrorGuard
    {
    public:
        // Message thread: the guard every component shares; installed on first use.
        static std::shared_ptr<XErrorGuard> acquire();

        // Message thread: puts the previous handler back, if nobody replaced ours since.
        ~XErrorGuard();

        XErrorGuard (const XErrorGuard&) = delete;
        XErrorGuard& operator= (const XErrorGuard&) = delete;

        // Message thread.
        void ignoreErrorsAbout (unsigned long window);

    private:
        XErrorGuard();
    };
}
