// Last in the module's unity file: X11's macros (Xlib's internals' above
// all) must not reach JUCE's headers or the module's other files.
#include "FrameworkDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <array>
#include <atomic>

#undef min
#undef max

namespace quodl
{
    namespace
    {
        // Written on the message thread, read by whichever thread Xlib reports an error on.
        std::array<std::atomic<unsigned long>, 32> ignoredWindows {};
        std::atomic<unsigned> nextSlot { 0 };

        // Xlib's conversion of each core error from the wire: a connection's
        // hook that runs before the process-wide handler, and whose false
        // drops the error there.
        using WireToError = Bool (*) (Display*, XErrorEvent*, xError*);
        constexpr int firstCoreError = BadRequest, lastCoreError = BadImplementation;
        std::array<std::atomic<WireToError>, lastCoreError + 1> previousConversions {};

        Bool convertError (Display* display, XErrorEvent* event, xError* wire)
        {
            if (event->resourceid != 0)
                for (const auto& window : ignoredWindows)
                    if (window.load (std::memory_order_relaxed) == event->resourceid)
                        return False;

            const auto code = static_cast<std::size_t> (event->error_code);
            const auto previous = code < previousConversions.size() ? previousConversions[code].load() : nullptr;
            return previous != nullptr ? previous (display, event, wire) : True;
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

        // The framework may have opened a new connection since the last guard.
        filterErrorsOn (frameworkDisplay());
        return guard;
    }

    XErrorGuard::XErrorGuard() = default;

    XErrorGuard::~XErrorGuard()
    {
        for (auto& window : ignoredWindows)
            window.store (0);
    }

    void XErrorGuard::ignoreErrorsAbout (unsigned long window)
    {
        ignoredWindows[nextSlot++ % ignoredWindows.size()].store (window, std::memory_order_relaxed);
    }

    void XErrorGuard::filterErrorsOn (void* connection)
    {
        auto* display = static_cast<Display*> (connection);
        if (display == nullptr)
            return;

        for (int code = firstCoreError; code <= lastCoreError; ++code)
        {
            // Ours again on a connection that already has it: never hand on to itself.
            const auto previous = XESetWireToError (display, code, convertError);
            if (previous != nullptr && previous != convertError)
                previousConversions[static_cast<std::size_t> (code)].store (previous);
        }
    }
}
