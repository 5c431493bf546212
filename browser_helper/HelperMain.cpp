// The web view helper: runs GTK and WebKitGTK in a process of its own, so that
// no host ever loads GTK 3 beside its own toolkit. It talks to the browser
// component over the socket it inherits and ends when that socket closes.
#include "BrowserWindow.h"
#include "FrameWriter.h"
#include "HostLink.h"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main (int argc, char** argv)
{
    int socketFd = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--socket-fd") == 0)
            socketFd = std::atoi (argv[i + 1]);

    if (socketFd < 0)
    {
        std::fprintf (stderr, "usage: %s --socket-fd FD\n(started by the plug-in's browser component, not by hand)\n", argv[0]);
        return 2;
    }

    std::signal (SIGPIPE, SIG_IGN);

    auto* loop = g_main_loop_new (nullptr, FALSE);
    bool closing = false;
    std::unique_ptr<BrowserWindow> window;

    HostLink link (
        socketFd,
        [&] (const quodl::Frame& frame) {
            if (frame.type == quodl::FrameType::quit)
            {
                closing = true;
                g_main_loop_quit (loop);
            }
            else if (window != nullptr && ! closing)
            {
                window->handleFrame (frame);
            }
        },
        [&] {
            closing = true;
            g_main_loop_quit (loop);
        });

    if (! gtk_init_check (&argc, &argv))
    {
        link.send (quodl::FrameWriter (quodl::FrameType::webViewFailed).text ("No X11 display to show the page on.").finish());
        return 1;
    }

    window = std::make_unique<BrowserWindow> (link);

    if (! closing)
        g_main_loop_run (loop);

    // WebKit's own processes end when they lose this process; tearing the
    // view down first would only make the host wait.
    std::fflush (stdout);
    _exit (0);
}
