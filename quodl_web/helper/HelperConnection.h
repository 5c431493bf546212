#pragma once

#include "../frames/FrameDecoder.h"

#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quodl
{
    // The component's end of the socket to its helper. A thread of its own
    // does all reading and writing, so the message thread never blocks on the
    // socket, however the helper behaves. Frames received reach the message
    // thread, in order, through an inbox that the posted deliveries hold only
    // weakly: it goes with the connection, and a delivery that finds it gone
    // does nothing.
    class HelperConnection
    {
    public:
        // Told on the message thread about what the helper sent.
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void frameReceived (const Frame& frame) = 0;

            // The helper closed the socket, the socket broke, or the helper would
            // not read what it was sent; or it sent something that is not a frame.
            virtual void connectionClosed (bool helperSentNonsense) = 0;
        };

        // Message thread. Takes ownership of the socket.
        HelperConnection (int socketFd, Listener& listener);

        // Message thread. Stops the thread and closes the socket; nothing more is delivered.
        ~HelperConnection();

        HelperConnection (const HelperConnection&) = delete;
        HelperConnection& operator= (const HelperConnection&) = delete;

        // Any thread; queues the frame and returns at once.
        void send (std::vector<std::uint8_t> frame);

    private:
        class Inbox;

        void run();
        void wake() noexcept;
        // Socket thread: hands decoded frames to the inbox while it has room;
        // false when the stream turned out malformed.
        bool takeFrames (bool& malformed);
        bool writeSome (std::vector<std::uint8_t>& pending, std::size_t& offset);
        bool readSome();

        // A helper that stops reading is hung: past this, it is treated as gone.
        static constexpr std::size_t maxQueuedOutgoingBytes = 256u * 1024u * 1024u;

        int socket;
        int wakeFd;
        std::shared_ptr<Inbox> inbox;
        FrameDecoder decoder;

        std::mutex outgoingLock;
        std::vector<std::uint8_t> outgoing;
        bool outgoingOverflowed = false;
        bool stopping = false;

        std::thread thread;
    };
}
