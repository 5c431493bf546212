#include "FastPower.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

// 2^y from y's nearest integer k and a degree-11 Taylor polynomial of
// e^(f ln 2), f = y - k in [-1/2, 1/2]: the truncation is below 1.3e-14 and
// the rounding below 2e-15, relative. The logs come from the C library,
// within 1 ulp in every one we know; allowing 4 ulps, y = exponent * log is
// off by at most 1000 * 5 * 2^-53 and its power of two by ln 2 times that,
// 3.9e-13. Together: below relativeError (9.1e-13), with room to spare.
//
// The vector code is written once for the compiler's vector types and built
// twice on x86-64: two lanes for any processor (SSE2), and four lanes with
// fused multiply-adds where the processor has AVX2 and FMA.
namespace
{
    constexpr std::size_t degree = 11;

    constexpr std::array<double, degree + 1> coefficients = [] {
        std::array<double, degree + 1> c {};
        double term = 1.0;
        for (std::size_t j = 0; j <= degree; ++j)
        {
            c[j] = term;
            term = term * 0x1.62e42fefa39efp-1 / static_cast<double> (j + 1);
        }
        return c;
    }();

    constexpr double exponentLimit = 1000.0;
    constexpr double roundingShift = 0x1.8p52; // adding it rounds |y| < 2^51 to an integer

    // Runs body over whole vectors of the arrays, then once more over the
    // remaining elements padded with filler, so that nothing past count is read.
    template<std::size_t lanes, typename Input, typename Body>
    [[gnu::always_inline]] inline void inWholeLanes (const Input* input, double* output, std::size_t count, Input filler, Body&& body) noexcept
    {
        const auto whole = count - count % lanes;
        for (std::size_t i = 0; i < whole; i += lanes)
            body (input + i, output + i);

        if (whole < count)
        {
            Input paddedInput[lanes];
            double paddedOutput[lanes];
            for (std::size_t lane = 0; lane < lanes; ++lane)
                paddedInput[lane] = whole + lane < count ? input[whole + lane] : filler;
            body (paddedInput, paddedOutput);
            for (std::size_t lane = 0; whole + lane < count; ++lane)
                output[whole + lane] = paddedOutput[lane];
        }
    }

    template<typename Doubles, typename Longs>
    [[gnu::always_inline]] inline double powersOfTwoIn (const double* logs, double exponent, double* weights, std::size_t count) noexcept
    {
        constexpr auto lanes = sizeof (Doubles) / sizeof (double);
        constexpr auto minusInfinity = -std::numeric_limits<double>::infinity();
        Longs unusable {};
        Doubles sum {};

        inWholeLanes<lanes> (logs, weights, count, minusInfinity, [&] (const double* in, double* out) {
            Doubles logLanes;
            std::memcpy (&logLanes, in, sizeof (logLanes));

            const auto zero = logLanes == minusInfinity;
            auto y = exponent * logLanes;
            const auto inRange = (y >= -exponentLimit) & (y <= exponentLimit);
            unusable |= ~(zero | inRange);
            y = (Doubles) ((Longs) y & inRange);

            const auto shifted = y + roundingShift;
            const auto f = y - (shifted - roundingShift); // exact

            Doubles p = f * coefficients[degree] + coefficients[degree - 1];
            for (std::size_t j = degree - 1; j-- > 0;)
                p = p * f + coefficients[j];

            const auto k = (Longs) shifted - std::bit_cast<std::int64_t> (roundingShift);
            const auto w = (Doubles) ((Longs) (p * (Doubles) ((k + 1023) << 52)) & ~zero);
            std::memcpy (out, &w, sizeof (w));
            sum += w;
        });

        std::int64_t anyUnusable = 0;
        double total = 0.0;
        for (std::size_t lane = 0; lane < lanes; ++lane)
        {
            anyUnusable |= unusable[lane];
            total += sum[lane];
        }

        return anyUnusable != 0 ? std::numeric_limits<double>::quiet_NaN() : total;
    }

    template<typename Floats, typename Doubles, typename Longs>
    [[gnu::always_inline]] inline double widenIn (const float* floats, double* weights, std::size_t count) noexcept
    {
        constexpr auto lanes = sizeof (Doubles) / sizeof (double);
        constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
        Longs usable = ~Longs {};
        Doubles sum {};

        inWholeLanes<lanes> (floats, weights, count, 0.0f, [&] (const float* in, double* out) {
            Floats narrow;
            std::memcpy (&narrow, in, sizeof (narrow));
            const auto w = __builtin_convertvector(narrow, Doubles);
            usable &= (w >= 0.0) & (w <= largest);
            std::memcpy (out, &w, sizeof (w));
            sum += w;
        });

        std::int64_t allUsable = ~std::int64_t {};
        double total = 0.0;
        for (std::size_t lane = 0; lane < lanes; ++lane)
        {
            allUsable &= usable[lane];
            total += sum[lane];
        }

        return allUsable != 0 ? total : std::numeric_limits<double>::quiet_NaN();
    }

    using Floats2 = float __attribute__ ((vector_size (8)));
    using Doubles2 = double __attribute__ ((vector_size (16)));
    using Longs2 = std::int64_t __attribute__ ((vector_size (16)));

    double powersOfTwoTwoLanes (const double* logs, double exponent, double* weights, std::size_t count) noexcept
    {
        return powersOfTwoIn<Doubles2, Longs2> (logs, exponent, weights, count);
    }

    double widenTwoLanes (const float* floats, double* weights, std::size_t count) noexcept
    {
        return widenIn<Floats2, Doubles2, Longs2> (floats, weights, count);
    }

#if defined(__x86_64__)
    using Floats4 = float __attribute__ ((vector_size (16)));
    using Doubles4 = double __attribute__ ((vector_size (32)));
    using Longs4 = std::int64_t __attribute__ ((vector_size (32)));

    [[gnu::target ("avx2,fma")]] double powersOfTwoFourLanes (const double* logs, double exponent, double* weights,
                                                              std::size_t count) noexcept
    {
        return powersOfTwoIn<Doubles4, Longs4> (logs, exponent, weights, count);
    }

    [[gnu::target ("avx2,fma")]] double widenFourLanes (const float* floats, double* weights, std::size_t count) noexcept
    {
        return widenIn<Floats4, Doubles4, Longs4> (floats, weights, count);
    }

    const auto hasFourLanes = [] {
        __builtin_cpu_init(); // this may run before the constructor that sets the features up
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
#endif
}

double FastPower::powersOfTwo (const double* logs, double exponent, double* weights, std::size_t count) noexcept
{
#if defined(__x86_64__)
    if (hasFourLanes)
        return powersOfTwoFourLanes (logs, exponent, weights, count);
#endif
    return powersOfTwoTwoLanes (logs, exponent, weights, count);
}

double FastPower::widen (const float* floats, double* weights, std::size_t count) noexcept
{
#if defined(__x86_64__)
    if (hasFourLanes)
        return widenFourLanes (floats, weights, count);
#endif
    return widenTwoLanes (floats, weights, count);
}
