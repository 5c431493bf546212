#pragma once

#include <cstddef>

// Powers of two for the generator's weights, fast and of bounded error: the
// generator decides with them only where that error cannot change a decision
// (see WeightSampler). Their bits may differ between machines; the decisions
// do not. Any thread.
namespace FastPower
{
    // 2^y is within this relative error of the exact value for |y| <= 1000,
    // y = exponent * log2 x, the log from the C library; see FastPower.cpp.
    static constexpr double relativeError = 0x1p-40;

    // weights[i] = 2^(exponent * logs[i]), 0 where logs[i] is -inf. Returns
    // their sum, or NaN when some exponent * logs[i] is not within +-1000 (a
    // weight negative, not a number, or out of range): then nothing is promised.
    double powersOfTwo (const double* logs, double exponent, double* weights, std::size_t count) noexcept;

    // weights[i] = floats[i], exactly. Returns their sum (rounded in some order), or NaN when
    // some float is negative, infinite or not a number.
    double widen (const float* floats, double* weights, std::size_t count) noexcept;
}
