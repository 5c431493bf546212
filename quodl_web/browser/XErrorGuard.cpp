// Last in the module's unity file: X11's macros must not reach JUCE's headers.
#include <X11/Xlib.h>

#include <array>
#include <atomic>

namespace quodl
{
    namespace
    {
        // Written on the message thread, read by whichever thread Xlib reports an error on.
        std::array<std::atomic<unsigned long>, 32> ignoredWindows {};
        std::atomic<unsigned> nextSlot { 0 };
        XErrorHandler previousHandler = nullptr;

        int handleError (Display* display, XErrorEvent* event)
        {
            for (const auto& window : ignoredWindows)
                if (window.load (std::memory_order_relaxed) == event->resourceid && event->resourceid != 0)
                    return 0;

            return previousHandler != nullptr ? previousHandler (display, event) : 0;
        }

        std::weak_ptr<XErrorGuard>& sharedGuard()
        {
            static std::weak_ptr<XErrorGuard> guard;
            return guard;
        }
    }

    std::shared_ptr<XErrorGuard> XErrorGuard::acquire()
    {
        auto guard = sharedGuard().lock();
        if (guard == nullptr)
        {
            guard = std::shared_ptr<XErrorGuard> (new XErrorGuard());
            sharedGuard() = guard;
        }
        return guard;
    }

    XErrorGuard::XErrorGuard()
    {
        // Ours can still be in place, put back by a toolkit that had saved it
        // while an earlier guard lived: handing errors on to itself would loop.
        const auto current = XSetErrorHandler (handleError);
        if (current != handleError)
            previousHandler = current;
    }

    XErrorGuard::~XErrorGuard()
    {
        const auto current = XSetErrorHandler (previousHandler);
        if (current != handleError)
            XSetErrorHandler (current); // someone installed theirs after ours: theirs stays

        for (auto& window : ignoredWindows)
            window.store (0);
    }

    void XErrorGuard::ignoreErrorsAbout (unsigned long window)
    {
        ignoredWindows[nextSlot++ % ignoredWindows.size()].store (window, std::memory_order_relaxed);
    }
}
