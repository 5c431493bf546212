#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quodl
{
    // Frames on their way from the socket thread to the message thread.
    class HelperConnection::Inbox
    {
    public:
        Inbox (Listener& listenerToTell, int wakeFdToUse) : listener (&listenerToTell), wakeFd (wakeFdToUse) {}

        // Asks the message thread to deliver again; set once, before the socket thread starts.
        std::function<void()> postDelivery;

        // Socket thread. True when the message thread must be asked to deliver.
        bool push (Frame&& frame)
        {
            const std::lock_guard lock (mutex);
            queuedBytes += costOf (frame);
            frames.push_back (std::move (frame));
            return std::exchange (deliveryPosted, true) == false;
        }

        // Socket thread.
        bool close (bool malformed)
        {
            const std::lock_guard lock (mutex);
            closed = true;
            closedByNonsense = malformed;
            return std::exchange (deliveryPosted, true) == false;
        }

        // Socket thread: a message thread that falls behind makes the socket
        // thread stop taking frames, and then stop reading.
        bool isFull() const
        {
            const std::lock_guard lock (mutex);
            return isFullLocked();
        }

        // Message thread. Stops as soon as the listener is detached: a frame
        // handed on may end the connection, and with it the wake descriptor.
        void deliver()
        {
            for (int delivered = 0; listener != nullptr; ++delivered)
            {
                Frame frame;
                bool closedNow = false;
                bool drainedFromFull = false;
                bool deliverLater = false;
                {
                    const std::lock_guard lock (mutex);
                    if (delivered == maxFramesPerDelivery && ! frames.empty())
                    {
                        deliverLater = true; // a flood of frames must not keep the message thread from everything else
                    }
                    else if (! frames.empty())
                    {
                        const auto wasFull = isFullLocked();
                        frame = std::move (frames.front());
                        frames.pop_front();
                        queuedBytes -= costOf (frame);
                        drainedFromFull = wasFull && ! isFullLocked();
                    }
                    else
                    {
                        deliveryPosted = false;
                        closedNow = closed && ! closeDelivered;
                        closeDelivered = closeDelivered || closedNow;
                        if (! closedNow)
                            return;
                    }
                }

                if (deliverLater)
                {
                    postDelivery();
                    return;
                }

                if (drainedFromFull)
                {
                    const std::uint64_t one = 1;
                    [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
                }

                if (closedNow)
                {
                    listener->connectionClosed (closedByNonsense);
                    return;
                }

                listener->frameReceived (frame);
            }
        }

        // Message thread: the listener is going; nothing more reaches it.
        void detach() noexcept { listener = nullptr; }

    private:
        // Bounded by memory and by count: a flood of tiny frames costs far
        // more than its fields, in the frames themselves, their places in
        // the queue and their allocations.
        static constexpr std::size_t maxQueuedIncomingBytes = 64u * 1024u * 1024u;
        static constexpr std::size_t maxQueuedIncomingFrames = 16384;
        static constexpr std::size_t frameOverheadBytes = sizeof (Frame) + 48;
        static constexpr int maxFramesPerDelivery = 64;

        static std::size_t costOf (const Frame& frame) noexcept { return frame.fields.capacity() + frameOverheadBytes; }

        bool isFullLocked() const noexcept { return queuedBytes > maxQueuedIncomingBytes || frames.size() >= maxQueuedIncomingFrames; }

        Listener* listener;
        int wakeFd;
        mutable std::mutex mutex;
        std::deque<Frame> frames;
        std::size_t queuedBytes = 0;
        bool closed = false;
        bool closedByNonsense = false;
        bool closeDelivered = false;
        bool deliveryPosted = false;
    };

    HelperConnection::HelperConnection (int socketFd, Listener& listener)
        : socket (socketFd),
          wakeFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)),
          inbox (std::make_shared<Inbox> (listener, wakeFd))
    {
        inbox->postDelivery = [weakInbox = std::weak_ptr<Inbox> (inbox)] {
            juce::MessageManager::callAsync ([weakInbox] {
                if (auto alive = weakInbox.lock())
                    alive->deliver();
            });
        };
        thread = std::thread ([this] { run(); });
    }

    HelperConnection::~HelperConnection()
    {
        inbox->detach();
        {
            const std::lock_guard lock (outgoingLock);
            stopping = true;
        }
        wake();
        thread.join();
        ::close (socket);
        ::close (wakeFd);
    }

    void HelperConnection::send (std::vector<std::uint8_t> frame)
    {
        if (frame.size() < FrameLimits::headerSize || frame.size() - 4 > FrameLimits::maxBodySize)
        {
            jassertfalse; // the helper would take this for a broken stream
            return;
        }

        {
            const std::lock_guard lock (outgoingLock);
            if (outgoingOverflowed)
                return;
            if (outgoing.size() + frame.size() > maxQueuedOutgoingBytes)
                outgoingOverflowed = true;
            else
                outgoing.insert (outgoing.end(), frame.begin(), frame.end());
        }
        wake();
    }

    void HelperConnection::wake() noexcept
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }

    void HelperConnection::run()
    {
        std::vector<std::uint8_t> pending;
        std::size_t pendingOffset = 0;
        bool socketOpen = wakeFd >= 0;
        bool malformed = false;

        for (;;)
        {
            {
                const std::lock_guard lock (outgoingLock);
                if (stopping)
                {
                    // One last try without waiting, so a goodbye frame may still get through.
                    pending.insert (pending.end(), outgoing.begin(), outgoing.end());
                    writeSome (pending, pendingOffset);
                    return;
                }
                if (outgoingOverflowed)
                    break;
                if (pendingOffset == pending.size() && ! outgoing.empty())
                {
                    pending.swap (outgoing);
                    outgoing.clear();
                    pendingOffset = 0;
                }
            }

            // What has arrived goes to the inbox as far as it takes it; the
            // rest waits in the decoder, and nothing more is read until it
            // fits. A malformed stream ends here, after the frames before it.
            if (! takeFrames (malformed))
                break;

            // A closed socket ends the connection once its last frames are handed on.
            if (! socketOpen && ! inbox->isFull())
                break;

            const auto wantsWrite = socketOpen && pendingOffset < pending.size();
            const auto wantsRead = socketOpen && ! inbox->isFull();

            pollfd fds[2] {};
            fds[0].fd = (wantsRead || wantsWrite) ? socket : -1;
            fds[0].events = static_cast<short> ((wantsRead ? POLLIN : 0) | (wantsWrite ? POLLOUT : 0));
            fds[1].fd = wakeFd; // also when the message thread has made room in the inbox
            fds[1].events = POLLIN;

            if (poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }

            if ((fds[1].revents & POLLIN) != 0)
            {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto received = ::read (wakeFd, &count, sizeof (count));
            }

            if (wantsWrite && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0)
                socketOpen = writeSome (pending, pendingOffset);

            if (socketOpen && wantsRead && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                socketOpen = readSome();
        }

        if (inbox->close (malformed))
            inbox->postDelivery();
    }

    bool HelperConnection::takeFrames (bool& malformed)
    {
        Frame frame;
        while (! inbox->isFull())
        {
            const auto status = decoder.next (frame);
            if (status == FrameDecoder::Status::needMore)
                return true;
            if (status == FrameDecoder::Status::malformed)
            {
                malformed = true;
                return false;
            }
            if (inbox->push (std::move (frame)))
                inbox->postDelivery();
            frame = {};
        }
        return true;
    }

    bool HelperConnection::writeSome (std::vector<std::uint8_t>& pending, std::size_t& offset)
    {
        while (offset < pending.size())
        {
            const auto written = ::send (socket, pending.data() + offset, pending.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
            {
                offset += static_cast<std::size_t> (written);
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }

        pending.clear();
        offset = 0;
        return true;
    }

    bool HelperConnection::readSome()
    {
        std::uint8_t chunk[65536];

        for (int reads = 0; reads < 64; ++reads) // then give the writer a turn
        {
            const auto received = ::recv (socket, chunk, sizeof (chunk), MSG_DONTWAIT);
            if (received > 0)
            {
                decoder.append (chunk, static_cast<std::size_t> (received));
                continue;
            }
            if (received < 0 && errno == EINTR)
                continue;
            return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
}
