/*
 * Steps the level detectors directly, one sample at a time, and compares their public fields with
 * figures worked out from time constants and decibels. A detector is first designed or prepared
 * for a sample rate, since its coefficients and sample counts depend on it, except where the
 * default state is what a test examines. The VU filter is fed rectified samples, while the RMS
 * window takes signed ones. Only the window length is read through a whole engine, to cover both
 * of its channels.
 */
#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// A steady sine of the given peak through one detector, sample by sample.
template <typename StepFunction>
void runSine (double sampleRate, double seconds, double frequency, double amplitude, StepFunction&& stepWith)
{
    // The passed function receives signed samples; a detector that needs the magnitude has to be
    // given it there.
    const auto n = (size_t) (seconds * sampleRate);

    for (size_t i = 0; i < n; ++i)
        stepWith (amplitude * std::sin (2.0 * pi * frequency * (double) i / sampleRate));
}

// The rate must be set first, because configure turns the times into samples and a factor per
// sample: 500 ms at 1000 Hz become 500 samples.
PeakHold configuredHold (double sampleRate, double holdMs, double fallDbPerSecond)
{
    PeakHold h;
    h.prepare (sampleRate);
    h.configure (holdMs, fallDbPerSecond);
    return h;
}
} // namespace

TEST (Biquad, NewSectionPassesItsInputThrough)
{
    // One section takes all the values in turn, so anything it kept from one would show in the
    // next. 1.0e-310 is a denormal double that a detour through float would lose.
    Biquad b;

    for (double x : { 0.0, 1.0, -0.75, 1.0e-310, 3.0e38, -2.0 })
        EXPECT_TRUE (sameBits (b.step (x), x)) << x;
}

TEST (VuFilter, UnityGainAtZeroHertzAtEveryRate)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 })
    {
        VuFilter vu;
        vu.design (rate);
        // At 0 Hz every delay has a gain of one, so the response reduces to the sum of the
        // feed-forward coefficients over one plus the feedback ones.
        const auto& f = vu.filter;
        // The sums cancel to about K², so only a relative precision of about 1e-6 is left at high rates.
        EXPECT_NEAR ((f.b0 + f.b1 + f.b2) / (1.0 + f.a1 + f.a2), 1.0, 1.0e-6) << rate;
    }
}

// A rectified sine averages 2/pi of its peak and its RMS is the peak over the square root of 2,
// yet both detectors must read the peak, so each has to scale its result. At amplitude 0.1 they
// read -20 dB and the plain RMS -23.01 dB.
TEST (VuFilter, SteadySineReadsItsPeakWhileItsPlainRmsReadsThreeDbLess)
{
    for (double amplitude : { 1.0, 0.1 })
    {
        VuFilter vu;
        vu.design (48000.0);
        RmsWindow rms;
        rms.prepare (48000.0);
        // 3 s of 997 Hz are exactly 2991 cycles, so no partial cycle disturbs the plain mean.
        double sumSquares = 0.0;
        size_t count = 0;

        runSine (48000.0, 3.0, 997.0, amplitude, [&] (double x)
        {
            vu.step (std::fabs (x));
            rms.step (x);
            sumSquares += x * x;
            ++count;
        });

        EXPECT_NEAR (amplitudeToDb (vu.level), amplitudeToDb (amplitude), 0.01);
        EXPECT_NEAR (amplitudeToDb (rms.smoothed), amplitudeToDb (amplitude), 0.01);
        EXPECT_NEAR (amplitudeToDb (std::sqrt (sumSquares / (double) count)), amplitudeToDb (amplitude) - 3.0103, 0.001);
    }
}

TEST (VuFilter, ClassicVuBallisticsOnASuddenTone)
{
    // A VU meter reaches 99 % of a sudden tone's reading in about 300 ms and overshoots by about
    // 1 to 1.5 %; the level never goes negative.
    const double rate = 48000.0;
    VuFilter vu;
    vu.design (rate);
    double highest = 0.0, lowest = 0.0;
    // Negative means the 99 % mark has not been reached; if it never is, the lower bound below
    // fails.
    double firstAt99 = -1.0;
    size_t i = 0;

    runSine (rate, 2.0, 1000.0, 1.0, [&] (double x)
    {
        const double level = vu.step (std::fabs (x));
        highest = std::max (highest, level);
        lowest = std::min (lowest, level);

        if (firstAt99 < 0.0 && level >= 0.99)
            firstAt99 = (double) i / rate;

        ++i;
    });

    EXPECT_GT (firstAt99, 0.25);
    EXPECT_LT (firstAt99, 0.33);
    EXPECT_GT (highest, 1.005);
    EXPECT_LT (highest, 1.02);
    // The minimum started at zero, so this fails only if the level went negative.
    EXPECT_EQ (lowest, 0.0);
}

