#pragma once

#include "FrameType.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quodl
{
    // One decoded frame: its type byte and its fields, not yet read.
    struct Frame
    {
        FrameType type {};
        std::vector<std::uint8_t> fields;
    };

    // Reads a frame's fields in order. Every read is bounds-checked: a field
    // that runs past the end gives nothing and fails the reader for good, so
    // a peer's lengths are never trusted. Any thread; plain C++.
    class FrameReader
    {
    public:
        explicit FrameReader (const Frame& frameToRead) noexcept
            : bytes (frameToRead.fields.data()), size (frameToRead.fields.size()) {}

        std::optional<std::uint8_t> u8() noexcept
        {
            if (! has (1))
                return std::nullopt;
            return bytes[position++];
        }

        std::optional<std::uint32_t> u32() noexcept
        {
            if (! has (4))
                return std::nullopt;
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= static_cast<std::uint32_t> (bytes[position++]) << (8 * i);
            return value;
        }

        std::optional<std::uint64_t> u64() noexcept
        {
            if (! has (8))
                return std::nullopt;
            std::uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value |= static_cast<std::uint64_t> (bytes[position++]) << (8 * i);
            return value;
        }

        // A view into the frame: valid while the frame lives.
        std::optional<std::string_view> text() noexcept
        {
            const auto length = u32();
            if (! length.has_value() || ! has (*length))
                return fail();
            const std::string_view view (reinterpret_cast<const char*> (bytes + position), *length);
            position += *length;
            return view;
        }

        bool failed() const noexcept { return hasFailed; }

        // True when every field was read and nothing is left over.
        bool finishedCleanly() const noexcept { return ! hasFailed && position == size; }

    private:
        bool has (std::size_t count) noexcept
        {
            if (! hasFailed && count <= size - position)
                return true;
            hasFailed = true;
            return false;
        }

        std::nullopt_t fail() noexcept
        {
            hasFailed = true;
            return std::nullopt;
        }

        const std::uint8_t* bytes;
        std::size_t size;
        std::size_t position = 0;
        bool hasFailed = false;
    };
}
