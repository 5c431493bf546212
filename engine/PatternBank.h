#pragma once

#include "PatternFeel.h"
#include "PatternSnapshot.h"

#include <array>
#include <atomic>

// Shares the pattern between the thread that generates it and the threads that
// play or export it. A writer fills a buffer nobody reads and publishes it with
// one atomic store; a reader pins the published buffer for as long as it reads.
// Readers never block or allocate; a writer waits only if every spare buffer is
// still pinned by a reader, which lasts no longer than one block of playback.
class PatternBank
{
public:
    PatternBank() noexcept;

    class Reader
    {
    public:
        explicit Reader (const PatternBank& bankToRead) noexcept;
        ~Reader() noexcept;
        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;

        const PatternSnapshot& pattern() const noexcept { return bank.buffers[static_cast<std::size_t> (index)].pattern; }
        const PatternFeel& feel() const noexcept { return bank.buffers[static_cast<std::size_t> (index)].feel; }
        const PatternSnapshot* operator->() const noexcept { return &pattern(); }

    private:
        const PatternBank& bank;
        int index;
    };

    // Any thread, never blocks: pin the current pattern while the Reader lives.
    Reader read() const noexcept { return Reader (*this); }

    // Writer threads only, one at a time (the caller serialises writers):
    // the pattern with the feel it plays with.
    void publish (const PatternSnapshot& pattern, const PatternFeel& feel) noexcept;

    // The same with the feel drawn for it from table, straight into the
    // buffer published (no copy of the draws on the way).
    void publish (const PatternSnapshot& pattern, const FeelTable& table) noexcept;

    // The same with no feel: every draw neutral.
    void publish (const PatternSnapshot& pattern) noexcept;

    // A copy of the current pattern, for writers that build on it.
    PatternSnapshot copy() const noexcept;

    // For a writer that builds on the current pattern in place instead of
    // copying its result in: a buffer nobody reads, holding a copy of the
    // current pattern, to change until publishChange. Another beginChange or
    // publish drops an unfinished change.
    PatternSnapshot& beginChange() noexcept;

    // Publishes the changed buffer with the feel drawn for it from table.
    void publishChange (const FeelTable& table) noexcept;

private:
    int spareBuffer() const noexcept;
    void fillFeel (int buffer, const FeelTable& table) noexcept;

    template<typename FillFeel>
    void publishWith (const PatternSnapshot& pattern, FillFeel&& fillFeel) noexcept;

    static constexpr int numBuffers = 3;

    struct Published
    {
        PatternSnapshot pattern;
        PatternFeel feel;
    };

    std::array<Published, numBuffers> buffers {};
    // Whether a buffer's feel is all neutral draws already, as an empty
    // table would draw them: publishing with no feel then writes nothing.
    std::array<bool, numBuffers> neutralFeel { true, true, true };
    int changing = -1; // the buffer between beginChange and publishChange
    std::atomic<int> current { 0 };
    mutable std::array<std::atomic<int>, numBuffers> pins {};
};
