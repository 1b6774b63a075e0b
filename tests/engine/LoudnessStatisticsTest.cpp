/*
 * Checks the loudness filter and the histogram statistics that gate blocks and rank them. The
 * KWeighting tests go through a whole engine, comparing first its filter coefficients and then the
 * loudness it reads for a known tone. The LoudnessHistogram tests work without an engine: they add
 * block mean squares directly and ask for a gated mean or a percentile. Blocks go in as energy but
 * are gated and ranked as loudness, so meanSquareAt converts the wanted loudness into the energy
 * to add.
 */
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// The mean square whose loudness is exactly the given value, found next to the analytic one.
double meanSquareAt (double lufs)
{
    // Inverts loudness = -0.691 + 10 * log10 (mean square); -20 LUFS gives 10^-1.9309, about
    // 0.0117.
    double m = std::pow (10.0, (lufs + 0.691) / 10.0);

    // Rounding in pow and log10 can leave the loudness a few bits off, so m is nudged one
    // representable double at a time until it compares equal, for at most 64 steps.
    for (int i = 0; i < 64 && meanSquareToLufs (m) != lufs; ++i)
        m = std::nextafter (m, meanSquareToLufs (m) < lufs ? 1.0 : 0.0);

    return m;
}

std::unique_ptr<LoudnessHistogram> emptyHistogram()
{
    return std::make_unique<LoudnessHistogram>();
}
} // namespace

TEST (KWeighting, CoefficientsAt48kMatchThePublishedTable)
{
    auto engine = makeEngine (48000.0, 2);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& k = engine->getKWeighting (ch);
        const double tolerance = 1.0e-12;
        EXPECT_NEAR (k.shelf.b0, 1.53512485958697, tolerance);
        EXPECT_NEAR (k.shelf.b1, -2.69169618940638, tolerance);
        EXPECT_NEAR (k.shelf.b2, 1.19839281085285, tolerance);
        EXPECT_NEAR (k.shelf.a1, -1.69065929318241, tolerance);
        EXPECT_NEAR (k.shelf.a2, 0.73248077421585, tolerance);
        // The high-pass numerator is made of whole numbers, so it is compared exactly and not
        // within the tolerance.
        EXPECT_EQ (k.highPass.b0, 1.0);
        EXPECT_EQ (k.highPass.b1, -2.0);
        EXPECT_EQ (k.highPass.b2, 1.0);
        EXPECT_NEAR (k.highPass.a1, -1.99004745483398, tolerance);
        EXPECT_NEAR (k.highPass.a2, 0.99007225036621, tolerance);
    }
}

TEST (KWeighting, FullScaleOneKilohertzSineReadsMinusThreeLufsPerChannel)
{
    const struct
    {
        int numChannels;
        // A full-scale sine has a mean square of 0.5, or -3.01 dB, and the filter's gain at 1 kHz
        // roughly cancels the -0.691 offset. A second equal channel doubles the energy and adds
        // 3.01 dB.
        double expectedLufs;
    } cases[] = { { 1, -3.00 }, { 2, 0.01 } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (48000.0, c.numChannels);
        // Five seconds outlast the 3 s short-term window, so both sliding readings cover nothing
        // but the tone.
        feed (*engine, sine (c.numChannels, 48000.0, 5.0, 1000.0, 1.0));
        const auto r = readingsOf (*engine);
        ASSERT_TRUE (r.integratedValid);
        EXPECT_NEAR (r.momentaryLufs, c.expectedLufs, 0.01) << c.numChannels;
        EXPECT_NEAR (r.shortTermLufs, c.expectedLufs, 0.01) << c.numChannels;
        EXPECT_NEAR (r.integratedLufs, c.expectedLufs, 0.01) << c.numChannels;
    }
}

