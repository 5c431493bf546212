#include "PortablePower.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// This file is built with -ffp-contract=off: a multiply-add that the compiler
// fused would break the exact error terms below, and differ between machines.
namespace
{
    // An unevaluated sum hi + lo with |lo| at most half an ulp of hi: about
    // 106 bits of precision from plain doubles.
    struct DoubleDouble
    {
        double hi = 0.0;
        double lo = 0.0;
    };

    // |a| >= |b|
    constexpr DoubleDouble quickTwoSum (double a, double b) noexcept
    {
        const auto s = a + b;
        return { s, b - (s - a) };
    }

    constexpr DoubleDouble twoSum (double a, double b) noexcept
    {
        const auto s = a + b;
        const auto bPart = s - a;
        return { s, (a - (s - bPart)) + (b - bPart) };
    }

    // Dekker's exact product, the factors split in halves of 26 bits.
    constexpr DoubleDouble twoProduct (double a, double b) noexcept
    {
        constexpr double splitter = 134217729.0; // 2^27 + 1
        const auto p = a * b;
        auto t = splitter * a;
        const auto aHi = t - (t - a);
        const auto aLo = a - aHi;
        t = splitter * b;
        const auto bHi = t - (t - b);
        const auto bLo = b - bHi;
        return { p, ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo };
    }

    constexpr DoubleDouble operator+ (DoubleDouble a, DoubleDouble b) noexcept
    {
        auto s = twoSum (a.hi, b.hi);
        const auto t = twoSum (a.lo, b.lo);
        s.lo += t.hi;
        s = quickTwoSum (s.hi, s.lo);
        s.lo += t.lo;
        return quickTwoSum (s.hi, s.lo);
    }

    constexpr DoubleDouble operator- (DoubleDouble a) noexcept { return { -a.hi, -a.lo }; }

    constexpr DoubleDouble operator* (DoubleDouble a, double b) noexcept
    {
        auto p = twoProduct (a.hi, b);
        p.lo += a.lo * b;
        return quickTwoSum (p.hi, p.lo);
    }

    constexpr DoubleDouble operator* (DoubleDouble a, DoubleDouble b) noexcept
    {
        auto p = twoProduct (a.hi, b.hi);
        p.lo += a.hi * b.lo + a.lo * b.hi;
        return quickTwoSum (p.hi, p.lo);
    }

    constexpr DoubleDouble operator/ (DoubleDouble a, DoubleDouble b) noexcept
    {
        const auto q1 = a.hi / b.hi;
        auto r = a + -(b * q1);
        const auto q2 = r.hi / b.hi;
        r = r + -(b * q2);
        const auto q3 = r.hi / b.hi;
        return quickTwoSum (q1, q2) + DoubleDouble { q3, 0.0 };
    }

    // Scaling by a power of two is exact.
    constexpr DoubleDouble scaled (DoubleDouble a, double powerOfTwo) noexcept { return { a.hi * powerOfTwo, a.lo * powerOfTwo }; }

    constexpr DoubleDouble ln2 { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };

    // 1 / (2i + 1): ln m = 2 atanh z = 2 (z + z^3/3 + z^5/5 + ...). With
    // |z| <= 0.1716, 22 terms leave less than 2^-106.
    constexpr std::size_t atanhTerms = 22;

    // 1 / k!: e^r - 1 = r + r^2/2! + ...; with |r| <= 2^-11, 9 terms leave
    // less than 2^-120.
    constexpr std::size_t expTerms = 9;

    template<std::size_t size, typename Term>
    constexpr std::array<DoubleDouble, size> tableOf (Term term) noexcept
    {
        std::array<DoubleDouble, size> table {};
        for (std::size_t i = 0; i < size; ++i)
            table[i] = term (static_cast<int> (i));
        return table;
    }

    constexpr auto atanhCoefficients = tableOf<atanhTerms> ([] (int i) { return DoubleDouble { 1.0, 0.0 } / DoubleDouble { 2.0 * i + 1.0, 0.0 }; });

    constexpr auto inverseFactorials = tableOf<expTerms + 1> ([] (int k) {
        DoubleDouble factorial { 1.0, 0.0 };
        for (int i = 2; i <= k; ++i)
            factorial = factorial * static_cast<double> (i);
        return DoubleDouble { 1.0, 0.0 } / factorial;
    });

