/*
 * Runs the helper's end of the component socket on the GLib main loop. The constructor makes the
 * socket non-blocking and watches it for input; each wake-up drains the socket into the decoder,
 * then hands every complete frame to the frame handler in order. Outgoing frames are appended to
 * one buffer that flush writes from outgoingOffset, adding a one-shot write watch whenever the
 * socket is full. Every failure ends in close, which marks the link closed and calls the closed
 * handler once, after which sends are dropped and the read watch removes itself.
 */
#include "HostLink.h"

#include <glib-unix.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

HostLink::HostLink (int socketFd, FrameHandler onFrame, std::function<void()> onClosed)
    : fd (socketFd), frameHandler (std::move (onFrame)), closedHandler (std::move (onClosed))
{
    // Non-blocking, so recv and send report EAGAIN instead of stalling the main loop; the read and
    // write loops below stop on exactly that.
    fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
    fcntl (fd, F_SETFD, FD_CLOEXEC); // WebKit's own processes must not hold the component's socket open
    readSource = g_unix_fd_add (fd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, this);
}

HostLink::~HostLink()
{
    if (readSource != 0)
        g_source_remove (readSource);
    if (writeSource != 0)
        g_source_remove (writeSource);
    ::close (fd);
}

void HostLink::send (std::vector<std::uint8_t> frame)
{
    // A page can post more than one frame holds; the component would take such
    // a frame for a broken stream, so it is dropped here instead.
    if (closed || frame.size() - 4 > quodl::FrameLimits::maxBodySize)
        return;

    // Counts only bytes not yet written: with 1000 queued, 400 already sent and a 100-byte frame,
    // 700 is checked against the limit.
    if (outgoing.size() - outgoingOffset + frame.size() > maxQueuedBytes)
    {
        close();
        return;
    }

    outgoing.insert (outgoing.end(), frame.begin(), frame.end());
    flush();
}

gboolean HostLink::onReadable (gint, GIOCondition, gpointer self)
{
    auto& link = *static_cast<HostLink*> (self);
    link.readAvailable();
    if (link.closed)
    {
        link.readSource = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean HostLink::onWritable (gint, GIOCondition, gpointer self)
{
    auto& link = *static_cast<HostLink*> (self);
    // Cleared before flush, because flush adds a new watch only while this is 0; returning REMOVE
    // ends the current one.
    link.writeSource = 0;
    link.flush();
    return G_SOURCE_REMOVE;
}

void HostLink::readAvailable()
{
    std::uint8_t chunk[65536];

    for (;;)
    {
        const auto received = recv (fd, chunk, sizeof (chunk), 0);
        if (received > 0)
        {
            decoder.append (chunk, static_cast<std::size_t> (received));
            continue;
        }
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        // A recv of 0 means the component closed its end.
        close(); // end of stream or a broken socket
        break;
    }

    quodl::Frame frame;
    // Frames already buffered are still decoded and handed on even when the read loop just closed
    // the link.
    for (;;)
    {
        const auto status = decoder.next (frame);
        if (status == quodl::FrameDecoder::Status::needMore)
            break;
        if (status == quodl::FrameDecoder::Status::malformed)
        {
            close();
            break;
        }
        frameHandler (frame);
    }
}

void HostLink::flush()
{
    while (! closed && outgoingOffset < outgoing.size())
    {
        const auto written = ::send (fd, outgoing.data() + outgoingOffset, outgoing.size() - outgoingOffset, MSG_NOSIGNAL);
        if (written > 0)
        {
            outgoingOffset += static_cast<std::size_t> (written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (writeSource == 0)
                writeSource = g_unix_fd_add (fd, G_IO_OUT, onWritable, this);
            return;
        }
        close();
        return;
    }

    // Everything was written, so the buffer starts empty again instead of keeping sent bytes.
    outgoing.clear();
    outgoingOffset = 0;
}

void HostLink::close()
{
    if (closed)
        return;
    // Set before the handler runs, so a send made from inside it returns at once.
    closed = true;
    if (closedHandler)
        closedHandler();
}
