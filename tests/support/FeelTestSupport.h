#pragma once

#include "FeelTable.h"

namespace testing_support
{
    // A cell's feel spread evenly: offsets -0.2 .. +0.2 in steps of 0.05,
    // velocity ratios 0.6 .. 1.4 in steps of 0.1, from count hits.
    inline FeelTable::Distribution evenSpread (std::uint32_t count)
    {
        FeelTable::Distribution d;
        d.count = count;
        for (int i = 0; i < 9; ++i)
        {
            d.offset[(std::size_t) i] = -0.2f + 0.05f * (float) i;
            d.velocityRatio[(std::size_t) i] = 0.6f + 0.1f * (float) i;
        }
        return d;
    }
}