    // ln x for a finite x > 0.
    DoubleDouble logOf (double x) noexcept
    {
        int exponent = 0;
        auto m = std::frexp (x, &exponent); // exact: m in [0.5, 1)

        if (m < 0.70710678118654752440)
        {
            m *= 2.0;
            --exponent;
        }

        // m - 1 is exact for m in [0.5, 2].
        const auto z = DoubleDouble { m - 1.0, 0.0 } / twoSum (m, 1.0);
        const auto z2 = z * z;
        auto series = atanhCoefficients[atanhTerms - 1];
        for (auto i = atanhTerms - 1; i-- > 0;)
            series = series * z2 + atanhCoefficients[i];

        return ln2 * static_cast<double> (exponent) + scaled (z * series, 2.0);
    }

    // e^y rounded to nearest.
    double expOf (DoubleDouble y) noexcept
    {
        if (y.hi > 710.0)
            return std::numeric_limits<double>::infinity();
        if (y.hi < -746.0) // below half the smallest subnormal
            return 0.0;

        // y = n ln 2 + r, |r| <= ln 2 / 2; e^r - 1 from r / 1024, then squared
        // up ten times as t -> 2t + t^2, which keeps t's relative precision.
        const auto n = std::nearbyint (y.hi / ln2.hi);
        const auto r = scaled (y + -(ln2 * n), 1.0 / 1024.0);

        auto series = inverseFactorials[expTerms];
        for (auto k = expTerms - 1; k >= 1; --k)
            series = series * r + inverseFactorials[k];

        auto t = series * r;
        for (int i = 0; i < 10; ++i)
            t = scaled (t, 2.0) + t * t;

        const auto v = DoubleDouble { 1.0, 0.0 } + t; // v.hi is v rounded to nearest
        const auto power = static_cast<int> (n);

        if (power >= -1021)
            return std::ldexp (v.hi, power); // exact, or overflow to infinity as rounding would

        // A subnormal result: round v 2^(n + 1074) to an integer, halves to even.
        const auto q = scaled (v, std::ldexp (1.0, power + 1074));
        auto units = std::nearbyint (q.hi);
        const auto rest = (q.hi - units) + q.lo;

        if (rest > 0.5 || (rest == 0.5 && std::fmod (units, 2.0) != 0.0))
            units += 1.0;
        else if (rest < -0.5 || (rest == -0.5 && std::fmod (units, 2.0) != 0.0))
            units -= 1.0;

        return std::ldexp (units, -1074);
    }

    bool isInteger (double y) noexcept { return std::isfinite (y) && std::trunc (y) == y; }
    bool isOddInteger (double y) noexcept { return isInteger (y) && std::fabs (y) < 0x1p53 && std::fmod (y, 2.0) != 0.0; }
}

double PortablePower::pow (double x, double y) noexcept
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (std::isnan (x) || std::isnan (y))
        return nan;

    const auto odd = isOddInteger (y);
    const auto negative = std::signbit (x);

    if (x == 0.0)
    {
        const auto magnitude = y < 0.0 ? infinity : 0.0;
        return odd && negative ? -magnitude : magnitude;
    }

    if (std::isinf (y))
    {
        const auto size = std::fabs (x);
        if (size == 1.0)
            return 1.0;
        return (size > 1.0) == (y > 0.0) ? infinity : 0.0;
    }

    if (std::isinf (x))
    {
        const auto magnitude = y < 0.0 ? 0.0 : infinity;
        return odd && negative ? -magnitude : magnitude;
    }

    if (negative && ! isInteger (y))
        return nan;

    const auto size = std::fabs (x);
    if (size == 1.0) // -1 to an integer power
        return odd ? -1.0 : 1.0;

    double magnitude = 0.0;

    // With |y| this large, |y ln|x|| exceeds 2^11 for every double x other
    // than 1: the result is out of range either way.
    if (std::fabs (y) >= 0x1p64)
        magnitude = (size > 1.0) == (y > 0.0) ? infinity : 0.0;
    else
        magnitude = expOf (logOf (size) * y);

    return odd && negative ? -magnitude : magnitude;
}
