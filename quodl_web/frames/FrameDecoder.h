#pragma once

#include "FrameReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quodl
{
    // Cuts a byte stream into frames, whatever the stream's chunks: a frame
    // split over many reads or many frames in one read. One thread at a time;
    // plain C++.
    class FrameDecoder
    {
    public:
        enum class Status
        {
            frame, // one frame was taken out
            needMore, // the bytes so far end inside a frame
            malformed // a length no valid frame has; the stream cannot be trusted any more
        };

        void append (const void* data, std::size_t size)
        {
            // Drop what was consumed before growing, so the buffer stays near one frame's size.
            if (readPosition > 0 && readPosition >= buffer.size() / 2)
            {
                buffer.erase (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (readPosition));
                readPosition = 0;
            }
            const auto* first = static_cast<const std::uint8_t*> (data);
            buffer.insert (buffer.end(), first, first + size);
        }

        Status next (Frame& frame)
        {
            if (broken)
                return Status::malformed;

            const auto available = buffer.size() - readPosition;
            if (available < 4)
                return Status::needMore;

            std::uint32_t bodySize = 0;
            for (int i = 0; i < 4; ++i)
                bodySize |= static_cast<std::uint32_t> (buffer[readPosition + static_cast<std::size_t> (i)]) << (8 * i);

            if (bodySize == 0 || bodySize > FrameLimits::maxBodySize)
            {
                broken = true;
                return Status::malformed;
            }

            if (available - 4 < bodySize)
                return Status::needMore;

            const auto* body = buffer.data() + readPosition + 4;
            frame.type = static_cast<FrameType> (body[0]);
            frame.fields.assign (body + 1, body + bodySize);
            readPosition += 4 + static_cast<std::size_t> (bodySize);
            return Status::frame;
        }

        // Bytes received but not yet returned as frames.
        std::size_t pendingBytes() const noexcept { return buffer.size() - readPosition; }

    private:
        std::vector<std::uint8_t> buffer;
        std::size_t readPosition = 0;
        bool broken = false;
    };
}
