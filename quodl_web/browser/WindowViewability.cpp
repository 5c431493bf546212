// Near the end of the module's unity file: X11's macros must not reach JUCE's headers.
#include <X11/Xlib.h>

namespace quodl
{
    bool WindowViewability::isViewable (unsigned long window)
    {
        // Opened once and kept: the check runs a few times a second per window.
        static Display* const display = [] {
            auto* opened = XOpenDisplay (nullptr);
            XErrorGuard::filterErrorsOn (opened);
            return opened;
        }();
        if (display == nullptr || window == 0)
            return true;

        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, static_cast<Window> (window), &attributes) == 0)
            return true;

        return attributes.map_state == IsViewable;
    }
}
