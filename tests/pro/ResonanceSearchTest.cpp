/*
 * Exercises the resonance search on hand-written power spectra, with no audio or windowing in
 * between. A test shapes the spectrum in a SearchBench, runs one search, then looks at the
 * returned count, the filled slots and the durations left in sustain. The previous array stands
 * for what the hop before left behind and stays at zero except in the duration test. As the
 * required duration defaults to zero, a single hop is enough for a peak to reach a slot.
 */
#include "ProTestSignals.h"

#include <gtest/gtest.h>

using namespace protest;
using ondrel::ResonancePeak;

namespace
{
constexpr int numBins = ProAnalyser::numBins;

// A chosen power spectrum and the state one search works on.
struct SearchBench
{
    // With a flat floor of 1, a lone bin raised to power P stands out by 10·log10(P) dB, so 1000
    // gives 30 dB.
    std::vector<float> power = std::vector<float> ((size_t) numBins, 1.0f);
    std::vector<double> previous = std::vector<double> ((size_t) numBins, 0.0);
    // -1 is no valid duration, so a bin the search left alone can be told from one it reset to 0.
    std::vector<double> sustain = std::vector<double> ((size_t) numBins, -1.0);
    std::unique_ptr<ondrel::NeighbourhoodMeans> means = std::make_unique<ondrel::NeighbourhoodMeans>();
    ResonancePeak slots[ProAnalyser::maxCurrentResonances];

    int search (double rate, double prominenceDb = 12.0, double sustainSeconds = 0.0)
    {
        return ondrel::findSustainedResonances (power.data(), previous.data(), sustain.data(), rate, prominenceDb,
                                                sustainSeconds, *means, slots);
    }
};

double levelOf (double power)
{
    // The power is rounded to float before the root because the result is compared for exact
    // equality with the reported level. An amplitude of 2048 counts as 0 dB, so power 1000 is
    // about -36.2 dB, well above the -60 dB limit.
    return 20.0 * std::log10 ((double) std::sqrt ((float) power) / 2048.0);
}

double powerAtLevel (double levelDb)
{
    const double amplitude = 2048.0 * dbToGain (levelDb);
    return amplitude * amplitude;
}
} // namespace

