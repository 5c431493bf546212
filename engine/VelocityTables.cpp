/*
 * Builds the constant tables that velocity classes and thinning read: per voice and bar position,
 * the class shares, a class decision on a uniform draw, and integer limits taken from that
 * decision's own floating arithmetic. Those limits let the branchless and vector decisions give
 * exactly the scalar result. The tables are built at start-up in definition order within this
 * file: velocityProbabilities, then drawLimits from it, then stateThresholds from drawLimits. Code
 * elsewhere that reads them during static initialization may find them unbuilt, so
 * VelocityDraws.cpp reads stateThresholds only on first use.
 */
#include "VelocityTables.h"

const std::array<std::array<int, Pattern::barPositions>, Voices::count> Thinning::priorities { {
    { 0, 15, 7, 12, 3, 13, 5, 8, 1, 10, 4, 11, 2, 14, 6, 9 }, // BD
    { 13, 14, 12, 9, 0, 15, 7, 10, 5, 11, 4, 6, 1, 8, 2, 3 }, // SD
    { 1, 9, 4, 13, 0, 10, 5, 12, 2, 8, 6, 14, 3, 11, 7, 15 }, // CH
    { 7, 12, 3, 14, 5, 11, 2, 15, 6, 10, 1, 8, 4, 13, 0, 9 }, // OH
    { 3, 15, 10, 11, 7, 14, 9, 12, 2, 13, 5, 8, 1, 4, 0, 6 }, // LT
    { 9, 15, 12, 14, 7, 13, 6, 10, 5, 8, 2, 4, 0, 3, 1, 11 }, // MT
    { 10, 15, 6, 9, 3, 13, 4, 12, 2, 8, 1, 5, 0, 11, 7, 14 }, // HT
    { 3, 15, 9, 5, 1, 12, 8, 10, 2, 13, 7, 4, 0, 14, 6, 11 }, // RS
    { 3, 15, 7, 9, 1, 13, 4, 10, 2, 14, 6, 8, 0, 12, 5, 11 }, // CP
    { 0, 15, 8, 10, 3, 14, 5, 11, 4, 12, 7, 9, 1, 13, 2, 6 }, // CB
    { 0, 15, 7, 10, 3, 14, 4, 8, 1, 13, 6, 9, 2, 12, 5, 11 }, // CY
} };

namespace
{
    using Row = std::array<double, Pattern::barPositions>;

    // Indexed [voice][position], the share of class 0. Class 1 is not stored: buildTable takes it
    // as what class 0 and class 2 leave, so each pair must sum to at most 1 or class 1 turns
    // negative.
    constexpr std::array<Row, Voices::count> classZero { {
        { 0.025, 0.053, 0.059, 0.052, 0.026, 0.051, 0.085, 0.063, 0.026, 0.057, 0.044, 0.055, 0.031, 0.052, 0.087, 0.050 },
        { 0.218, 0.396, 0.310, 0.109, 0.044, 0.329, 0.233, 0.282, 0.133, 0.299, 0.244, 0.110, 0.043, 0.225, 0.192, 0.270 },
        { 0.135, 0.300, 0.286, 0.234, 0.149, 0.288, 0.278, 0.239, 0.146, 0.297, 0.281, 0.231, 0.143, 0.285, 0.271, 0.233 },
        { 0.164, 0.260, 0.189, 0.191, 0.166, 0.279, 0.184, 0.226, 0.171, 0.265, 0.179, 0.197, 0.164, 0.222, 0.181, 0.222 },
        { 0.118, 0.220, 0.240, 0.126, 0.161, 0.180, 0.165, 0.158, 0.112, 0.146, 0.167, 0.095, 0.088, 0.079, 0.096, 0.107 },
        { 0.136, 0.151, 0.185, 0.156, 0.122, 0.132, 0.143, 0.093, 0.086, 0.102, 0.116, 0.112, 0.077, 0.083, 0.120, 0.127 },
        { 0.091, 0.086, 0.095, 0.069, 0.087, 0.076, 0.124, 0.114, 0.071, 0.087, 0.097, 0.112, 0.085, 0.093, 0.093, 0.075 },
        { 0.127, 0.341, 0.223, 0.170, 0.083, 0.267, 0.249, 0.223, 0.121, 0.213, 0.261, 0.124, 0.085, 0.236, 0.231, 0.266 },
        { 0.329, 0.611, 0.458, 0.435, 0.184, 0.587, 0.441, 0.534, 0.324, 0.595, 0.460, 0.427, 0.174, 0.572, 0.444, 0.525 },
        { 0.136, 0.359, 0.285, 0.250, 0.318, 0.332, 0.259, 0.274, 0.260, 0.296, 0.277, 0.239, 0.279, 0.319, 0.232, 0.191 },
        { 0.158, 0.259, 0.297, 0.183, 0.155, 0.238, 0.282, 0.203, 0.172, 0.263, 0.295, 0.160, 0.145, 0.217, 0.257, 0.223 },
    } };

