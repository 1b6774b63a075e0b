/*
 * Feeds ProAnalyser synthetic stereo streams and checks how incoming blocks turn into analysis
 * hops, what restarts the 8192-sample window, and which results survive a restart. The timing
 * tests read hops indirectly: makeHopCounter lets a steady sine count as a resonance at once, and
 * hopsSinceRestart converts its duration back into a number of hops. Direct pushSamples calls
 * spell out block index and rate where these are the subject, and Feeder drives the other streams.
 * A run stays unbroken only while each index is one above the last and the rate is unchanged, so
 * every push sequence must keep to that or break it on purpose.
 */
#include "ProTestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace protest;

namespace
{
// A steady bin-centred sine is accepted as a resonance at every hop; with no minimum duration its
// duration then counts the hops since the window last (re)started.
std::unique_ptr<ProAnalyser> makeHopCounter()
{
    auto a = std::make_unique<ProAnalyser>();
    a->resonanceSustain = 0.0;
    return a;
}

// The frequency follows the rate so that the sine stays on the centre of bin 171: about 1001.95 Hz
// at 48 kHz, but 920.54 Hz at 44.1 kHz. Tests that change the rate must render the signal again
// for the new one.
StereoSource hopCounterSignal (double rate)
{
    return tones ({ { binHz (171, rate), 0.5 } }, rate);
}

// Divides the duration of the first resonance by the length of one hop. At 48 kHz a hop lasts 4096
// / 48000 = 0.0853 s, so 0.256 s reads as 3; rounding absorbs the error of the summed durations.
// Only slot 0 is read, so the signal must hold a single tone. No resonance means that no hop has
// run since the restart.
int hopsSinceRestart (const ProAnalyser& a, double rate)
{
    if (a.currentResonanceCount == 0)
        return 0;

    return (int) std::lround (a.currentResonances[0].sustainSeconds / (ProAnalyser::hopSize / rate));
}

struct PushStep
{
    int samples;
    // Running total after this step, not the number of hops the step adds.
    int expectedHops;
};

struct HopScheduleCase
{
    const char* name;
    std::vector<PushStep> steps;
};
} // namespace

