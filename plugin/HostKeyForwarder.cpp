/*
 * Sends the keys the page leaves alone to the host's X window, over an XCB connection of its own.
 * connect opens that connection on first use. findHostWindow climbs the window tree to the topmost
 * managed ancestor, then follows WM_TRANSIENT_FOR to the host's main window. install stores that
 * answer once for each plug-in window. forward skips keys that this forwarder sent itself, then
 * send writes one 32-byte synthetic event. Each request waits for its reply or error, so X errors
 * come back here as values.
 */
#include "HostKeyForwarder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace
{
    // XCB hands every reply and error over to the caller, to be freed with free().
    struct FreeDeleter
    {
        // free(nullptr) does nothing, so an empty holder is harmless.
        void operator() (void* p) const noexcept { std::free (p); }
    };

    template<typename T>
    using Reply = std::unique_ptr<T, FreeDeleter>;

    // Passing 0 for only_if_exists makes the server create the atom when it is missing; NONE comes
    // back only when the request fails.
    xcb_atom_t internAtom (xcb_connection_t* c, const char* name)
    {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_intern_atom_reply_t> reply (
            xcb_intern_atom_reply (c, xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name), &error));
        // Freed whether or not the call set it; a null error is a no-op.
        std::free (error);
        return reply != nullptr ? reply->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
    }

    bool hasProperty (xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
    {
        xcb_generic_error_t* error = nullptr;
        // Asks for zero bytes of the value: only the type matters, and type NONE means the window
        // lacks the property.
        const Reply<xcb_get_property_reply_t> reply (
            xcb_get_property_reply (c, xcb_get_property (c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), &error));
        std::free (error);
        return reply != nullptr && reply->type != XCB_ATOM_NONE;
    }

    // The window this one is transient for (WM_TRANSIENT_FOR), or none.
    xcb_window_t transientFor (xcb_connection_t* c, xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_property_reply_t> reply (
            xcb_get_property_reply (c, xcb_get_property (c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), &error));
        std::free (error);
        // Accepts exactly one 32-bit window ID: the format is 32 and the value is 4 bytes long.
        if (reply == nullptr || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length (reply.get()) != 4)
            return XCB_WINDOW_NONE;

        xcb_window_t result = XCB_WINDOW_NONE;
        std::memcpy (&result, xcb_get_property_value (reply.get()), sizeof (result));
        return result;
    }

    bool windowExists (xcb_connection_t* c, xcb_window_t window)
    {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> reply (
            xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), &error));
        std::free (error);
        return reply != nullptr;
    }

    // Events nobody asked for still arrive (MappingNotify goes to every client): drop them.
    void dropQueuedEvents (xcb_connection_t* c)
    {
        // Polls without blocking, so this returns as soon as the queue is empty.
        while (auto* event = xcb_poll_for_event (c))
            std::free (event);
    }
}

HostKeyForwarder::HostKeyForwarder() = default;

HostKeyForwarder::~HostKeyForwarder()
{
    if (connection != nullptr)
        xcb_disconnect (connection);
}

