// The built LV2 binary in a process like a host's, which loads and unloads it
// with dlopen and keeps an X error handler of its own, as a toolkit does. A
// toolkit saves and restores the process-wide handler around its own requests
// (GDK's error traps, on the host's thread) while the plug-in's thread may run
// the window's deferred deletions: the plug-in must never change that handler,
// yet errors about its helper's vanishing window must not reach it (the
// toolkit's handler may end the process). Whatever handler is in place must
// stay good after the host has unloaded the plug-in.
#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
    std::atomic<int> hostHandlerErrors { 0 };
    std::atomic<unsigned long> lastErrorResource { 0 };

    int hostHandler (Display*, XErrorEvent* event)
    {
        lastErrorResource = event->resourceid;
        ++hostHandlerErrors;
        return 0;
    }

    XErrorHandler currentHandler()
    {
        const auto current = XSetErrorHandler (hostHandler);
        XSetErrorHandler (current);
        return current;
    }

    std::map<std::string, LV2_URID>& uris()
    {
        static std::map<std::string, LV2_URID> map;
        return map;
    }

    LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
    {
        auto [it, added] = uris().emplace (uri, static_cast<LV2_URID> (uris().size() + 1));
        return it->second;
    }

    void writeNothing (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

    // The deepest window under this one: the helper's, once it is embedded
    // (the plug-in's window, the embedding window, the helper's).
    Window deepestChild (Display* display, Window window, int& depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0 || count == 0)
            return window;

        auto deepest = window;
        auto deepestDepth = depth;
        for (unsigned i = 0; i < count; ++i)
        {
            auto childDepth = depth + 1;
            const auto found = deepestChild (display, children[i], childDepth);
            if (childDepth > deepestDepth)
            {
                deepest = found;
                deepestDepth = childDepth;
            }
        }
        XFree (children);
        depth = deepestDepth;
        return deepest;
    }

    // The helper processes this process started.
    std::vector<int> helperProcesses()
    {
        std::vector<int> found;
        std::ifstream children ("/proc/self/task/" + std::to_string (getpid()) + "/children");
        for (int pid = 0; children >> pid;)
        {
            std::ifstream name ("/proc/" + std::to_string (pid) + "/comm");
            std::string comm;
            if (name >> comm && comm.rfind ("orvo-web-helper", 0) == 0)
                found.push_back (pid);
        }
        return found;
    }
}

TEST (Lv2Binary, LeavesTheHostsXErrorHandlerAloneAndKeepsErrorsAboutItsHelperFromIt)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    XSetErrorHandler (hostHandler);

    const std::string bundle = ORVO_LV2_BUNDLE;
    void* library = dlopen ((bundle + "/OrvoVuded.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto pluginDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const auto uiDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_TRUE (pluginDescriptor != nullptr && uiDescriptor != nullptr);

    LV2_URID_Map map { nullptr, mapUri };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* pluginFeatures[] { &mapFeature, nullptr };
    const auto* plugin = pluginDescriptor (0);
    LV2_Handle instance = plugin->instantiate (plugin, 48000.0, (bundle + "/").c_str(), pluginFeatures);
    ASSERT_NE (instance, nullptr);

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 900, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature* uiFeatures[] { &instanceFeature, &parentFeature, nullptr };
    const auto* ui = uiDescriptor (0);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle window = ui->instantiate (ui, plugin->URI, bundle.c_str(), writeNothing, nullptr, &widget, uiFeatures);
    ASSERT_NE (window, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The window embeds the helper's window; the process's handler stays the
    // host's all along.
    auto unchanged = true;
    auto depth = 0;
    Window helperWindow = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (depth < 3 && std::chrono::steady_clock::now() < deadline)
    {
        idle->idle (window);
        unchanged = unchanged && currentHandler() == hostHandler;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        depth = 0;
        helperWindow = deepestChild (display, parent, depth);
    }
    ASSERT_GE (depth, 3) << "the helper's window was never embedded";
    EXPECT_TRUE (unchanged) << "the plug-in changed the process's X error handler";

    // The helper ends at once: its window goes while the framework still makes
    // requests about it, whose errors must not reach the host's handler.
    const auto helpers = helperProcesses();
    ASSERT_FALSE (helpers.empty());
    for (const auto pid : helpers)
        kill (pid, SIGKILL);
    const auto beforeHelperGone = hostHandlerErrors.load();
    for (int i = 0; i < 200; ++i)
    {
        idle->idle (window);
        unchanged = unchanged && currentHandler() == hostHandler;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (unchanged) << "the plug-in changed the process's X error handler";
    if (hostHandlerErrors.load() != beforeHelperGone)
        EXPECT_NE (lastErrorResource.load(), helperWindow) << "an error about the helper's window reached the host";

    // The toolkit saves the handler in place, the window closes, the plug-in
    // goes and is unloaded, and the toolkit puts back what it saved.
    const auto saved = XSetErrorHandler (hostHandler);
    ui->cleanup (window);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    plugin->cleanup (instance);
    dlclose (library);
    XSetErrorHandler (saved);

    // An X error of the host's own reaches the host's handler, once.
    const auto before = hostHandlerErrors.load();
    XDestroyWindow (display, parent);
    XDestroyWindow (display, parent);
    XSync (display, False);
    EXPECT_EQ (hostHandlerErrors.load(), before + 1);

    // Loaded again, the plug-in starts afresh and its window opens.
    library = dlopen ((bundle + "/OrvoVuded.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    instance = plugin->instantiate (plugin, 48000.0, (bundle + "/").c_str(), pluginFeatures);
    ASSERT_NE (instance, nullptr);
    const Window secondParent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 900, 0, 0, 0);
    XMapWindow (display, secondParent);
    XSync (display, False);
    const LV2_Feature secondInstanceFeature { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature secondParentFeature { LV2_UI__parent, reinterpret_cast<void*> (secondParent) };
    const LV2_Feature* secondUiFeatures[] { &secondInstanceFeature, &secondParentFeature, nullptr };
    window = ui->instantiate (ui, plugin->URI, bundle.c_str(), writeNothing, nullptr, &widget, secondUiFeatures);
    ASSERT_NE (window, nullptr);
    for (int i = 0; i < 300; ++i)
    {
        idle->idle (window);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Loaded again, still once: nothing of the plug-in's hands errors on to itself.
    const auto beforeSecond = hostHandlerErrors.load();
    XDestroyWindow (display, parent);
    XSync (display, False);
    EXPECT_EQ (hostHandlerErrors.load(), beforeSecond + 1);

    ui->cleanup (window);
    plugin->cleanup (instance);
    dlclose (library);

    XSetErrorHandler (hostHandler);
    XDestroyWindow (display, secondParent);
    XCloseDisplay (display);
}
