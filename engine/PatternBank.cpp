#include "PatternBank.h"

#include <thread>
#include <utility>

PatternBank::PatternBank() noexcept
{
    for (auto& p : pins)
        p.store (0);
}

PatternBank::Reader::Reader (const PatternBank& bankToRead) noexcept : bank (bankToRead)
{
    for (;;)
    {
        index = bank.current.load();
        bank.pins[static_cast<std::size_t> (index)].fetch_add (1);

        // The writer may have started reusing this buffer between the two loads;
        // seeing it still current after pinning means the writer cannot touch it.
        if (bank.current.load() == index)
            return;

        bank.pins[static_cast<std::size_t> (index)].fetch_sub (1);
    }
}

PatternBank::Reader::~Reader() noexcept
{
    bank.pins[static_cast<std::size_t> (index)].fetch_sub (1);
}

// A reader pins only the buffer it saw current, and lets go at once of one
// that stopped being current before it was pinned, so a buffer found here
// stays unread until it is published.
int PatternBank::spareBuffer() const noexcept
{
    const auto published = current.load();

    for (;;)
    {
        for (int i = 0; i < numBuffers; ++i)
            if (i != published && pins[static_cast<std::size_t> (i)].load() == 0)
                return i;

        std::this_thread::yield();
    }
}

template<typename FillFeel>
void PatternBank::publishWith (const PatternSnapshot& pattern, FillFeel&& fill) noexcept
{
    const auto i = spareBuffer();
    buffers[static_cast<std::size_t> (i)].pattern = pattern;
    fill (i);
    changing = -1;
    current.store (i);
}

void PatternBank::fillFeel (int buffer, const FeelTable& table) noexcept
{
    auto& published = buffers[static_cast<std::size_t> (buffer)];
    auto& neutral = neutralFeel[static_cast<std::size_t> (buffer)];

    // An empty table's draws are the same whatever the pattern: 45 KB that
    // need writing only when the buffer last held another feel's.
    if (table.isEmpty() && neutral)
        return;

    PatternFeel::drawFor (published.pattern, table, published.feel);
    neutral = table.isEmpty();
}

void PatternBank::publish (const PatternSnapshot& pattern, const PatternFeel& feel) noexcept
{
    publishWith (pattern, [&] (int i) {
        buffers[static_cast<std::size_t> (i)].feel = feel;
        neutralFeel[static_cast<std::size_t> (i)] = false;
    });
}

void PatternBank::publish (const PatternSnapshot& pattern, const FeelTable& table) noexcept
{
    publishWith (pattern, [&] (int i) { fillFeel (i, table); });
}

PatternSnapshot& PatternBank::beginChange() noexcept
{
    changing = spareBuffer();
    auto& pattern = buffers[static_cast<std::size_t> (changing)].pattern;
    pattern = buffers[static_cast<std::size_t> (current.load())].pattern;
    return pattern;
}

void PatternBank::publishChange (const FeelTable& table) noexcept
{
    if (changing < 0) // dropped by a publish in between
        return;

    fillFeel (changing, table);
    current.store (std::exchange (changing, -1));
}

void PatternBank::publish (const PatternSnapshot& pattern) noexcept
{
    static const FeelTable none {};
    publish (pattern, none);
}

PatternSnapshot PatternBank::copy() const noexcept
{
    const auto reader = read();
    return reader.pattern();
}
