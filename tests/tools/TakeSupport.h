#pragma once

// The small takes the trainer's tests learn from, made from one bar's groove.
#include "DrumCorpus.h"
#include "EngineTestSupport.h"

namespace testing_support
{
    // A take that plays the bar hitsAt (step in the bar) gives, bars times over.
    inline DrumCorpus::Sequence takeOf (int bars, int (*hitsAt) (int))
    {
        DrumCorpus::Sequence take;
        for (int s = 0; s < bars * 16; ++s)
            take.tokens.push_back (token (hitsAt (s % 16), s));
        return take;
    }
}
