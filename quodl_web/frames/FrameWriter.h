#pragma once

#include "FrameType.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quodl
{
    // Builds one frame. Any thread; plain C++ so that the helper shares it.
    class FrameWriter
    {
    public:
        explicit FrameWriter (FrameType type)
        {
            bytes.resize (FrameLimits::headerSize);
            bytes[4] = static_cast<std::uint8_t> (type);
        }

        FrameWriter& u8 (std::uint8_t value)
        {
            bytes.push_back (value);
            return *this;
        }

        FrameWriter& u32 (std::uint32_t value)
        {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back (static_cast<std::uint8_t> (value >> shift));
            return *this;
        }

        FrameWriter& u64 (std::uint64_t value)
        {
            for (int shift = 0; shift < 64; shift += 8)
                bytes.push_back (static_cast<std::uint8_t> (value >> shift));
            return *this;
        }

        FrameWriter& data (const void* source, std::size_t size)
        {
            u32 (static_cast<std::uint32_t> (size));
            const auto* first = static_cast<const std::uint8_t*> (source);
            bytes.insert (bytes.end(), first, first + size);
            return *this;
        }

        FrameWriter& text (std::string_view value) { return data (value.data(), value.size()); }

        // False when the body outgrew what a reader accepts; such a frame must not be sent.
        bool fits() const noexcept { return bytes.size() - 4 <= FrameLimits::maxBodySize; }

        // The finished frame, length prefix included; the writer is spent.
        std::vector<std::uint8_t> finish()
        {
            const auto bodySize = static_cast<std::uint32_t> (bytes.size() - 4);
            for (int i = 0; i < 4; ++i)
                bytes[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (bodySize >> (8 * i));
            return std::move (bytes);
        }

    private:
        std::vector<std::uint8_t> bytes;
    };
}
