// The generator's power, the same bits on every machine, and its fast path's
// decisions against the exact ones.
#include "ModelIndex.h"
#include "ModelWriter.h"
#include "PortablePower.h"
#include "RandomDraws.h"
#include "VelocityDraws.h"
#include "VelocityTables.h"
#include "WeightSampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
    bool sameBits (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b) || (std::isnan (a) && std::isnan (b)); }

    // A fixed stream of the generator's kind of input: a float weight and
    // 1 / T for a float temperature in 0.1 ... 2.
    struct Inputs
    {
        std::uint64_t state = 12345;

        std::uint64_t next()
        {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return state >> 40; // 24 bits
        }

        std::pair<double, double> operator()()
        {
            const auto x = static_cast<float> (next()) / 4096.0f + 0.001f;
            const auto temperature = 0.1f + 1.9f * static_cast<float> (static_cast<double> (next()) / 16777216.0);
            return { static_cast<double> (x), 1.0 / static_cast<double> (temperature) };
        }
    };

    std::uint64_t hashOf (std::uint64_t hash, double value)
    {
        return (hash ^ std::bit_cast<std::uint64_t> (value)) * 0x100000001B3ULL;
    }

    // What a process computes with the C library's pow and with the
    // generator's, on the same inputs.
    struct PowerProbe
    {
        std::uint64_t library = 0xCBF29CE484222325ULL;
        std::uint64_t generator = 0xCBF29CE484222325ULL;
    };

    PowerProbe probePowers()
    {
        PowerProbe probe;
        Inputs inputs;
        for (int i = 0; i < 100000; ++i)
        {
            const auto [x, exponent] = inputs();
            probe.library = hashOf (probe.library, std::pow (x, exponent));
            probe.generator = hashOf (probe.generator, WeightSampler::exactWeight (static_cast<float> (x), exponent));
        }
        return probe;
    }
}

TEST (PortablePower, SpecialValuesAreThoseOfC)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const double xs[] { 0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, inf, -inf, nan, 0x1p-1074 };
    const double ys[] { 0.0, -0.0, 1.0, -1.0, 2.0, 3.0, -3.0, 0.5, -0.5, 10.0, 1.25, inf, -inf, nan, 0x1p70, -0x1p70 };

    for (auto x : xs)
        for (auto y : ys)
            EXPECT_TRUE (sameBits (PortablePower::pow (x, y), std::pow (x, y))) << std::hexfloat << x << " ^ " << y;
}

