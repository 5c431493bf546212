// The built LV2 binary in a process like a host's, which loads and unloads it
// with dlopen and keeps an X error handler of its own, as a toolkit does. The
// plug-in's window installs a process-wide X error handler while it lives;
// a toolkit that saved the handler in place (GDK's error traps do, on the
// host's thread, while the plug-in may change it on another) puts it back
// later, also after the host has unloaded the plug-in. That pointer must stay
// good: Ardour crashed on the next X error after closing a session.
#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace
{
    std::atomic<int> hostHandlerErrors { 0 };

    int hostHandler (Display*, XErrorEvent*)
    {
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
}

TEST (Lv2Binary, AnXErrorHandlerItInstalledStaysCallableAfterTheHostUnloadsIt)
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

    // The window installs its handler once the page's helper shows its own window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (currentHandler() == hostHandler && std::chrono::steady_clock::now() < deadline)
    {
        idle->idle (window);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    ASSERT_NE (currentHandler(), hostHandler) << "the window never installed its X error handler";

    // The toolkit saves the plug-in's handler, the window closes, the plug-in
    // goes and is unloaded, and the toolkit puts back what it saved.
    const auto saved = XSetErrorHandler (hostHandler);
    ui->cleanup (window);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    plugin->cleanup (instance);
    dlclose (library);
    XSetErrorHandler (saved);

    // An X error of the host's own reaches the plug-in's handler, which hands
    // it on to the handler it found when it installed itself.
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

    // The handler the toolkit put back is the plug-in's own: the new window's
    // must not take it for the host's and hand errors on to itself for good.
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