TEST (PpmEnvelope, AttackTimeConstantAndReleaseRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PpmEnvelope ppm;
        ppm.design (rate);

        // 1.36 ms of full scale covers 1 − 1/e of the way.
        const auto attackSamples = (int) std::lround (rate * 0.00136);

        for (int i = 0; i < attackSamples; ++i)
            ppm.step (1.0);

        // The attack is a whole number of samples, 65 instead of 65.28 at 48 kHz, which the
        // tolerance absorbs.
        EXPECT_NEAR (ppm.value, 1.0 - std::exp (-1.0), 0.01) << rate;

        // From full scale, 20 dB down after 1.5 s of silence.
        ppm.value = 1.0;

        // All three rates give whole step counts (66150, 72000 and 144000), so the cast cuts
        // nothing off.
        for (int i = 0; i < (int) (rate * 1.5); ++i)
            ppm.step (0.0);

        EXPECT_NEAR (amplitudeToDb (ppm.value), -20.0, 0.001) << rate;
    }
}

TEST (PpmEnvelope, FallsToExactZeroAfterFortyFiveSecondsOfSilence)
{
    // 1e-30 is 600 dB below full scale: 45 s at 20 dB per 1.5 s; from then on the PPM reads -inf.
    for (double rate : { 44100.0, 48000.0 })
    {
        PpmEnvelope ppm;
        ppm.design (rate);
        ppm.value = 1.0;
        size_t steps = 0;

        // The 60 s cap ends the loop if the value never reaches zero, and the exact comparison
        // below then fails.
        while (ppm.value > 0.0 && steps < (size_t) (rate * 60.0))
        {
            ppm.step (0.0);
            ++steps;
        }

        EXPECT_EQ (ppm.value, 0.0);
        EXPECT_NEAR ((double) steps / rate, 45.0, 0.001) << rate;
    }
}

TEST (RmsWindow, LengthIsTwentyMillisecondsRoundedHalfAwayFromZero)
{
    // 11025 Hz is the rounding case: 220.5 samples become 221, where halves to even would give
    // 220.
    const struct
    {
        double rate;
        size_t length;
    } cases[] = { { 11025.0, 221 }, { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 }, { 192000.0, 3840 }, { 22050.0, 441 } };

    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.rate, 2);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (engine->getRms (ch).squares.size(), c.length) << c.rate;
    }

    EXPECT_EQ (RmsWindow().squares.size(), 960u);
}

TEST (RmsWindow, SmoothingCoversNinetyNinePercentOfAStepInSixHundredMilliseconds)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        RmsWindow rms;
        rms.prepare (rate);
        // The coefficient to the power of the steps in 0.6 s is the part of a step still
        // uncovered, so 0.01 means 99 % is done.
        EXPECT_NEAR (std::pow (rms.coefficient, 0.6 * rate), 0.01, 1.0e-9) << rate;
    }
}

TEST (RmsWindow, RunningSumBelowZeroReadsSilenceNotNan)
{
    RmsWindow rms;
    rms.prepare (48000.0);
    rms.sum = -1.0e-18;  // as left by rounding after a loud passage
    // A zero sample adds nothing to lift the sum, so the root would be taken of a negative number.
    // The NaN would then stay in the smoothed value, which builds on its predecessor.
    rms.step (0.0);
    EXPECT_EQ (rms.smoothed, 0.0);
}

TEST (PeakHold, ConfigureClampsAndRoundsHoldLengthHalvesToEven)
{
    // Hold times are limited to 0 to 5000 ms and fall rates to 3 to 60 dB/s, infinities included.
    // The last two rows use binary fractions, so the products are exact halves.
    const struct
    {
        double rate, holdMs, fall;
        double expectedHoldMs, expectedFall;
        uint64_t expectedSamples;
    } cases[] = {
        { 48000.0, 1000.0, 12.0, 1000.0, 12.0, 48000 },
        { 48000.0, -5.0, 100.0, 0.0, 60.0, 0 },
        { 48000.0, 6000.0, 1.0, 5000.0, 3.0, 240000 },
        { 48000.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 5000.0, 3.0, 240000 },
        { 16000.0, 0.15625, 12.0, 0.15625, 12.0, 2 },  // 2.5 samples
        { 16000.0, 0.21875, 12.0, 0.21875, 12.0, 4 },  // 3.5 samples
    };

    for (const auto& c : cases)
    {
        PeakHold h;
        h.prepare (c.rate);
        h.configure (c.holdMs, c.fall);
        EXPECT_EQ (h.holdMs, c.expectedHoldMs) << c.holdMs;
        EXPECT_EQ (h.fallDbPerSecond, c.expectedFall) << c.fall;
        EXPECT_EQ (h.holdSamples, c.expectedSamples) << c.holdMs;
        EXPECT_DOUBLE_EQ (h.decayPerSample, std::pow (10.0, -c.expectedFall / (20.0 * c.rate)));
    }
}

