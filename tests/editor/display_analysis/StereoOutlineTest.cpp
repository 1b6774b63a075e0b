// The refresh tick's stereo outline: which angle bin a sample pair falls in and how a block raises
// the bins. The bins must be exactly those of the single-precision atan2, since a point that lands
// one bin off moves the drawn outline; the fast path must therefore agree on every point, above
// all on those next to a bin edge or an axis.
#include "OutlineRule.h"
#include "editor/display_analysis/StereoOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr int numBins = OutlineFrame::numBins;

/** Counts and reports the first few points whose bin differs from the rule's. */
struct BinChecker
{
    int checked = 0;
    int mismatches = 0;

    void check (float mid, float side)
    {
        ++checked;
        const int expected = outline_rule::bin (mid, side);
        const int fast = stereo_outline::binOf (mid, side);
        const int exact = stereo_outline::exactBin (mid, side);

        if (fast != expected || exact != expected)
        {
            if (++mismatches <= 5)
                ADD_FAILURE() << "mid " << mid << ", side " << side << " (hex " << std::hexfloat << mid << ", "
                              << side << std::defaultfloat << "): rule " << expected << ", binOf " << fast
                              << ", exactBin " << exact;
        }
    }
};

float stepUlps (float v, int ulps)
{
    const float towards = ulps > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    for (int i = 0; i < std::abs (ulps); ++i)
        v = std::nextafter (v, towards);

    return v;
}
} // namespace

// Every point on and around every bin edge: the angle of each edge at several radii, nudged by up
// to ±40 units in the last place in either coordinate (about ±1e-5 rad at the full radius), and
// swept in fine angle steps across the edge.
TEST (StereoOutline, BinsNextToEveryEdgeAreTheRulesBins)
{
    BinChecker checker;
    const float radii[] = { 1.0f, 0.70710677f, 0.3f, 1.0e-3f, 1.0e-20f, 1.0e-38f };

    for (int edge = 0; edge < numBins; ++edge)
    {
        const double angle = edge * twoPi / numBins;

        for (const float r : radii)
        {
            const auto mid = (float) (r * std::sin (angle));
            const auto side = (float) (r * std::cos (angle));

            for (int dm = -40; dm <= 40; dm += 4)
                for (int ds = -40; ds <= 40; ds += 4)
                    checker.check (stepUlps (mid, dm), stepUlps (side, ds));

            for (int step = -3000; step <= 3000; ++step)
            {
                const double a = angle + step * 1.0e-8;
                checker.check ((float) (r * std::sin (a)), (float) (r * std::cos (a)));
            }
        }
    }

    EXPECT_EQ (checker.mismatches, 0) << "of " << checker.checked << " points";
}

// The axes and the origin in every combination of signed zeros, tiny and full values, the ±1
// clamps and the diagonals: where atan2's treatment of -0 and of exact quadrant angles decides.
TEST (StereoOutline, AxesZerosClampsAndDiagonalsAreTheRulesBins)
{
    const float denormMin = std::numeric_limits<float>::denorm_min();
    const float values[] = { 0.0f, -0.0f, denormMin, -denormMin, 1.0e-30f, -1.0e-30f, 1.0e-7f, -1.0e-7f,
                             0.5f, -0.5f, 0.70710677f, -0.70710677f, 1.0f, -1.0f,
                             std::nextafter (1.0f, 0.0f), -std::nextafter (1.0f, 0.0f) };
    BinChecker checker;

    for (const float mid : values)
        for (const float side : values)
            checker.check (mid, side);

    EXPECT_EQ (checker.mismatches, 0) << "of " << checker.checked << " points";
}

// On an axis or a diagonal the angle lies exactly on a bin edge, and the bin is whatever atan2's
// rounding makes of it; points of one sign pattern must land alike at every magnitude, from the
// smallest denormal to beyond the clamps.
TEST (StereoOutline, AxesAndDiagonalsAtEveryMagnitudeAreTheRulesBins)
{
    BinChecker checker;

    for (int exponent = -149; exponent <= 127; ++exponent)
    {
        for (const float mantissa : { 1.0f, 1.2345678f, 1.9999999f })
        {
            const float v = std::ldexp (mantissa, exponent);

            if (v == 0.0f || ! std::isfinite (v))
                continue;

            for (const float a : { v, -v })
            {
                for (const float b : { v, -v })
                    checker.check (a, b);

                for (const float zero : { 0.0f, -0.0f })
                {
                    checker.check (a, zero);
                    checker.check (zero, a);
                }
            }
        }
    }

    EXPECT_EQ (checker.mismatches, 0) << "of " << checker.checked << " points";
}