    constexpr std::array<Row, Voices::count> classTwo { {
        { 0.655, 0.452, 0.473, 0.496, 0.679, 0.418, 0.413, 0.448, 0.620, 0.391, 0.483, 0.502, 0.670, 0.395, 0.395, 0.599 },
        { 0.390, 0.234, 0.300, 0.431, 0.559, 0.281, 0.340, 0.287, 0.457, 0.262, 0.310, 0.423, 0.563, 0.309, 0.363, 0.312 },
        { 0.330, 0.137, 0.184, 0.191, 0.308, 0.139, 0.185, 0.171, 0.292, 0.145, 0.185, 0.191, 0.312, 0.144, 0.192, 0.245 },
        { 0.355, 0.159, 0.203, 0.273, 0.332, 0.187, 0.216, 0.251, 0.314, 0.166, 0.215, 0.244, 0.329, 0.174, 0.225, 0.252 },
        { 0.348, 0.199, 0.248, 0.352, 0.317, 0.285, 0.299, 0.284, 0.400, 0.293, 0.277, 0.392, 0.410, 0.351, 0.393, 0.368 },
        { 0.381, 0.266, 0.293, 0.293, 0.393, 0.414, 0.309, 0.305, 0.379, 0.313, 0.317, 0.308, 0.423, 0.314, 0.315, 0.355 },
        { 0.481, 0.313, 0.417, 0.282, 0.386, 0.288, 0.309, 0.282, 0.409, 0.355, 0.388, 0.288, 0.387, 0.269, 0.302, 0.370 },
        { 0.417, 0.195, 0.334, 0.408, 0.479, 0.241, 0.259, 0.308, 0.449, 0.331, 0.273, 0.401, 0.481, 0.244, 0.288, 0.296 },
        { 0.227, 0.078, 0.147, 0.169, 0.343, 0.087, 0.161, 0.105, 0.226, 0.094, 0.151, 0.162, 0.351, 0.088, 0.155, 0.118 },
        { 0.338, 0.209, 0.227, 0.270, 0.238, 0.212, 0.266, 0.223, 0.264, 0.258, 0.248, 0.258, 0.261, 0.229, 0.259, 0.288 },
        { 0.330, 0.140, 0.194, 0.217, 0.305, 0.130, 0.181, 0.157, 0.278, 0.160, 0.179, 0.220, 0.315, 0.165, 0.188, 0.232 },
    } };

    Velocity::Table buildTable()
    {
        Velocity::Table table {};

        for (std::size_t voice = 0; voice < table.size(); ++voice)
        {
            for (std::size_t position = 0; position < Pattern::barPositions; ++position)
            {
                const auto p0 = classZero[voice][position];
                const auto p2 = classTwo[voice][position];
                // For example, p0 = 0.2 and p2 = 0.3 give {0.2, 0.5, 0.3}.
                table[voice][position] = { p0, 1.0 - p0 - p2, p2 };
            }
        }

        return table;
    }
}

