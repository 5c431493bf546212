#pragma once

// x raised to the power y with the same bits on every machine: the C library
// picks its pow by the processor's features at run time, and its versions
// differ in the last bit for a few results in a million, which is enough to
// change a seeded pattern from one computer to the next.
namespace PortablePower
{
    // Any thread. Special values as C's pow (a NaN result is the quiet NaN).
    // Finite results are correctly rounded to nearest, except where the exact
    // value lies within about 2^-90 of its own size from a halfway point
    // between two doubles; there the result is still the same everywhere.
    // Computed in double-double arithmetic from additions, multiplications
    // and divisions alone, so the result depends on no library and no
    // processor feature.
    double pow (double x, double y) noexcept;
}
