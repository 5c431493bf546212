// The LV2 plug-in's window in a process like a host's: no message loop of the
// framework's before the plug-in, so the plug-in's own thread runs it until a
// window opens and the host's thread (the test's) through the window's idle
// calls while it is open. The host's parent window is a plain X window, and
// the host keeps an X error handler of its own, as a toolkit does.
#include "Lv2TestHost.h"
#include "XErrorLog.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    using testing_support::TempFolder;

    // The host's side of a window: its display, the parent it gives the
    // window, and the window through the UI descriptor.
    class HostWindow
    {
    public:
        explicit HostWindow (lv2_test::Host& hostToUse) : host (hostToUse)
        {
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                throw std::runtime_error ("no X display");
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 900, 0, 0, 0);
            XMapWindow (display, parent);
            XFlush (display);
        }

        ~HostWindow()
        {
            if (handle != nullptr)
                close();
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }

        bool open()
        {
            instanceFeature = { LV2_INSTANCE_ACCESS_URI, host.handle };
            parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature* features[] { &instanceFeature, &parentFeature, nullptr };

            LV2UI_Widget widget = nullptr;
            handle = descriptor->instantiate (descriptor, lv2_identity::pluginUri, "", write, this, &widget, features);
            if (handle == nullptr)
                return false;
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
            return idleInterface != nullptr && widget != nullptr;
        }

        // The host's idle calls for a while, as a toolkit's timer makes them.
        void idleFor (std::chrono::milliseconds duration)
        {
            const auto end = std::chrono::steady_clock::now() + duration;
            while (std::chrono::steady_clock::now() < end)
            {
                idleInterface->idle (handle);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        void close()
        {
            descriptor->cleanup (handle);
            handle = nullptr;
        }

    private:
        static void write (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

        lv2_test::Host& host;
        const LV2UI_Descriptor* descriptor = lv2ui_descriptor (0);
        Display* display = nullptr;
        Window parent = 0;
        LV2_Feature instanceFeature {}, parentFeature {};
        LV2UI_Handle handle = nullptr;
        const LV2UI_Idle_Interface* idleInterface = nullptr;
    };

    // Which thread ran the message loop when each of the plug-in's windows on
    // the desktop began to go.
    class TeardownWatch : private juce::ComponentListener
    {
    public:
        // On the thread that runs the message loop while the window is open.
        void watchDesktop()
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                desktop.getComponent (i)->addComponentListener (this);
        }

        int windowsGone = 0;
        int goneOffTheMessageThread = 0;

    private:
        void componentBeingDeleted (juce::Component&) override
        {
            ++windowsGone;
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++goneOffTheMessageThread;
        }
    };
}

// The host's thread takes the X window down: were the plug-in's own thread
// given the loop back first, it would run the window's repaint timer on the
// window being destroyed (Ardour crashed there, closing a freshly painted
// window).
TEST (Lv2Window, ClosesWhollyOnTheHostsThreadAndOnlyThenHandsTheLoopBack)
{
    TempFolder bundle;
    lv2_test::Host host (bundle.get());
    HostWindow window (host);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (window.open());
        window.idleFor (std::chrono::milliseconds (round == 0 ? 1500 : 300));
        ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread()) << "the host's thread runs the loop while the window is open";

        TeardownWatch watch;
        watch.watchDesktop();
        window.close();

        EXPECT_EQ (watch.windowsGone, 1);
        EXPECT_EQ (watch.goneOffTheMessageThread, 0) << "the window was destroyed after the loop went back to the plug-in's thread";
        EXPECT_FALSE (juce::MessageManager::existsAndIsCurrentThread()) << "the plug-in's own thread runs the loop again";

        // The plug-in plays on with its window closed.
        host.tellPosition (true, 0);
        for (int block = 0; block < 8; ++block)
            host.run();
    }
}

// A host such as Ardour keeps its own X error handler, which here records what
// reaches it instead of ending the process.
int main (int argc, char** argv)
{
    XSetErrorHandler ([] (Display*, XErrorEvent* event) {
        web_test::XErrorLog::record (event->error_code, event->resourceid);
        return 0;
    });
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
