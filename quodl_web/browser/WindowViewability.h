#pragma once

namespace quodl
{
    // Whether an X window can be seen: mapped, and every window above it too.
    // A host that hides its plug-in window unmaps a window of its own and
    // leaves the plug-in's mapped inside it, so the framework still takes the
    // plug-in's window for showing. One round trip to the X server, on a
    // connection of this module's own. Message thread.
    namespace WindowViewability
    {
        // True also when there is no answer (no display, a window that is gone):
        // nothing is taken for hidden on a guess. Errors about the window must
        // be ignored (XErrorGuard) before asking.
        bool isViewable (unsigned long window);
    }
}