// The bin is floor ((lufs + 100) * 100), so -23 gives 7700 and -70.001 falls just under the edge
// into 2999. NaN and anything below the span go to bin 0, anything above it to 15999.
TEST (LoudnessHistogram, BinsAreHundredthsOfALuClampedToTheSpan)
{
    const struct
    {
        double lufs;
        int bin;
    } cases[] = {
        { -100.0, 0 }, { -100.005, 0 }, { -250.0, 0 }, { -std::numeric_limits<double>::infinity(), 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { -70.0, 3000 }, { -69.995, 3000 }, { -70.001, 2999 },
        { -23.0, 7700 }, { 59.985, 15998 }, { 59.99, 15999 }, { 70.0, 15999 }, { std::numeric_limits<double>::infinity(), 15999 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LoudnessHistogram::binOf (c.lufs), c.bin) << c.lufs;
}

TEST (LoudnessHistogram, AbsoluteGateLetsABlockExactlyAtMinusSeventyPass)
{
    const double atGate = meanSquareAt (-70.0);
    // The inclusive edge is only tested if the input reads exactly -70, so the test stops here
    // when no such value was found.
    ASSERT_EQ (meanSquareToLufs (atGate), -70.0);

    const struct
    {
        double meanSquare;
        bool added;
    } cases[] = {
        { atGate, true },
        { std::pow (10.0, (-70.001 + 0.691) / 10.0), false },
        { std::pow (10.0, (-69.999 + 0.691) / 10.0), true },
        { 0.0, false },
        { -1.0, false },
    };

    for (const auto& c : cases)
    {
        auto h = emptyHistogram();
        EXPECT_EQ (h->addGated (c.meanSquare, -70.0), c.added) << c.meanSquare;
        // A gate at -100 takes in all the bins, so this shows whether the block was really stored
        // and not just what addGated returned.
        EXPECT_EQ (h->gatedMeanSquare (-100.0) > 0.0, c.added) << c.meanSquare;
    }
}

TEST (LoudnessHistogram, GateWorksOnWholeBins)
{
    auto h = emptyHistogram();
    const double justBelow = meanSquareAt (-29.999);
    const double louder = meanSquareAt (-20.0);
    h->add (justBelow);
    h->add (louder);

    // -29.999 lies below a gate at -29.995 but in the same bin (-30.00 … -29.99), so it counts.
    EXPECT_DOUBLE_EQ (h->gatedMeanSquare (-29.995), (justBelow + louder) / 2.0);
    // A gate at -29.99 starts at bin 7001, which leaves out the block in bin 7000. With no block
    // left the mean is 0, not a division by zero.
    EXPECT_DOUBLE_EQ (h->gatedMeanSquare (-29.99), louder);
    EXPECT_EQ (h->gatedMeanSquare (-10.0), 0.0);
}

// The zero-based rank is fraction * (blocks - 1), and the answer is the lower edge of the bin
// holding that rank. For -23.456 that is bin 7654, hence -23.46.
TEST (LoudnessHistogram, PercentileRanksRoundHalvesToEven)
{
    const struct
    {
        std::vector<double> blocksLufs;
        double fraction;
        double expected;
    } cases[] = {
        // Eleven blocks: r = 1 for the 10th percentile, r = 9.5 -> 10 for the 95th.
        { { -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20 }, 0.10, -29.0 },
        { { -30, -29, -28, -27, -26, -25, -24, -23, -22, -21, -20 }, 0.95, -20.0 },
        { { -40, -30 }, 0.5, -40.0 },                  // r = 0.5 -> 0
        { { -40, -30, -20, -10 }, 0.5, -20.0 },        // r = 1.5 -> 2
        { { -23.456 }, 0.95, -23.46 },                 // lower edge of the block's bin
        { { -23.456 }, 0.10, -23.46 },
        { { -80, -50, -40 }, 0.0, -80.0 },
    };

    for (const auto& c : cases)
    {
        auto h = emptyHistogram();

        for (double l : c.blocksLufs)
            h->add (meanSquareAt (l));

        EXPECT_NEAR (h->percentile (-100.0, c.fraction), c.expected, 1.0e-9) << c.blocksLufs.size() << " blocks, " << c.fraction;
    }
}

TEST (LoudnessHistogram, PercentileCountsOnlyFromTheGateUp)
{
    auto h = emptyHistogram();

    for (double l : { -60.0, -50.0, -20.0, -19.0, -18.0 })
        h->add (meanSquareAt (l));

    // Three blocks pass the gate, so the ranks run from 0 to 2 and the two quieter blocks do not
    // shift them.
    EXPECT_NEAR (h->percentile (-25.0, 0.0), -20.0, 1.0e-9);
    EXPECT_NEAR (h->percentile (-25.0, 1.0), -18.0, 1.0e-9);
}

TEST (LoudnessHistogram, EmptyOrSingleBlockGivesNoRange)
{
    auto h = emptyHistogram();
    EXPECT_EQ (h->gatedMeanSquare (-70.0), 0.0);
    EXPECT_EQ (h->percentile (-70.0, 0.95), 0.0);

    h->add (meanSquareAt (-18.0));
    // With one block both percentiles pick rank 0, so their difference is exactly 0.
    EXPECT_EQ (h->percentile (-70.0, 0.95) - h->percentile (-70.0, 0.10), 0.0);

    h->clear();
    EXPECT_EQ (h->gatedMeanSquare (-100.0), 0.0);
    EXPECT_EQ (h->count[LoudnessHistogram::binOf (-18.0)], 0u);
}

TEST (LoudnessHistogram, LoudnessBeyondTheSpanLandsInTheEdgeBins)
{
    auto h = emptyHistogram();
    h->add (meanSquareAt (-120.0));
    h->add (meanSquareAt (75.0));
    EXPECT_EQ (h->count[0], 1u);
    EXPECT_EQ (h->count[LoudnessHistogram::numBins - 1], 1u);
    // The gate at -200 is clamped to bin 0 and rank 1 of the two blocks is the 75 LUFS one,
    // reported as the lower edge of the last bin.
    EXPECT_NEAR (h->percentile (-200.0, 1.0), 59.99, 1.0e-9);
}

TEST (LoudnessHistogram, SkippingEmptyBinsGivesTheSameSumAsAFullWalk)
{
    // The sums walk only the occupied span and skip empty bins; a walk over every bin in
    // ascending order must give the same bits.
    auto h = emptyHistogram();
    // The fixed seed repeats the same blocks on each run, so a mismatch can be reproduced.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> loudness (-95.0, 10.0);

    for (int i = 0; i < 3000; ++i)
    {
        h->add (std::pow (10.0, (loudness (random) + 0.691) / 10.0));

        // The full walk is costly, so it runs on one block in 97, starting with the very first,
        // when a single bin is occupied.
        if (i % 97 != 0)
            continue;

        for (double gate : { -100.0, -70.0, -31.7, 0.0 })
        {
            double e = 0.0;
            uint64_t n = 0;

            for (int k = LoudnessHistogram::binOf (gate); k < LoudnessHistogram::numBins; ++k)
            {
                e += h->energy[k];
                n += h->count[k];
            }

            // Floating-point sums depend on the order of addition, while adding an empty bin's 0.0
            // changes nothing; equal bits therefore demand the same ascending order.
            EXPECT_TRUE (sameBits (h->gatedMeanSquare (gate), n == 0 ? 0.0 : e / (double) n)) << gate;
        }
    }
}
