/*
 * Stands in for another application's drop target on the same X server: a bare window that
 * advertises XDND version 5 and accepts copies of text/uri-list. The constructor opens its own
 * display connection, interns the atoms and maps the window. Only then does it start a thread that
 * polls events, and from then on that thread alone uses the connection until the destructor stops
 * and joins it. Enter messages are counted and positions are answered with acceptance. A drop
 * becomes a selection request, whose reply is stored as text for dropped().
 */
#pragma once

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace web_test
{
    // A window of another X client that accepts file drops as a host's track
    // does (XDND, a copy of text/uri-list) and records what was dropped. Its
    // own display connection, served by a thread of its own.
    class XdndTarget
    {
    public:
        explicit XdndTarget (juce::Rectangle<int> area)
        {
            display = XOpenDisplay (nullptr);
            // Without a display nothing else is set up or started. isOpen then reports false, and
            // the destructor has nothing to release.
            if (display == nullptr)
                return;

            auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
            aware = atom ("XdndAware");
            enter = atom ("XdndEnter");
            position = atom ("XdndPosition");
            status = atom ("XdndStatus");
            drop = atom ("XdndDrop");
            finished = atom ("XdndFinished");
            copy = atom ("XdndActionCopy");
            selection = atom ("XdndSelection");
            uriList = atom ("text/uri-list");
            property = atom ("QUODL_DROPPED");

            // No window manager places it: it goes where asked.
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;
            attributes.background_pixel = WhitePixel (display, DefaultScreen (display));
            window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                    static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()), 0, CopyFromParent,
                                    InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
            const long version = 5;
            // XdndAware holds the protocol version understood, as one 32-bit atom-format item.
            XChangeProperty (display, window, aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
            XMapWindow (display, window);
            // Syncing makes sure the window is mapped and marked aware on the server before a drag
            // looks for it.
            XSync (display, False);

            // Started last, so the thread sees the atoms and window already set.
            thread = std::thread ([this] { serve(); });
        }

        ~XdndTarget()
        {
            // serve checks this flag between polls, so the join returns after at most about one 5
            // ms sleep or one event.
            stopping = true;
            if (thread.joinable())
                thread.join();
            if (display != nullptr)
            {
                // Runs only after the serving thread has ended, so the connection is never used
                // from two threads at once here.
                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }
        }

        bool isOpen() const noexcept { return display != nullptr; }
        int entered() const noexcept { return enters.load(); }

        juce::String dropped() const
        {
            const std::scoped_lock lock (mutex);
            return droppedText;
        }

    private:
        void serve()
        {
            while (! stopping)
            {
                // Polls with XPending instead of blocking in XNextEvent, so the stopping flag is
                // seen even when no events arrive.
                if (XPending (display) == 0)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                    continue;
                }

                XEvent event;
                XNextEvent (display, &event);
                if (event.type == ClientMessage)
                    handleMessage (event.xclient);
                else if (event.type == SelectionNotify)
                    takeDrop();
            }
        }

        void handleMessage (const XClientMessageEvent& message)
        {
            // Every client message records its sender from the first data slot, so replies always
            // go to the most recent source.
            source = static_cast<Window> (message.data.l[0]);

            if (message.message_type == enter)
                ++enters;
            else if (message.message_type == position)
                reply (status, 1 | 2, copy); // accepted, and more positions please
            else if (message.message_type == drop)
                XConvertSelection (display, selection, uriList, property, window, static_cast<Time> (message.data.l[2]));
        }

        void takeDrop()
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            // Reads up to 65536 32-bit units and deletes the property as it reads. If the read
            // fails, droppedText keeps its old value, but XdndFinished is still sent.
            if (XGetWindowProperty (display, window, property, 0, 65536, True, AnyPropertyType, &type, &format, &count, &left, &data) == Success
                && data != nullptr)
            {
                const std::scoped_lock lock (mutex);
                droppedText = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (count));
                XFree (data);
            }
            // Flag 1 reports the drop as accepted, with the copy action.
            reply (finished, 1, copy);
        }

        void reply (Atom type, long flags, Atom action)
        {
            XEvent event;
            std::memset (&event, 0, sizeof (event));
            event.xclient.type = ClientMessage;
            event.xclient.window = source;
            event.xclient.message_type = type;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long> (window);
            event.xclient.data.l[1] = flags;
            // XdndStatus carries its action in slot 4, with slots 2 and 3 left as a zeroed
            // rectangle; XdndFinished carries it in slot 2.
            event.xclient.data.l[type == status ? 4 : 2] = static_cast<long> (action);
            XSendEvent (display, source, False, NoEventMask, &event);
            XFlush (display);
        }

        Display* display = nullptr;
        Window window = 0, source = 0;
        Atom aware = None, enter = None, position = None, status = None, drop = None, finished = None;
        Atom copy = None, selection = None, uriList = None, property = None;

        std::atomic<bool> stopping { false };
        std::atomic<int> enters { 0 };
        // Guards droppedText, which the serving thread writes and dropped() reads from other
        // threads.
        mutable std::mutex mutex;
        juce::String droppedText;
        std::thread thread;
    };
}