// Points spread over the whole plane and over many orders of magnitude, with random signs.
TEST (StereoOutline, RandomPointsAreTheRulesBins)
{
    std::mt19937 rng (12);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent (-40, 0);
    BinChecker checker;

    for (int i = 0; i < 1000000; ++i)
        checker.check (unit (rng), unit (rng));

    for (int i = 0; i < 200000; ++i)
        checker.check (unit (rng) * std::ldexp (1.0f, exponent (rng)), unit (rng) * std::ldexp (1.0f, exponent (rng)));

    EXPECT_EQ (checker.mismatches, 0) << "of " << checker.checked << " points";
}

struct BlockCase
{
    const char* name;
    int numSamples;
    float amplitude;   // above 1/1.4 the side or mid clamps at ±1
};

// Whole blocks against the rule, bit for bit: every block length around the internal chunking,
// signals that clamp, and blocks mixed with pairs that put points on the axes and bin edges.
TEST (StereoOutline, BlocksRaiseTheBinsExactlyAsTheRuleDoes)
{
    const BlockCase cases[] = {
        { "empty", 0, 0.5f }, { "one pair", 1, 0.5f }, { "255", 255, 0.5f }, { "256", 256, 0.5f },
        { "257", 257, 0.5f }, { "one snapshot", 1024, 0.5f }, { "odd length", 1500, 0.5f },
        { "clamping", 1024, 3.0f }, { "quiet", 1024, 1.0e-6f },
    };

    std::mt19937 rng (5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::uniform_real_distribution<float> dist (-c.amplitude, c.amplitude);
        std::vector<float> left ((size_t) c.numSamples), right ((size_t) c.numSamples);

        for (int i = 0; i < c.numSamples; ++i)
        {
            left[(size_t) i] = dist (rng);

            // Every fifth pair or so is a special one: mono (mid axis), opposite polarity (side
            // axis), one channel silent (a diagonal), signed zeros, infinities and NaN, or a point
            // on a bin edge.
            switch (i % 25)
            {
                case 0:  right[(size_t) i] = left[(size_t) i]; break;
                case 5:  right[(size_t) i] = -left[(size_t) i]; break;
                case 10: right[(size_t) i] = 0.0f; break;
                case 15: left[(size_t) i] = -0.0f; right[(size_t) i] = (i % 2 == 0) ? 0.0f : -0.0f; break;
                case 17:
                {
                    // Not finite: snapshots never hold such samples, but the result is defined.
                    constexpr float inf = std::numeric_limits<float>::infinity();
                    const float values[] = { inf, -inf, std::numeric_limits<float>::quiet_NaN() };
                    left[(size_t) i] = values[(i / 25) % 3];
                    right[(size_t) i] = (i / 75) % 2 == 0 ? dist (rng) : values[(i / 25 + 1) % 3];
                    break;
                }
                case 20:
                {
                    const double a = (double) (i % numBins) * twoPi / numBins;
                    const double side = 0.5 * std::cos (a), mid = 0.5 * std::sin (a);
                    left[(size_t) i] = (float) ((mid + side) / 1.4);
                    right[(size_t) i] = (float) ((mid - side) / 1.4);
                    break;
                }
                default: right[(size_t) i] = dist (rng); break;
            }
        }

        // Start from a frame that already holds radii, as a tick's second snapshot does.
        float expected[numBins], actual[numBins];

        for (int b = 0; b < numBins; ++b)
            expected[b] = actual[b] = (b % 3 == 0) ? 0.25f * c.amplitude : 0.0f;

        outline_rule::addOutline (left.data(), right.data(), c.numSamples, expected);
        stereo_outline::accumulate (left.data(), right.data(), c.numSamples, actual);

        for (int b = 0; b < numBins; ++b)
            ASSERT_EQ (std::memcmp (&actual[b], &expected[b], sizeof (float)), 0)
                << "bin " << b << ": " << actual[b] << " instead of " << expected[b];
    }
}
