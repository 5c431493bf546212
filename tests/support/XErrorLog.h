#pragma once

#include <mutex>
#include <vector>

namespace web_test
{
    // The X errors that reached the test's own handler, as they would reach a host's.
    struct XErrorLog
    {
        struct Entry
        {
            int code;
            unsigned long resource;
        };

        static void record (int code, unsigned long resource)
        {
            const std::lock_guard lock (mutex());
            entries().push_back ({ code, resource });
        }

        static std::size_t size()
        {
            const std::lock_guard lock (mutex());
            return entries().size();
        }

        // Errors about windows (BadWindow, BadDrawable, BadMatch) from the given position on.
        static std::size_t windowErrorsSince (std::size_t position)
        {
            const std::lock_guard lock (mutex());
            std::size_t count = 0;
            for (auto i = position; i < entries().size(); ++i)
                if (entries()[i].code == 3 || entries()[i].code == 8 || entries()[i].code == 9)
                    ++count;
            return count;
        }

    private:
        static std::mutex& mutex()
        {
            static std::mutex m;
            return m;
        }

        static std::vector<Entry>& entries()
        {
            static std::vector<Entry> e;
            return e;
        }
    };
}