// Where this machine's two versions of the C library's pow disagree, one of
// them is off by an ulp; the exact values (from decimal arithmetic to 90
// digits) are these. Also results that are subnormal or overflow.
TEST (PortablePower, CorrectlyRoundedWhereTheLibrariesDisagree)
{
    struct Case
    {
        double x, y, expected;
    };
    const Case cases[] {
        { 0x1.e9fb6ap+11, 0x1.1fb8aa1fb61e4p-1, 0x1.a2232231f7215p+6 },
        { 0x1.8ece46p+11, 0x1.5ff9f11ab1a26p+1, 0x1.012c07b859d5fp+32 },
        { 0x1.c4a032p+8, 0x1.1599a7f45538ep-1, 0x1.b895c5ade9aa3p+4 },
        { 0x1.8c4958p+10, 0x1.aea540c58f9d9p-1, 0x1.eb940f9ac0b16p+8 },
        { 0x1.760378p+10, 0x1.0fad1a15908fcp+2, 0x1.b4e664c69613ep+44 },
        { 0x1.ff15d6p+11, 0x1.49447e711b53dp+2, 0x1.a6f7063812a02p+61 },
        { 0x1.8p-600, 1.75, 0x0.0000002087989p-1022 },
        { 0x1.87e92154ef7acp-665, 0x1.999999999999ap+0, 0x0.00000000007e8p-1022 },
        { 0x1.5eb851eb851ecp-1000, 0x1.11eb851eb851fp+0, 0x0.0000000000016p-1022 },
        { 0x1.3333333333333p-2, 0x1.2c40000000000p+9, 0x0.000007bd33dd8p-1022 },
        { 0x1.ecccccccccccdp+2, 0x1.5e1f7ced91687p+8, std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameBits (PortablePower::pow (c.x, c.y), c.expected)) << std::hexfloat << c.x << " ^ " << c.y;
}

TEST (PortablePower, WithinAnUlpOfTheLibraryEverywhere)
{
    Inputs inputs;
    for (int i = 0; i < 200000; ++i)
    {
        auto [x, y] = inputs();
        if (i % 3 == 1)
            x = std::ldexp (x, -900); // results far below 1, subnormal among them
        if (i % 3 == 2)
            y = -y;

        const auto expected = std::pow (x, y);
        const auto actual = PortablePower::pow (x, y);
        const auto distance = std::abs (std::bit_cast<std::int64_t> (expected) - std::bit_cast<std::int64_t> (actual));
        ASSERT_LE (distance, 1) << std::hexfloat << x << " ^ " << y;
    }
}

// The C library picks its pow by the processor's features when a process
// starts; its tunables can take features away, which makes it pick another.
// Run again without FMA and AVX2, this binary's generator weights and the
// shipped models' recorded outputs must come out the same, while the
// library's own pow (shown to be another) does not.
TEST (PortablePower, SameBitsWhicheverPowTheLibraryPicks)
{
    const auto probe = probePowers();
    const auto out = juce::SystemStats::getEnvironmentVariable ("ORVO_POWER_PROBE_OUT", {});

    if (out.isNotEmpty()) // the run started below: report and stop
    {
        ASSERT_TRUE (juce::File (out).replaceWithText (juce::String::toHexString (static_cast<juce::int64> (probe.library)) + " "
                                                       + juce::String::toHexString (static_cast<juce::int64> (probe.generator))));
        return;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto report = juce::File::createTempFile ("pow-probe");
    const auto command = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA ORVO_POWER_PROBE_OUT='" + report.getFullPathName() + "' '"
                       + self.getFullPathName() + "' --gtest_filter='PortablePower.SameBits*:GeneratorFixture.*' > /dev/null 2>&1";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << "the recorded outputs differ with the other pow: " << command;

    const auto values = juce::StringArray::fromTokens (report.loadFileAsString(), " ", "");
    report.deleteFile();
    ASSERT_EQ (values.size(), 2);
    EXPECT_EQ (static_cast<std::uint64_t> (values[1].getHexValue64()), probe.generator);

    __builtin_cpu_init();
    if (__builtin_cpu_supports ("fma") && __builtin_cpu_supports ("avx2"))
    {
        EXPECT_NE (static_cast<std::uint64_t> (values[0].getHexValue64()), probe.library)
            << "the C library picked the same pow again: the run proved nothing";
    }
}

TEST (RandomDraws, AsManyDrawsOfTheFrameworksGeneratorAtOnce)
{
    for (const juce::int64 seed : { 0LL, 1LL, -1LL, 0x5DEECE66DLL, 0x7FFFFFFFFFFFFFFFLL, -0x123456789ABCLL, 987654321012LL })
    {
        for (int count = 0; count <= RandomDraws::maxDraws; ++count)
        {
            juce::Random one (seed), many (seed);
            std::array<std::uint32_t, RandomDraws::maxDraws> draws {};
            RandomDraws::nextInts (many, draws.data(), count);

            for (int k = 0; k < count; ++k)
                EXPECT_EQ (draws[static_cast<std::size_t> (k)], static_cast<std::uint32_t> (one.nextInt())) << seed << " draw " << k;
            EXPECT_EQ (many.getSeed(), one.getSeed()) << seed << " after " << count;
        }
    }
}

TEST (Velocity, TheIntegerLimitsGiveTheClassesOfTheDoubleDraw)
{
    for (std::size_t voice = 0; voice < Velocity::drawLimits.size(); ++voice)
    {
        for (std::size_t position = 0; position < Pattern::barPositions; ++position)
        {
            const auto& limits = Velocity::drawLimits[voice][position];
            const auto& p = Velocity::velocityProbabilities[voice][position];
            EXPECT_LE (limits[0], limits[1]);
            EXPECT_LE (limits[1], limits[2]);

            for (const auto limit : limits)
                for (const auto d : { limit - 1, limit, limit + 1, std::int64_t { 0 }, std::int64_t { 0xFFFFFFFF } })
                    if (d >= 0 && d <= 0xFFFFFFFF)
                    {
                        const auto expected = Velocity::classForDraw (static_cast<double> (d) / 4294967296.0, p);
                        EXPECT_EQ (Velocity::classForDraw (static_cast<std::uint32_t> (d), limits), expected)
                            << voice << " " << position << " " << d;

                        // Every state behind the draw: its lowest and highest 16 bits.
                        const auto& thresholds = Velocity::stateThresholds[position][voice];
                        for (const auto low : { 0, 0xFFFF })
                            EXPECT_EQ (Velocity::classForState ((static_cast<std::uint64_t> (d) << 16) | static_cast<std::uint64_t> (low), thresholds),
                                       expected)
                                << voice << " " << position << " " << d << " state low bits " << low;
                    }
        }
    }
}

// A step with every voice drawn: eleven draws of the framework's generator
// in voice order, each class as the double draw decides it, and the
// generator left where the eleven draws leave it; one voice at a time and
// four a vector alike.
TEST (VelocityDraws, EveryVoicesClassIsTheFrameworkDrawsClass)
{
    using Way = std::uint64_t (*) (std::uint64_t, std::size_t, std::int8_t*) noexcept;
    std::vector<std::pair<const char*, Way>> ways { { "one by one", VelocityDraws::allVoicesOneByOne }, { "chosen", VelocityDraws::allVoices } };
    if (VelocityDraws::hasFourLanes())
        ways.push_back ({ "four lanes", VelocityDraws::allVoicesFourLanes });

    std::vector<juce::int64> seeds { 0, 1, -1, 0x5DEECE66DLL, 0x7FFFFFFFFFFFFFFFLL, (1LL << 48) - 1 };
    juce::Random spread (2026);
    for (int i = 0; i < 300; ++i)
        seeds.push_back (spread.nextInt64());

    for (const auto seed : seeds)
    {
        for (std::size_t position = 0; position < Pattern::barPositions; ++position)
        {
            juce::Random framework (seed);
            std::array<std::int8_t, Voices::count> expected {};
            for (std::size_t voice = 0; voice < Voices::count; ++voice)
            {
                const auto u = static_cast<double> (static_cast<std::uint32_t> (framework.nextInt())) / 4294967296.0;
                expected[voice] = static_cast<std::int8_t> (Velocity::classForDraw (u, Velocity::velocityProbabilities[voice][position]));
            }

            for (const auto& [name, way] : ways)
            {
                std::array<std::int8_t, Voices::count> classes {};
                classes.fill (9);
                const auto left = way (static_cast<std::uint64_t> (seed), position, classes.data());
                EXPECT_EQ (classes, expected) << name << ", seed " << seed << ", position " << position;
                EXPECT_EQ (static_cast<juce::int64> (left), framework.getSeed()) << name << ", seed " << seed;
            }
        }
    }
}

namespace
{
    // Today's draw, written out: powers by PortablePower, shares, the cut and
    // the draw in double precision in stored order.
    int referenceDraw (const std::vector<float>& weights, double temperature, double topp, double u)
    {
        const auto exponent = 1.0 / temperature;
        std::vector<double> shares;
        double total = 0.0;
        for (auto x : weights)
        {
            shares.push_back (WeightSampler::exactWeight (x, exponent));
            total += shares.back();
        }
        for (auto& share : shares)
            share /= total;

        auto kept = shares.size();
        double cumulative = 0.0;
        for (std::size_t i = 0; i < shares.size(); ++i)
        {
            cumulative += shares[i];
            if (cumulative >= topp)
            {
                kept = i + 1;
                break;
            }
        }

        auto r = cumulative * u;
        for (std::size_t j = 0; j < kept; ++j)
        {
            r -= shares[j];
            if (r <= 0.0)
                return static_cast<int> (j);
        }
        return -1;
    }

    std::vector<std::uint8_t> oneNodeModel (const std::vector<float>& weights)
    {
        ModelWriter::Node root, node;
        node.key = 1;
        for (std::size_t i = 0; i < weights.size(); ++i)
            node.entries.push_back ({ weights[i], static_cast<StepToken> (i) });
        root.children.push_back (node);
        return ModelWriter::serialise (root);
    }
}

// The fast weights decide most draws; where they cannot, the exact ones do.
// Either way the pick is the reference's, with and without the index, for
// weights and settings chosen to land on the boundaries.
TEST (WeightSampler, EveryPickIsTheExactComputations)
{
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        float temperature, topp;
        bool fastAsARule = false; // no boundary near most draws: the fast path must decide them
    };
    std::vector<Case> cases {
        { "two halves at top-p one half", { 1.0f, 1.0f }, 1.0f, 0.5f },
        { "quarters at top-p three quarters", { 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f, 0.75f },
        { "halves after a power", { 3.0f, 3.0f }, 0.7f, 0.5f },
        { "zero weights first", { 0.0f, 0.0f, 2.0f, 1.0f }, 1.3f, 1.0f },
        { "all zero", { 0.0f, 0.0f }, 0.9f, 1.0f },
        { "a tail far below the rounding of 1", { 100.0f, 1.0f, 0.5f, 0.25f }, 0.1f, 1.0f },
        { "a negative weight", { 1.0f, -1.0f, 2.0f }, 0.8f, 0.9f },
        { "not a number", { 1.0f, std::numeric_limits<float>::quiet_NaN() }, 1.0f, 1.0f },
        { "an infinite weight", { 1.0f, std::numeric_limits<float>::infinity() }, 1.2f, 1.0f },
        { "weights too small for the fast powers", { 1e-40f, 3e-39f }, 0.1f, 1.0f },
        { "the largest floats", { 3e38f, 3.4e38f }, 0.1f, 0.6f },
    };

    std::vector<float> many;
    for (int i = 0; i < 255; ++i)
        many.push_back (1.0f + static_cast<float> (i % 7));
    cases.push_back ({ "255 entries", many, 0.9f, 0.95f });
    cases.push_back ({ "255 entries at top-p one", many, 2.0f, 1.0f });
    cases.push_back ({ "255 entries at temperature one, top-p near one", many, 1.0f, 0.995f, true });
    cases.push_back ({ "255 entries at temperature one, top-p one", many, 1.0f, 1.0f });

    // At temperature one the searches look at the first eight running sums
    // at once and halve past them: cuts and picks on either side of the
    // eighth, and nodes of fewer entries than eight.
    cases.push_back ({ "nine entries, heaviest first", { 9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f }, 1.0f, 0.5f, true });
    cases.push_back ({ "eight equal entries", std::vector<float> (8, 1.0f), 1.0f, 1.0f });
    cases.push_back ({ "twelve equal entries, the cut at the ninth", std::vector<float> (12, 1.0f), 1.0f, 0.75f });
    cases.push_back ({ "seven entries, the cut at the last", { 5.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f, 0.99f });
    cases.push_back ({ "a light head and a heavy tail", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 50.0f }, 1.0f, 0.6f, true });

    std::uint64_t exactDecisions = 0;

    for (const auto& c : cases)
    {
        const auto bytes = oneNodeModel (c.weights);
        const ModelIndex index (ModelFile (bytes.data(), bytes.size()));

        for (const ModelIndex* withIndex : { static_cast<const ModelIndex*> (nullptr), &index })
        {
            const ModelFile model (bytes.data(), bytes.size(), withIndex);
            const StepToken key = 1;
            const auto node = model.descend (&key, 1).node;
            ASSERT_TRUE (node.has_value());

            // Draws near 0, near every boundary and near 1.
            std::vector<std::uint32_t> draws { 0, 1, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000, 0x7FFFFFFF, 0x40000000, 0xC0000000 };
            juce::Random spread (7);
            for (int i = 0; i < 200; ++i)
                draws.push_back (static_cast<std::uint32_t> (spread.nextInt()));

            WeightSampler sampler;
            for (const auto d : draws)
            {
                // A generator whose next nextDouble is d / 2^32: the LCG run
                // backwards one step from the state whose output is d.
                juce::Random random;
                const auto state = static_cast<std::uint64_t> (d) << 16;
                constexpr std::uint64_t inverseMultiplier = 0xDFE05BCB1365ULL; // of 0x5DEECE66D modulo 2^48
                random.setSeed (static_cast<juce::int64> (((state - 11) * inverseMultiplier) & ((1ULL << 48) - 1)));
                ASSERT_EQ (juce::Random (random.getSeed()).nextInt(), static_cast<int> (d));

                const auto u = static_cast<double> (d) / 4294967296.0;
                EXPECT_EQ (sampler.sample (model, *node, c.temperature, c.topp, random), referenceDraw (c.weights, c.temperature, c.topp, u))
                    << c.name << ", draw " << d << (withIndex != nullptr ? ", indexed" : "");
            }
            exactDecisions += sampler.getExactDecisions();
            if (c.fastAsARule)
                EXPECT_LT (sampler.getExactDecisions(), draws.size() / 10) << c.name << (withIndex != nullptr ? ", indexed" : "");
        }
    }

    // The boundary cases above must have sent some draws to the exact path,
    // or this test shows nothing about it.
    EXPECT_GT (exactDecisions, 0u);
}
