#pragma once

#include <quodl_web.h>

#include <array>

struct xcb_connection_t;

// Hands the keys that the page left alone on to the host, so that its own
// shortcuts (the space bar for its transport above all) work while the
// plug-in window has the keyboard focus. On X11 each key goes to the host's
// window as a synthetic press or release (what XSendEvent sends); the focus
// stays where it is.
//
// The host's window: the topmost ancestor of the plug-in's X window that the
// window manager manages (it has WM_STATE). When that window declares itself
// transient for another (a host's separate plug-in window, transient for its
// main window), the key goes to that other window instead: the one whose
// shortcuts the user means. A window of this process's own (the standalone
// app's) is nobody's host, and gets nothing.
//
// Talks to the X server over a connection of its own, whose errors come back
// here as replies: none reaches the process's X error handler, which in some
// hosts ends the process. Message thread only.
class HostKeyForwarder
{
public:
    HostKeyForwarder();
    ~HostKeyForwarder();

    // What keys from a plug-in window go to, as the X server has it now.
    struct HostWindow
    {
        unsigned long window = 0; // 0: none (no display, or the window is gone)
        unsigned long root = 0;
        bool managed = false; // a window manager's state was found; otherwise the plain top-level window
    };

    // Finds the host's window for this plug-in window once: true when it is
    // known, or known to be none. False while it cannot be told yet (no
    // window manager has taken the window on), so a later call tries again.
    bool install (unsigned long pluginWindow);

    // Sends a key to the host's window of the plug-in window. Without an
    // installed one it goes to what is found now, the plain top-level window
    // when no window manager runs. A key this forwarder sent itself, coming
    // back through the page (a host that hands keys to its plug-in's windows),
    // is not sent again: it would go round for ever. True when a key was sent.
    bool forward (const quodl::UnhandledKeyEvent& event, unsigned long pluginWindow);

    HostWindow findHostWindow (unsigned long pluginWindow);

    // Whether the plug-in window sits in a window of this process's own (the
    // standalone app's), where no key is sent: the caller handles it itself.
    bool isInOwnWindow (unsigned long pluginWindow);

    // The installed host window, 0 while there is none.
    unsigned long getTarget() const noexcept { return installedFor != 0 ? target.window : 0; }

    // Deeper trees than this are not followed (a loop in a broken server's answers).
    static constexpr int maxDepth = 64;

    // The core protocol's key state: modifiers, buttons and the keyboard group.
    static constexpr juce::uint32 coreStateMask = 0x7fff;

    // How many of the last keys sent are remembered, to know them when they come back.
    static constexpr int numRemembered = 8;

private:
    bool connect();
    bool wasSentBefore (const quodl::UnhandledKeyEvent& event) const noexcept;
    void remember (const quodl::UnhandledKeyEvent& event) noexcept;
    bool send (const quodl::UnhandledKeyEvent& event, const HostWindow& to);
    static bool isOwnWindow (unsigned long window);

    xcb_connection_t* connection = nullptr;
    bool connectionFailed = false;
    juce::uint32 wmStateAtom = 0;
    unsigned long installedFor = 0;
    HostWindow target;
    bool installedInOwnWindow = false;
    std::array<quodl::UnhandledKeyEvent, numRemembered> sent {};
    int nextSent = 0;

    JUCE_DECLARE_NON_COPYABLE (HostKeyForwarder)
};