bool HostKeyForwarder::connect()
{
    if (connection != nullptr)
        return true;
    // A failed connect is not retried: every later call fails at once.
    if (connectionFailed)
        return false;

    // The display JUCE opened too: the one named by DISPLAY.
    auto* c = xcb_connect (nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected.
    if (xcb_connection_has_error (c) != 0)
    {
        xcb_disconnect (c);
        connectionFailed = true;
        return false;
    }

    connection = c;
    // Interned once per connection; when this fails (NONE), no window counts as managed.
    wmStateAtom = internAtom (connection, "WM_STATE");
    return true;
}

HostKeyForwarder::HostWindow HostKeyForwarder::findHostWindow (unsigned long pluginWindow)
{
    if (pluginWindow == 0 || ! connect())
        return {};

    auto* c = connection;
    xcb_window_t topmostManaged = XCB_WINDOW_NONE, topLevel = XCB_WINDOW_NONE, root = XCB_WINDOW_NONE;
    auto window = static_cast<xcb_window_t> (pluginWindow);

    // Example: plug-in window W sits in the host's client window H (which has WM_STATE), H in the
    // manager's frame F, and F in the root. H is recorded as managed, F's parent is the root, so F
    // becomes the top level, and H is the answer, with managed set.
    for (int depth = 0; depth < maxDepth; ++depth)
    {
        // Overwritten on each match while climbing, so the highest managed ancestor wins.
        if (wmStateAtom != XCB_ATOM_NONE && hasProperty (c, window, wmStateAtom))
            topmostManaged = window;

        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_query_tree_reply_t> tree (xcb_query_tree_reply (c, xcb_query_tree (c, window), &error));
        std::free (error);
        if (tree == nullptr)
            return {}; // the window went while we looked

        root = tree->root;
        // Stops at the first window whose parent is none or the root.
        if (tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root || window == tree->root)
        {
            topLevel = window;
            break;
        }
        window = tree->parent;
    }

    // maxDepth steps passed without reaching a top-level window.
    if (topLevel == XCB_WINDOW_NONE)
        return {};

    HostWindow found { topmostManaged != XCB_WINDOW_NONE ? topmostManaged : topLevel, root, topmostManaged != XCB_WINDOW_NONE };

    // A separate plug-in window: its host's main window has the shortcuts.
    const auto owner = transientFor (c, static_cast<xcb_window_t> (found.window));
    // The owner is used only when it is a real, living window other than the root or the window
    // itself.
    if (owner != XCB_WINDOW_NONE && owner != root && owner != found.window && windowExists (c, owner))
        found.window = owner;

    return found;
}

bool HostKeyForwarder::install (unsigned long pluginWindow)
{
    if (pluginWindow == 0)
        return false;
    // The host's window is looked up once per plug-in window; later calls reuse the stored answer.
    if (pluginWindow == installedFor)
        return true;

    auto found = findHostWindow (pluginWindow);
    // An unmanaged result returns false without storing anything, so the next call looks again.
    if (found.window == 0 || ! found.managed)
        return false;

    installedInOwnWindow = isOwnWindow (found.window);
    if (installedInOwnWindow)
        found.window = 0; // the standalone app's own window: no host to tell

    installedFor = pluginWindow;
    target = found;
    return true;
}

bool HostKeyForwarder::isInOwnWindow (unsigned long pluginWindow)
{
    if (pluginWindow == 0)
        return false;
    // The stored answer for the installed window; any other window gets a fresh lookup.
    if (pluginWindow == installedFor)
        return installedInOwnWindow;
    return isOwnWindow (findHostWindow (pluginWindow).window);
}

bool HostKeyForwarder::forward (const quodl::UnhandledKeyEvent& event, unsigned long pluginWindow)
{
    if (pluginWindow == 0 || wasSentBefore (event))
        return false;

    auto to = target;
    if (pluginWindow != installedFor)
    {
        // Not installed yet: whatever is there now, the plain top-level window without a window manager.
        to = findHostWindow (pluginWindow);
        // This process's own window gets no key; the caller handles the key itself.
        if (isOwnWindow (to.window))
            return false;
    }

    if (! send (event, to))
        return false;

    // Only keys that were delivered are remembered, so a failed send can be tried again.
    remember (event);
    return true;
}

bool HostKeyForwarder::wasSentBefore (const quodl::UnhandledKeyEvent& event) const noexcept
{
    // A key typed again has a later time; only one without a time cannot be told apart.
    if (event.time == 0)
        return false;

    // A repeat must match in time, key code and press or release.
    return std::any_of (sent.begin(), sent.end(), [&event] (const quodl::UnhandledKeyEvent& s) {
        return s.time == event.time && s.keyCode == event.keyCode && s.isPress == event.isPress;
    });
}

void HostKeyForwarder::remember (const quodl::UnhandledKeyEvent& event) noexcept
{
    // A ring of numRemembered entries: after 8 keys, nextSent wraps to 0 and the ninth key
    // overwrites the first.
    sent[static_cast<std::size_t> (nextSent)] = event;
    nextSent = (nextSent + 1) % numRemembered;
}

bool HostKeyForwarder::send (const quodl::UnhandledKeyEvent& event, const HostWindow& to)
{
    // Key codes are bytes in the core protocol; anything else is not a key this server has.
    if (to.window == 0 || connection == nullptr || event.keyCode < 8 || event.keyCode > 255)
        return false;

    // Nothing here reads events, so those queued on this connection are thrown away before each
    // send.
    dropQueuedEvents (connection);

    // XCB sends the event's 32 bytes as they are.
    xcb_key_press_event_t key {};
    key.response_type = event.isPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = static_cast<xcb_keycode_t> (event.keyCode);
    key.time = event.time;
    key.root = static_cast<xcb_window_t> (to.root);
    key.event = static_cast<xcb_window_t> (to.window);
    key.child = XCB_WINDOW_NONE;
    // Keeps the core protocol's 15 state bits and drops any higher ones.
    key.state = static_cast<uint16_t> (event.modifierState & coreStateMask);
    key.same_screen = 1;

    char bytes[32] = {};
    static_assert (sizeof (key) == sizeof (bytes));
    std::memcpy (bytes, &key, sizeof (key));

    const auto mask = event.isPress ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
    // A checked request whose check waits for the server, so a bad target window comes back here
    // as an error instead of reaching any X error handler.
    auto* error = xcb_request_check (connection, xcb_send_event_checked (connection, 0, key.event, mask, bytes));
    const auto delivered = error == nullptr;
    std::free (error);
    return delivered;
}

bool HostKeyForwarder::isOwnWindow (unsigned long window)
{
    // Compares against the native handle of each JUCE peer in this process.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) == window)
                return true;
    return false;
}