TEST (ProAnalyserIntake, HopsFallOnTheWindowThenEveryHop)
{
    // Once 8192 samples are in, the expected total is 1 + (pushed - 8192) / 4096, rounded down. In
    // the first case the pushes add up to 8191, 8192, 12287, 12288, 16384 and 28672 samples, which
    // gives 0, 1, 1, 2, 3 and 6 hops. The steps stop one sample before a boundary and then on it,
    // so a hop that comes early or late by one sample is caught.
    const HopScheduleCase cases[] = {
        { "one sample short, then one more, then every 4096",
          { { 8191, 0 }, { 1, 1 }, { 4095, 1 }, { 1, 2 }, { 4096, 3 }, { 3 * 4096, 6 } } },
        { "several hops inside one call", { { 8192 + 2 * 4096 + 100, 3 }, { 3995, 3 }, { 1, 4 } } },
        { "odd block sizes", { { 1000, 0 }, { 7191, 0 }, { 1, 1 }, { 4097, 2 }, { 4095, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double rate = 48000.0;
        auto a = makeHopCounter();
        Feeder feed (*a, rate, hopCounterSignal (rate));
        int pushed = 0;

        for (const auto& step : c.steps)
        {
            feed.push (step.samples, step.samples);
            pushed += step.samples;
            EXPECT_EQ (hopsSinceRestart (*a, rate), step.expectedHops) << "after " << pushed << " samples";
            // Analysed time advances with every sample pushed, even before the first hop has run.
            EXPECT_NEAR (a->analysedSeconds, pushed / rate, 1e-9);
        }
    }
}

TEST (ProAnalyserIntake, BlockIndexOrRateChangeRestartsTheWindow)
{
    struct Case
    {
        const char* name;
        uint64_t nextIndex;
        double nextRate;
        bool restarts;
    };

    const Case cases[] = {
        { "next block", 4, 48000.0, false },
        { "skipped block", 5, 48000.0, true },
        { "repeated block", 3, 48000.0, true },
        { "earlier block", 1, 48000.0, true },
        { "same index, new rate", 4, 44100.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeHopCounter();
        std::vector<float> left, right;

        // Blocks 1, 2 and 3 at 48 kHz, then 5120 samples: a full window only without a restart.
        render (hopCounterSignal (48000.0), 0, 3072, left, right);
        // Indices start at 1 while the sample offsets start at 0, hence block - 1.
        for (uint64_t block = 1; block <= 3; ++block)
            a->pushSamples (left.data() + (block - 1) * 1024, right.data() + (block - 1) * 1024, 1024, block, 48000.0);

        // Rendering resumes at sample 3072, so with an unchanged rate the sine runs on without a
        // phase jump. With a new rate it is rendered for that rate and stays on its bin.
        render (hopCounterSignal (c.nextRate), 3072, 8192, left, right);
        a->pushSamples (left.data(), right.data(), 5120, c.nextIndex, c.nextRate);
        EXPECT_EQ (hopsSinceRestart (*a, c.nextRate), c.restarts ? 0 : 1);

        // A restarted window is analysed 8192 samples after the push that restarted it.
        a->pushSamples (left.data() + 5120, right.data() + 5120, 3072, c.nextIndex + 1, c.nextRate);
        // Both paths read 1 here. Without a restart the window filled at 3072 + 5120 = 8192
        // samples, and 3072 more fall short of the next 4096. After a restart 5120 + 3072 = 8192
        // samples complete the first window. The index is nextIndex + 1 so that this push does not
        // cause a restart of its own.
        EXPECT_EQ (hopsSinceRestart (*a, c.nextRate), 1);

        // Analysed time keeps counting across the restart.
        EXPECT_NEAR (a->analysedSeconds, 3072 / 48000.0 + 8192 / c.nextRate, 1e-9);
    }
}

TEST (ProAnalyserIntake, FirstPushAfterConstructionOrResetTakesAnyBlockIndex)
{
    struct Case
    {
        const char* name;
        bool resetFirst;
        double rate;
    };

    const Case cases[] = {
        { "new analyser", false, 48000.0 },
        { "new analyser, other rate", false, 44100.0 },
        { "after reset", true, 48000.0 },
        { "after reset, other rate", true, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeHopCounter();
        std::vector<float> left, right;
        render (hopCounterSignal (c.rate), 0, 8192, left, right);

        if (c.resetFirst)
        {
            a->pushSamples (left.data(), right.data(), 1024, 1, c.rate);
            a->pushSamples (left.data(), right.data(), 1024, 2, c.rate);
            a->reset();
        }

        // Index 77 is taken as the start of the run, so 78 follows it and the window fills.
        a->pushSamples (left.data(), right.data(), 4096, 77, c.rate);
        // Both halves are needed for the 8192 samples. Had the push with index 77 been dropped as
        // a discontinuity, only 4096 samples would be held and the count would be 0.
        a->pushSamples (left.data() + 4096, right.data() + 4096, 4096, 78, c.rate);
        EXPECT_EQ (hopsSinceRestart (*a, c.rate), 1);
        EXPECT_NEAR (a->currentResonances[0].frequencyHz, binHz (171, c.rate), 1e-9);
    }
}

TEST (ProAnalyserIntake, WindowIsReadOldestFirst)
{
    // A short 1 kHz burst ends the second hop's samples. At that hop it is the newest part of the
    // window, where the Hann taper hides it from the bands; one hop later it sits in the middle.
    const double rate = 48000.0;
    // The burst covers samples 12224 to 12287. Hop 1 ends before it, hop 2 sees it at window
    // positions 8128 to 8191, hop 3 at 4032 to 4095, and hop 4 starts just after it. Reading a
    // circular buffer of 8192 samples in storage order would put it at 12224 - 8192 = 4032 already
    // at hop 2, and the band would light up one hop early.
    const int64_t burstEnd = 8192 + 4096;
    auto a = std::make_unique<ProAnalyser>();
    Feeder feed (*a, rate, [rate, burstEnd] (int64_t i, float& l, float& r)
                 {
                     l = r = (i >= burstEnd - 64 && i < burstEnd) ? (float) (0.5 * sineAt (i, 1000.0, rate)) : 0.0f;
                 });

    const bool bandActiveAtHop[] = { false, false, true, false };

    for (int hop = 0; hop < 4; ++hop)
    {
        if (hop == 0)
            feed.firstHop();
        else
            feed.nextHop();

        EXPECT_EQ (a->bands[2].active, bandActiveAtHop[hop]) << "hop " << hop + 1;
    }
}

TEST (ProAnalyserIntake, DiscontinuityClearsTheRunningStateButKeepsHistory)
{
    const double rate = 48000.0;
    auto a = std::make_unique<ProAnalyser>();
    a->phaseSustain = 0.1;
    a->resonanceSustain = 0.25;
    Feeder feed (*a, rate, phaseAndResonance (rate, 0.1));
    // Four hops run in all, about 0.34 s at 48 kHz. That passes both the 0.1 s phase duration (two
    // hops) and the 0.25 s resonance duration (three hops), so there is state to clear.
    feed.firstHop();
    for (int hop = 0; hop < 3; ++hop)
        feed.nextHop();

    ASSERT_TRUE (a->broadbandIssue);
    ASSERT_GT (a->currentResonanceCount, 0);
    ASSERT_GT (a->heldResonanceCount, 0);
    const auto issues = a->issues;
    const auto heldCount = a->heldResonanceCount;
    const double correlation = a->broadbandCorrelation;
    const double loss = a->broadbandMonoLossDb;
    const double seconds = a->analysedSeconds;

    feed.skipBlock();
    // 1024 samples are far too few for a new window, so no hop runs and the values checked below
    // come from the restart itself, not from a fresh analysis.
    feed.push (1024);

    EXPECT_FALSE (a->signalActive);
    EXPECT_FALSE (a->broadbandIssue);
    EXPECT_EQ (a->currentResonanceCount, 0);

    for (int i = 0; i < ProAnalyser::numBands; ++i)
    {
        EXPECT_EQ (a->bands[i].correlation, 0.0);
        EXPECT_EQ (a->bands[i].monoLossDb, 0.0);
        EXPECT_FALSE (a->bands[i].active);
        EXPECT_TRUE (a->heldBandIssues[i]) << "band " << i;
    }

    EXPECT_EQ (a->bands[0].lowHz, 20.0);
    EXPECT_EQ (a->bands[4].highHz, 20000.0);
    EXPECT_EQ (a->heldResonanceCount, heldCount);
    EXPECT_EQ (a->broadbandCorrelation, correlation);
    EXPECT_EQ (a->broadbandMonoLossDb, loss);
    EXPECT_NEAR (a->analysedSeconds, seconds + 1024 / rate, 1e-12);
    ASSERT_EQ (a->issues.size(), issues.size());
    for (size_t i = 0; i < issues.size(); ++i)
        EXPECT_EQ (a->issues[i].text, issues[i].text);
}

TEST (ProAnalyserIntake, NonFiniteSamplesAreSilenceOnTheirOwnChannel)
{
    struct Case
    {
        const char* name;
        float bad;
        bool badOnLeft;
    };

    const Case cases[] = {
        { "NaN left", std::numeric_limits<float>::quiet_NaN(), true },
        { "+Inf left", std::numeric_limits<float>::infinity(), true },
        { "-Inf right", -std::numeric_limits<float>::infinity(), false },
        { "NaN right", std::numeric_limits<float>::quiet_NaN(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double rate = 48000.0;
        auto a = std::make_unique<ProAnalyser>();
        const auto sine = tones ({ { 1000.0, 0.5 } }, rate);
        // The lambda holds references to c and sine, so both must outlive the feeder; all of them
        // last for one pass of the loop.
        Feeder feed (*a, rate, [&] (int64_t i, float& l, float& r)
                     {
                         float value, unused;
                         sine (i, value, unused);
                         l = c.badOnLeft ? c.bad : value;
                         r = c.badOnLeft ? value : c.bad;
                     });
        feed.firstHop();
        feed.nextHop();

        // One silent channel beside an intact one: active, uncorrelated, half the power in the mono sum.
        EXPECT_TRUE (a->signalActive);
        // The cross product with a silent channel is exactly zero, so an exact comparison holds. A
        // NaN that got through would fail it, since NaN equals nothing.
        EXPECT_EQ (a->broadbandCorrelation, 0.0);
        EXPECT_NEAR (a->broadbandMonoLossDb, 10.0 * std::log10 (2.0), 1e-9);
        EXPECT_TRUE (a->bands[2].active);
        EXPECT_EQ (a->bands[2].correlation, 0.0);
        EXPECT_NEAR (a->bands[2].monoLossDb, 10.0 * std::log10 (2.0), 1e-6);
    }
}

TEST (ProAnalyserIntake, HugeFiniteSamplesGiveBoundedResults)
{
    // The square of 1e20 is 1e40, beyond the float maximum of about 3.4e38, while even FLT_MAX
    // squared, about 1.2e77, fits a double. Energies summed in float would become infinite and
    // their quotient NaN.
    for (const float amplitude : { 1e20f, 1e30f, FLT_MAX })
    {
        SCOPED_TRACE (amplitude);
        auto a = std::make_unique<ProAnalyser>();
        Feeder feed (*a, 48000.0, whiteNoise (amplitude, true));
        feed.firstHop();
        feed.nextHop();

        EXPECT_TRUE (a->signalActive);
        EXPECT_EQ (a->broadbandCorrelation, -1.0);
        EXPECT_NEAR (a->broadbandMonoLossDb, 120.0, 1e-9);

        for (const auto& band : a->bands)
        {
            // Written as two comparisons joined by && because NaN fails both, so this rejects NaN
            // as well as values out of range.
            EXPECT_TRUE (band.correlation >= -1.0 && band.correlation <= 1.0) << band.correlation;
            EXPECT_TRUE (band.monoLossDb >= 0.0 && band.monoLossDb <= 120.0) << band.monoLossDb;
        }

        for (int i = 0; i < a->currentResonanceCount; ++i)
        {
            EXPECT_TRUE (std::isfinite (a->currentResonances[i].levelDb));
            EXPECT_TRUE (std::isfinite (a->currentResonances[i].prominenceDb));
        }
    }
}

TEST (ProAnalyserIntake, CallsWithoutUsableInputChangeNothing)
{
    const double rate = 48000.0;
    auto a = makeHopCounter();
    std::vector<float> left, right;
    render (hopCounterSignal (rate), 0, 8192, left, right);
    a->pushSamples (left.data(), right.data(), 4096, 1, rate);
    const double seconds = a->analysedSeconds;

    // Index 7 does not follow block 1, so any of these calls that was taken as a real push would
    // restart the window. The last push would then bring it to 4096 samples only, and the final
    // count would be 0 instead of 1. NaN and infinity have their own calls because a plain test
    // for rate <= 0 lets both through.
    a->pushSamples (left.data(), right.data(), 0, 7, rate);
    a->pushSamples (left.data(), right.data(), -5, 7, rate);
    a->pushSamples (nullptr, right.data(), 1024, 7, rate);
    a->pushSamples (left.data(), nullptr, 1024, 7, rate);
    a->pushSamples (left.data(), right.data(), 1024, 7, 0.0);
    a->pushSamples (left.data(), right.data(), 1024, 7, -48000.0);
    a->pushSamples (left.data(), right.data(), 1024, 7, std::numeric_limits<double>::quiet_NaN());
    a->pushSamples (left.data(), right.data(), 1024, 7, std::numeric_limits<double>::infinity());
    EXPECT_EQ (a->analysedSeconds, seconds);

    // Block 2 still follows block 1: the ignored calls neither restarted nor advanced the run.
    a->pushSamples (left.data() + 4096, right.data() + 4096, 4096, 2, rate);
    EXPECT_EQ (hopsSinceRestart (*a, rate), 1);
}