TEST (ProAnalyserResonanceSearch, FrequencyLevelAndProminenceLimits)
{
    struct Case
    {
        const char* name;
        double rate;
        int bin;
        double peakPower;
        float floor;
        double prominenceDb;
        bool accepted;
    };

    // Rates of 8 and 192 kHz bring the outermost bins inside the frequency range (bin 4093 is 3997
    // Hz, bin 3 is 70.3 Hz), so that the bin limits alone reject them. The level cases need a
    // floor of 1e-4: power 4.24 over a floor of 1 would be just 6.3 dB and fail on prominence
    // instead.
    const Case cases[] = {
        { "29.3 Hz", 48000.0, 5, 1000.0, 1.0f, 12.0, false },
        { "35.2 Hz", 48000.0, 6, 1000.0, 1.0f, 12.0, true },
        { "18000 Hz", 48000.0, 3072, 1000.0, 1.0f, 12.0, true },
        { "18005.9 Hz", 48000.0, 3073, 1000.0, 1.0f, 12.0, false },
        { "last bin searched", 8000.0, 4092, 1000.0, 1.0f, 12.0, true },
        { "beyond the last bin searched", 8000.0, 4093, 1000.0, 1.0f, 12.0, false },
        { "first bin searched", 192000.0, 4, 1000.0, 1.0f, 12.0, true },
        { "below the first bin searched", 192000.0, 3, 1000.0, 1.0f, 12.0, false },
        { "level -59.95 dB", 48000.0, 500, powerAtLevel (-59.95), 1e-4f, 12.0, true },
        { "level -60.05 dB", 48000.0, 500, powerAtLevel (-60.05), 1e-4f, 12.0, false },
        { "prominence equal to the threshold", 48000.0, 500, 10.0, 1.0f, 10.0, true },
        { "prominence just below the threshold", 48000.0, 500, 10.0, 1.0f, 10.001, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SearchBench s;
        std::fill (s.power.begin(), s.power.end(), c.floor);
        s.power[(size_t) c.bin] = (float) c.peakPower;

        const int count = s.search (c.rate, c.prominenceDb);

        ASSERT_EQ (count, c.accepted ? 1 : 0);
        EXPECT_EQ (s.sustain[(size_t) c.bin] > 0.0, c.accepted && c.bin >= 4 && c.bin <= 4092);

        if (c.accepted)
        {
            EXPECT_EQ (s.slots[0].frequencyHz, binHz (c.bin, c.rate));
            EXPECT_EQ (s.slots[0].levelDb, levelOf (c.peakPower));
            EXPECT_NEAR (s.slots[0].prominenceDb, 10.0 * std::log10 ((double) (float) c.peakPower / c.floor), 1e-9);
        }
    }
}

TEST (ProAnalyserResonanceSearch, NeighbourhoodLeavesOutThePeakAndThreeBinsEachSide)
{
    // A flat floor of 1 with a peak of 1000; a bump inside the neighbourhood doubles its mean.
    struct Case
    {
        const char* name;
        double rate;
        int peakBin;
        std::vector<std::pair<int, float>> bumps;    // bin, power added
        double expectedMean;
    };

    // Added power equal to the number of averaged bins raises the mean from 1 to 2. Bin 1000
    // averages 880 to 996 and 1004 to 1120, 234 bins; bin 50 averages 40 to 46 and 54 to 60, 14
    // bins; bin 4092 averages 3601 to 4088 and 4096, 489 bins; bin 4 averages 8 to 14, 7 bins. The
    // rates keep the peaks within the frequency limits: bin 4092 is 15984 Hz at 32 kHz.
    const Case cases[] = {
        { "bins within three are left out", 48000.0, 1000, { { 997, 500.0f }, { 1003, 500.0f } }, 1.0 },
        { "the fourth bins count", 48000.0, 1000, { { 996, 117.0f }, { 1004, 117.0f } }, 2.0 },
        { "reach 0.12·k, low side", 48000.0, 1000, { { 880, 234.0f } }, 2.0 },
        { "beyond the reach, low side", 48000.0, 1000, { { 879, 234.0f } }, 1.0 },
        { "reach 0.12·k, high side", 48000.0, 1000, { { 1120, 234.0f } }, 2.0 },
        { "beyond the reach, high side", 48000.0, 1000, { { 1121, 234.0f } }, 1.0 },
        { "reach at least 10 bins", 48000.0, 50, { { 40, 14.0f } }, 2.0 },
        { "beyond 10 bins", 48000.0, 50, { { 39, 14.0f } }, 1.0 },
        { "cut at the top bin", 32000.0, 4092, { { 4096, 489.0f } }, 2.0 },
        { "beyond the reach below the top", 32000.0, 4092, { { 3600, 489.0f } }, 1.0 },
        { "bin 0 never counts", 96000.0, 4, { { 0, 7.0f } }, 1.0 },
        { "cut at bin 1", 96000.0, 4, { { 8, 7.0f } }, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SearchBench s;
        s.power[(size_t) c.peakBin] = 1000.0f;

        for (const auto& [bin, extra] : c.bumps)
            s.power[(size_t) bin] += extra;

        // Bumps may be peaks of their own; find the slot of the peak under test.
        const int count = s.search (c.rate);
        const auto* peak = std::find_if (s.slots, s.slots + count, [&] (const ResonancePeak& p)
                                         { return p.frequencyHz == binHz (c.peakBin, c.rate); });
        // Stops the test before the next line would read a slot that was not filled.
        ASSERT_NE (peak, s.slots + count);
        EXPECT_NEAR (peak->prominenceDb, 10.0 * std::log10 (1000.0 / c.expectedMean), 1e-9);
    }
}

TEST (ProAnalyserResonanceSearch, OnlyLocalMaximaAreCandidatesAndThePlateauLeftmostWins)
{
    SearchBench s;
    s.power[500] = 100.0f;
    s.power[501] = 100.0f;    // plateau: bin 500 only
    s.power[800] = 100.0f;
    s.power[801] = 200.0f;    // rising: bin 801 only
    s.power[1200] = 100.0f;
    s.power[1201] = 100.0f;
    s.power[1202] = 100.0f;   // wider plateau: bin 1200 only

    // An accepted bin exceeds its left neighbour and is not below its right one, which picks the
    // first bin of a plateau. The equal bin beside it does not lower its prominence, as it lies
    // within the three bins left out.
    ASSERT_EQ (s.search (48000.0), 3);
    EXPECT_EQ (s.slots[0].frequencyHz, binHz (500, 48000.0));
    EXPECT_EQ (s.slots[1].frequencyHz, binHz (801, 48000.0));
    EXPECT_EQ (s.slots[2].frequencyHz, binHz (1200, 48000.0));

    // Every other searched bin is reset to no duration.
    for (int k = 4; k <= 4092; ++k)
        ASSERT_EQ (s.sustain[(size_t) k], k == 500 || k == 801 || k == 1200 ? 4096 / 48000.0 : 0.0) << k;

    // Bins outside the search keep what they held.
    for (const int k : { 0, 3, 4093, 4096 })
        EXPECT_EQ (s.sustain[(size_t) k], -1.0);
}

TEST (ProAnalyserResonanceSearch, FourPeaksKeepTheThreeMostProminent)
{
    SearchBench s;
    // The bins lie further apart than 0.12 times their index, so no peak raises another's mean and
    // the prominences come out as listed.
    const std::pair<int, double> peaks[] = { { 500, 20.0 }, { 700, 15.0 }, { 900, 18.0 }, { 1100, 25.0 } };

    for (const auto& [bin, prominence] : peaks)
        s.power[(size_t) bin] = (float) std::pow (10.0, prominence / 10.0);

    ASSERT_EQ (s.search (48000.0), 3);

    // The 15 dB peak (slot 1) was the weakest when the 25 dB peak came.
    const double expected[] = { 20.0, 25.0, 18.0 };
    const int expectedBins[] = { 500, 1100, 900 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (s.slots[i].prominenceDb, expected[i], 1e-5) << "slot " << i;
        EXPECT_EQ (s.slots[i].frequencyHz, binHz (expectedBins[i], 48000.0)) << "slot " << i;
    }

    // All four were accepted; the slots hold the sustained peaks of this hop only.
    for (const auto& [bin, prominence] : peaks)
        EXPECT_GT (s.sustain[(size_t) bin], 0.0) << bin;
}

TEST (ProAnalyserResonanceSearch, DurationFollowsAPeakThatMovesByOneBin)
{
    struct Case
    {
        int previousOffset;    // where the previous hop's duration of 0.5 s lies, relative to the peak
        bool continues;
    };

    const double rate = 48000.0;
    const double hop = 4096 / rate;
    const Case cases[] = { { -1, true }, { 0, true }, { 1, true }, { -2, false }, { 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.previousOffset);
        const double expected = (c.continues ? 0.5 : 0.0) + hop;

        // The limit is inclusive: a required duration one representable step above the expected
        // one (0.5 + 0.0853 s for a continued peak) must already keep the peak out of the slots.
        for (const double required : { expected, std::nextafter (expected, 1.0) })
        {
            SearchBench s;
            s.power[1000] = 1000.0f;
            s.previous[(size_t) (1000 + c.previousOffset)] = 0.5;

            // The duration is recorded either way; the slot needs the full required duration.
            EXPECT_EQ (s.search (rate, 12.0, required), required == expected ? 1 : 0);
            EXPECT_EQ (s.sustain[1000], expected);

            if (required == expected)
            {
                EXPECT_EQ (s.slots[0].sustainSeconds, expected);
            }
        }
    }
}