// Defined before drawLimits, so it is built before buildLimits reads it.
const Velocity::Table Velocity::velocityProbabilities = buildTable();

int Velocity::classForDraw (double u, const std::array<double, 3>& probabilities) noexcept
{
    // The shares are subtracted from u one at a time rather than summed first. The limits below
    // repeat this arithmetic step for step, so rounding falls the same way. With p = {0.2, 0.5,
    // 0.3} and u = 0.75: 0.55 > 0, then 0.05 > 0, then -0.25 ≤ 0, giving class 2.
    if (u - probabilities[0] <= 0.0)
        return 0;
    if (u - probabilities[0] - probabilities[1] <= 0.0)
        return 1;
    if (u - probabilities[0] - probabilities[1] - probabilities[2] <= 0.0)
        return 2;
    // Reached only when rounding leaves the three shares' sum below u. The branchless form gives 1
    // there too, as 1 + 1 - 1.
    return 1;
}

namespace
{
    // Whether the first `classes` shares subtracted from u = d / 2^32 leave at most 0.
    bool exhausts (std::int64_t d, const std::array<double, 3>& p, int classes) noexcept
    {
        // 4294967296 is 2^32, so this is u exactly as a 32-bit draw yields it.
        auto rest = static_cast<double> (d) / 4294967296.0 - p[0];
        for (int c = 1; c < classes; ++c)
            rest = rest - p[static_cast<std::size_t> (c)];
        return rest <= 0.0;
    }

    std::array<std::array<Velocity::DrawLimits, Pattern::barPositions>, Voices::count> buildLimits()
    {
        std::array<std::array<Velocity::DrawLimits, Pattern::barPositions>, Voices::count> limits {};

        for (std::size_t voice = 0; voice < limits.size(); ++voice)
            for (std::size_t position = 0; position < Pattern::barPositions; ++position)
                for (int classes = 1; classes <= 3; ++classes)
                {
                    const auto& p = Velocity::velocityProbabilities[voice][position];
                    // Invariant: low exhausts (or is -1, for none) and high does not. The search
                    // ends at high = low + 1, so low is the last exhausting draw.
                    std::int64_t low = -1, high = 0xFFFFFFFFLL; // exhausts at low (or none), not past high
                    // If even the largest draw exhausts, every draw does. low takes the top value
                    // and the loop is skipped.
                    if (exhausts (high, p, classes))
                        low = high;
                    // Exhausting holds for every draw up to some point and for none past it, which
                    // is what lets the halving find that point. Example: p0 = 0.25 with one class
                    // exhausts at d = 2^30 (0.25 - 0.25 = 0), not at 2^30 + 1, so the limit is
                    // 2^30.
                    while (high - low > 1)
                    {
                        const auto middle = low + (high - low) / 2;
                        (exhausts (middle, p, classes) ? low : high) = middle;
                    }
                    limits[voice][position][static_cast<std::size_t> (classes - 1)] = low;
                }

        return limits;
    }
}

const std::array<std::array<Velocity::DrawLimits, Pattern::barPositions>, Voices::count> Velocity::drawLimits = buildLimits();

// After drawLimits, which it is built from: in this file, so built after it.
const std::array<std::array<Velocity::StateThresholds, Voices::count>, Pattern::barPositions> Velocity::stateThresholds = [] {
    std::array<std::array<StateThresholds, Voices::count>, Pattern::barPositions> result {};
    for (std::size_t position = 0; position < Pattern::barPositions; ++position)
        for (std::size_t voice = 0; voice < Voices::count; ++voice)
            for (std::size_t k = 0; k < 3; ++k)
                result[position][voice][k] = (drawLimits[voice][position][k] + 1) * 65536;
    return result;
}();
