#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The framework's strings trust their bytes to be UTF-8 and step past the end
// of malformed text, so bytes from outside (file names, arguments) are
// checked with this before they become a juce::String. Strict UTF-8: no
// overlong forms, no surrogates, nothing above U+10FFFF, no zero byte.
namespace Utf8Text
{
    constexpr bool isValid (std::string_view bytes) noexcept
    {
        std::size_t i = 0;
        while (i < bytes.size())
        {
            const auto b = static_cast<std::uint8_t> (bytes[i]);
            if (b == 0)
                return false;
            if (b < 0x80)
            {
                ++i;
                continue;
            }

            int length = 0;
            std::uint32_t lowest = 0, value = 0;
            if (b >= 0xC2 && b <= 0xDF)
                length = 2, lowest = 0x80, value = b & 0x1Fu;
            else if (b >= 0xE0 && b <= 0xEF)
                length = 3, lowest = 0x800, value = b & 0x0Fu;
            else if (b >= 0xF0 && b <= 0xF4)
                length = 4, lowest = 0x10000, value = b & 0x07u;
            else
                return false;

            if (bytes.size() - i < static_cast<std::size_t> (length))
                return false;
            for (int k = 1; k < length; ++k)
            {
                const auto c = static_cast<std::uint8_t> (bytes[i + static_cast<std::size_t> (k)]);
                if ((c & 0xC0) != 0x80)
                    return false;
                value = (value << 6) | (c & 0x3Fu);
            }
            if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return false;
            i += static_cast<std::size_t> (length);
        }
        return true;
    }
}
