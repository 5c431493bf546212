#pragma once

#include <memory>

// The framework's message loop in a host process that has none of its own.
// While a plug-in instance lives, a thread of the plug-in's runs it; while a
// window is open, the host's UI thread runs it instead through the window's
// idle calls, so that the editor lives on the thread the host calls the UI on.
// In a process whose message loop was there before the first instance (a
// test's), both holds leave it alone.
namespace lv2_message_loop
{
    // Host thread making an instance: the framework is initialised for as
    // long as the hold lives.
    class InstanceHold
    {
    public:
        InstanceHold();
        ~InstanceHold();

    private:
        struct Parts;
        std::unique_ptr<Parts> parts;
    };

    // The host's UI thread, for as long as a window is open.
    class WindowHold
    {
    public:
        WindowHold();
        ~WindowHold();

        // The host's idle call: dispatches what is waiting.
        void dispatchPending();

    private:
        struct Parts;
        std::unique_ptr<Parts> parts;
    };
}
