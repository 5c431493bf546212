#pragma once

#include "FrameDecoder.h"

#include <glib.h>

#include <cstdint>
#include <functional>
#include <vector>

// The helper's end of the socket to the component, served by the GLib main
// loop: frames in are handed on one by one, frames out are queued and written
// whenever the socket takes them. Main-loop thread only.
class HostLink
{
public:
    using FrameHandler = std::function<void (const quodl::Frame&)>;

    // Takes ownership of the socket. onClosed runs once, when the component
    // closed its end or sent something that is not a frame.
    HostLink (int socketFd, FrameHandler onFrame, std::function<void()> onClosed);
    ~HostLink();

    HostLink (const HostLink&) = delete;
    HostLink& operator= (const HostLink&) = delete;

    void send (std::vector<std::uint8_t> frame);

private:
    static gboolean onReadable (gint fd, GIOCondition condition, gpointer self);
    static gboolean onWritable (gint fd, GIOCondition condition, gpointer self);

    void readAvailable();
    void flush();
    void close();

    // A component that stops reading must not make the helper hoard memory.
    static constexpr std::size_t maxQueuedBytes = 256u * 1024u * 1024u;

    int fd;
    FrameHandler frameHandler;
    std::function<void()> closedHandler;
    quodl::FrameDecoder decoder;
    std::vector<std::uint8_t> outgoing;
    std::size_t outgoingOffset = 0;
    guint readSource = 0;
    guint writeSource = 0;
    bool closed = false;
};
