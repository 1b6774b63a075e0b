#include "EngineTestSupport.h"

using namespace enginetest;

namespace
{
// The largest interpolated magnitude of a steady signal, without its onset: the window starts
// with 31 samples of the same signal.
double steadyStateTruePeak (const std::vector<double>& samples)
{
    double taps[truePeakPhases][truePeakTapsPerPhase];
    designTruePeakTaps (taps);
    return getTruePeakBlockFunction (getWidestInstructionSet()) (taps, samples.data(), (int) samples.size() - truePeakLookBehind, 0.0);
}
} // namespace

TEST (TruePeak, EachPhaseHasUnityGainAndTheMiddlePhaseIsAPureDelay)
{
    auto engine = makeEngine();
    const auto& taps = engine->getTruePeakTaps();

    for (int p = 0; p < truePeakPhases; ++p)
    {
        double sum = 0.0;

        for (int j = 0; j < truePeakTapsPerPhase; ++j)
            sum += taps[p][j];

        EXPECT_NEAR (sum, 1.0, 1.0e-15) << p;
    }

    // Phase 2 sits on the sample 15 back.
    EXPECT_EQ (taps[2][15], 1.0);

    for (int j = 0; j < truePeakTapsPerPhase; ++j)
        EXPECT_LT (std::fabs (taps[2][j]), j == 15 ? 1.5 : 1.0e-15) << j;
}

TEST (TruePeak, SingleFullScaleSampleReadsExactlyZeroDbtp)
{
    auto engine = makeEngine();
    feedSilence (*engine, 1000);
    feedFrame (*engine, 1.0f, 0.0f);
    feedSilence (*engine, 100);
    engine->flushTruePeak();
    EXPECT_EQ (readingsOf (*engine).truePeakDb, 0.0);
}

TEST (TruePeak, QuarterRateSineBetweenItsSamples)
{
    // Samples at ±0.7071 (-3.01 dBFS) of a full-scale sine at fs/4: the interpolator finds the
    // peaks between them.
    const auto n = (size_t) 48000;
    std::vector<double> samples (n);

    for (size_t i = 0; i < n; ++i)
        samples[i] = std::sin (pi / 2.0 * (double) i + pi / 4.0);

    EXPECT_NEAR (amplitudeToDb (steadyStateTruePeak (samples)), 0.0, 0.01);

    // From a reset the abrupt start rings a little higher.
    auto engine = makeEngine();
    const auto tone = sine (2, 48000.0, 1.0, 12000.0, 1.0, pi / 4.0);
    feed (*engine, tone);
    const auto r = readingsOf (*engine);
    EXPECT_NEAR (r.peakSinceResetDb[0], -3.01, 0.01);
    EXPECT_NEAR (r.truePeakDb, 0.10, 0.02);
}

TEST (TruePeak, StepOvershootIsKept)
{
    auto engine = makeEngine (44100.0, 1);
    feed (*engine, constant (1, 44100, 0.5f));
    EXPECT_NEAR (std::pow (10.0, readingsOf (*engine).truePeakDb / 20.0), 0.567, 0.001);
}

TEST (TruePeak, FlushCountsTheNeighbourhoodOfTheLastSamples)
{
    // A burst in the last samples of a file: its interpolated peaks are only reached once the
    // zeros of the flush have pushed it through the delay line.
    auto engine = makeEngine();
    feedSilence (*engine, 4800);
    std::vector<float> burst (8);

    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = (float) std::sin (pi / 2.0 * (double) i + pi / 4.0);

    const float* pointers[2] { burst.data(), burst.data() };
    engine->process (pointers, (int) burst.size());

    const auto before = readingsOf (*engine);
    EXPECT_NEAR (before.truePeakDb, -3.01, 0.01);  // only the samples themselves so far

    engine->flushTruePeak();
    const auto after = readingsOf (*engine);
    EXPECT_GT (after.truePeakDb, -1.0);

    // Nothing else moved: no frame counted, no other meter saw the zeros.
    auto expected = before;
    expected.truePeakDb = after.truePeakDb;
    EXPECT_TRUE (identicalReadings (after, expected));
}

TEST (TruePeak, NeverBelowTheSamplePeak)
{
    std::mt19937 random (77);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        auto engine = makeEngine (44100.0, 2);
        FloatSignal s;
        s.channels.assign (2, std::vector<float> ((size_t) 2000 + (size_t) trial * 111));
        const float scale = std::pow (10.0f, (float) -trial / 4.0f);

        for (auto& c : s.channels)
            for (auto& v : c)
                v = scale * unit (random) * unit (random) * unit (random);

        feed (*engine, s, 129);
        const auto r = readingsOf (*engine);
        EXPECT_GE (r.truePeakDb, std::max (r.peakSinceResetDb[0], r.peakSinceResetDb[1])) << trial;
    }
}

TEST (TruePeak, ResetClearsTheDelayLineAndTheMaximumButKeepsTheTaps)
{
    auto engine = makeEngine();
    double taps[truePeakPhases][truePeakTapsPerPhase];
    std::memcpy (taps, engine->getTruePeakTaps(), sizeof (taps));

    feed (*engine, sine (2, 48000.0, 0.1, 1000.0, 0.9));
    engine->reset();

    EXPECT_EQ (engine->getTruePeakMax(), 0.0);

    for (int ch = 0; ch < 2; ++ch)
        for (double v : engine->getTruePeakHistory (ch))
            EXPECT_EQ (v, 0.0);

    EXPECT_EQ (std::memcmp (taps, engine->getTruePeakTaps(), sizeof (taps)), 0);
}