TEST (PeakHold, NanSettingsChangeNothing)
{
    PeakHold h;
    h.prepare (48000.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One NaN rejects the whole call: the valid 20 dB/s and 200 ms are not taken either, and the
    // values that prepare left in place remain.
    h.configure (nan, 20.0);
    h.configure (200.0, nan);
    EXPECT_EQ (h.holdMs, 1000.0);
    EXPECT_EQ (h.fallDbPerSecond, 12.0);
    EXPECT_EQ (h.holdSamples, 48000u);
}

TEST (PeakHold, HoldsThenFallsAtItsRateUntilItMeetsTheSignal)
{
    PeakHold h;
    h.prepare (1000.0);  // one sample per millisecond
    h.configure (100.0, 20.0);
    h.step (1.0);

    for (int i = 0; i < 100; ++i)
        h.step (0.001);

    EXPECT_EQ (h.held, 1.0);  // held through the whole hold time

    for (int i = 0; i < 1000; ++i)
        h.step (0.001);

    EXPECT_NEAR (amplitudeToDb (h.held), -20.0, 1.0e-9);  // one second of falling at 20 dB/s

    // From 0.1 down to 0.001 is 40 dB, or 2000 steps at this rate, so 3000 steps run well past the
    // meeting point.
    for (int i = 0; i < 3000; ++i)
        h.step (0.001);

    EXPECT_EQ (h.held, 0.001);  // met the signal and follows it
}

TEST (PeakHold, ZeroHoldFallsFromTheNextSmallerSample)
{
    auto h = configuredHold (48000.0, 0.0, 60.0);
    h.step (0.5);
    h.step (0.1);
    // Exactly one decay factor has been applied, as there is no countdown to use up first.
    EXPECT_EQ (h.held, 0.5 * h.decayPerSample);
}

TEST (PeakHold, AnEqualValueRestartsTheHold)
{
    auto h = configuredHold (1000.0, 10.0, 12.0);
    h.step (0.5);

    for (int i = 0; i < 8; ++i)
        h.step (0.1);

    // The eight smaller samples have used up 8 of the 10 counts; an equal value must set the
    // counter back to 10, not leave it at 2.
    h.step (0.5);
    EXPECT_EQ (h.counter, 10u);
}

TEST (PeakHold, UnconfiguredRecordIsARunningMaximum)
{
    // Neither prepare nor configure is called. The hold is over at once, but a decay factor of
    // exactly 1 keeps the maximum without drift.
    PeakHold h;
    EXPECT_EQ (h.holdSamples, 0u);
    EXPECT_EQ (h.decayPerSample, 1.0);

    for (double v : { 0.3, 0.1, 0.7, 0.0, 0.2 })
        h.step (v);

    for (int i = 0; i < 100000; ++i)
        h.step (0.0);

    EXPECT_EQ (h.held, 0.7);
}

TEST (PeakHold, SameConfigurationLeavesARunningHoldAloneAndAShorterOneCutsIt)
{
    auto h = configuredHold (1000.0, 500.0, 12.0);
    h.step (1.0);

    for (int i = 0; i < 100; ++i)
        h.step (0.0);

    ASSERT_EQ (h.counter, 400u);
    const double decay = h.decayPerSample;

    h.configure (500.0, 12.0);
    EXPECT_EQ (h.counter, 400u);
    EXPECT_EQ (h.decayPerSample, decay);

    // The running count of 400 is cut to the new length of 50, while the held value stays.
    h.configure (50.0, 12.0);
    EXPECT_EQ (h.counter, 50u);

    h.configure (2000.0, 12.0);
    EXPECT_EQ (h.counter, 50u);  // a longer hold does not extend a running countdown
    EXPECT_EQ (h.held, 1.0);
}
