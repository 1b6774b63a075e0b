/*
 * Follows resonances through the whole analyser: a Feeder pushes synthetic sines hop by hop, a
 * peak that lasts long enough becomes a current resonance, and from there it enters the held list
 * and raises an issue. The first hop needs a full window of samples and later ones a hop's worth,
 * so the number of hops pushed sets the duration a peak can reach. The last test calls the merging
 * function directly on lists it builds itself.
 */
#include "ProTestSignals.h"

#include <gtest/gtest.h>

using namespace protest;
using ondrel::ResonancePeak;

TEST (ProAnalyserResonance, SineBecomesResonanceAtTheTwelfthHopAndIsHeld)
{
    const double rate = 48000.0;
    auto a = std::make_unique<ProAnalyser>();
    Feeder feed (*a, rate, tones ({ { 1000.0, dbToGain (-6.0) } }, rate));
    const double nearestBinHz = binHz (171, rate);    // 1001.95 Hz

    // Eleven hops make 11 * 4096 / 48000 = 0.939 s, still short of the default required duration;
    // the twelfth passes it.
    for (int hop = 1; hop <= 11; ++hop)
    {
        if (hop == 1)
            feed.firstHop();
        else
            feed.nextHop();

        ASSERT_EQ (a->currentResonanceCount, 0) << "hop " << hop;
    }

    EXPECT_TRUE (a->issues.empty());
    EXPECT_EQ (a->heldResonanceCount, 0);

    feed.nextHop();    // 12 hops: 1.024 s

    ASSERT_EQ (a->currentResonanceCount, 1);
    const auto& peak = a->currentResonances[0];
    // 1000 Hz lies at bin 170.67, and the reported frequency is the centre of the nearest bin, not
    // an interpolated value.
    EXPECT_EQ (peak.frequencyHz, nearestBinHz);
    EXPECT_NEAR (peak.levelDb, -6.6, 0.3);    // -6 dBFS less the window's loss a third of a bin off centre
    EXPECT_GT (peak.prominenceDb, 40.0);
    EXPECT_NEAR (peak.sustainSeconds, 12 * 4096 / rate, 1e-12);

    ASSERT_EQ (a->heldResonanceCount, 1);
    EXPECT_EQ (a->heldResonances[0].frequencyHz, nearestBinHz);
    EXPECT_EQ (a->heldResonances[0].levelDb, peak.levelDb);

    ASSERT_EQ (a->issues.size(), 1u);
    EXPECT_EQ (a->issues[0].text, "Possible resonance 1001.95 Hz");
    // The issue is stamped with the end of the samples pushed so far, 53248 / 48000 = 1.109 s.
    // This is later than the 1.024 s duration, which counts the first window as one hop although
    // it takes two hops of samples.
    EXPECT_NEAR (a->issues[0].time, (8192 + 11 * 4096) / rate, 1e-9);
}

TEST (ProAnalyserResonance, PeaksOutsideTheRangeOrBelowTheLevelFloorAreIgnored)
{
    struct Case
    {
        const char* name;
        double frequencyHz;
        double levelDbfs;
        bool resonance;
    };

    const double rate = 48000.0;
    const Case cases[] = {
        { "1 kHz", 1000.0, -6.0, true },
        { "25 Hz", 25.0, -6.0, false },
        { "20 kHz", 20000.0, -6.0, false },
        { "bin-centred at -59 dBFS", binHz (171, rate), -59.0, true },
        { "bin-centred at -61 dBFS", binHz (171, rate), -61.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = std::make_unique<ProAnalyser>();
        // Reached at the third hop (0.256 s), so the five hops fed below leave two to spare.
        a->resonanceSustain = 0.25;
        Feeder feed (*a, rate, tones ({ { c.frequencyHz, dbToGain (c.levelDbfs) } }, rate));
        feed.firstHop();
        for (int hop = 0; hop < 4; ++hop)
            feed.nextHop();

        EXPECT_EQ (a->currentResonanceCount, c.resonance ? 1 : 0);
        EXPECT_EQ (a->heldResonanceCount, c.resonance ? 1 : 0);
        // The sine stays sustained over several hops, yet it must raise one issue and not one per
        // hop.
        EXPECT_EQ (a->issues.size(), c.resonance ? 1u : 0u);
    }
}

TEST (ProAnalyserResonance, NearbyPeaksMergeIntoTheHeldEntry)
{
    // Each step plays a bin-centred sine in a fresh window (after a gap in the block indices, which
    // keeps the held list) long enough to be sustained.
    struct Step
    {
        int bin;
        double levelDbfs;
        std::vector<double> heldHz;
    };

    const double rate = 48000.0;
    // The tolerances quoted are 1.5 % of the step's own frequency, such as 0.015 * 1013.67 = 15.21
    // Hz. Bin 174 is measured against the held 1001.95 Hz, not against bin 173, because merging
    // left the held frequency unchanged.
    const Step steps[] = {
        { 171, -20.0, { 1001.953125 } },
        { 173, -10.0, { 1001.953125 } },                 // 11.72 Hz away, tolerance 15.21 Hz
        { 174, -30.0, { 1001.953125, 1019.53125 } },     // 17.58 Hz away, tolerance 15.29 Hz
        { 172, -30.0, { 1001.953125, 1019.53125 } },     // near both: the first held entry takes it
    };

    auto a = std::make_unique<ProAnalyser>();
    a->resonanceSustain = 0.25;
    // The source starts out empty and calling it would throw, so setSource has to come before the
    // first push.
    Feeder feed (*a, rate, {});

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.bin);
        feed.setSource (tones ({ { binHz (step.bin, rate), dbToGain (step.levelDbfs) } }, rate));
        // Without the gap the window would still contain the previous sine, and a peak one bin
        // away, as from 173 to 174, could inherit its duration.
        feed.skipBlock();
        feed.firstHop();
        feed.nextHop();
        feed.nextHop();
        ASSERT_EQ (a->currentResonanceCount, 1);

        std::vector<double> held;
        for (int i = 0; i < a->heldResonanceCount; ++i)
            held.push_back (a->heldResonances[i].frequencyHz);

        EXPECT_EQ (held, step.heldHz);
    }

    // The merged entry kept the loudest level seen (the -10 dBFS sine at bin 173).
    EXPECT_NEAR (a->heldResonances[0].levelDb, -10.0, 0.01);
    EXPECT_NEAR (a->heldResonances[1].levelDb, -30.0, 0.01);
}

TEST (ProAnalyserResonance, HoldingMergesByToleranceAndDropsWhenFull)
{
    struct Case
    {
        const char* name;
        std::vector<ResonancePeak> held;
        ResonancePeak peak;
        std::vector<ResonancePeak> expected;
    };

    const double rate = 48000.0;
    const ResonancePeak base { 1001.953125, -6.0, 40.0, 1.0 };
    // The floor of 1.5 bins is 1.5 * 5.859 = 8.79 Hz at 48 kHz, so next to 100 Hz a peak at 108.78
    // merges and one at 108.8 does not. In the last case 1012 Hz is closer to 1010, but 1000 is
    // also within 15.18 Hz and comes first.
    const Case cases[] = {
        { "empty list", {}, base, { base } },
        { "within 1.5 %: larger values kept, frequency stays",
          { base }, { 1013.671875, -3.0, 30.0, 2.0 }, { { 1001.953125, -3.0, 40.0, 2.0 } } },
        { "beyond 1.5 %", { base }, { 1019.53125, -9.0, 20.0, 0.5 }, { base, { 1019.53125, -9.0, 20.0, 0.5 } } },
        { "low frequency: at least 1.5 bins (8.79 Hz)",
          { { 100.0, -6.0, 20.0, 1.0 } }, { 108.78, -6.0, 20.0, 1.0 }, { { 100.0, -6.0, 20.0, 1.0 } } },
        { "low frequency beyond 1.5 bins",
          { { 100.0, -6.0, 20.0, 1.0 } }, { 108.8, -6.0, 20.0, 1.0 },
          { { 100.0, -6.0, 20.0, 1.0 }, { 108.8, -6.0, 20.0, 1.0 } } },
        { "first match in list order",
          { { 1000.0, -6.0, 20.0, 1.0 }, { 1010.0, -6.0, 20.0, 1.0 } }, { 1012.0, 0.0, 30.0, 2.0 },
          { { 1000.0, 0.0, 30.0, 2.0 }, { 1010.0, -6.0, 20.0, 1.0 } } },
    };

    // Exact comparison works because a merge picks values from one entry or the other and computes
    // no new ones.
    const auto same = [] (const ResonancePeak& x, const ResonancePeak& y)
    {
        return x.frequencyHz == y.frequencyHz && x.levelDb == y.levelDb && x.prominenceDb == y.prominenceDb
               && x.sustainSeconds == y.sustainSeconds;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ResonancePeak held[ProAnalyser::maxHeldResonances];
        std::copy (c.held.begin(), c.held.end(), held);
        const int count = ondrel::holdResonance (held, (int) c.held.size(), ProAnalyser::maxHeldResonances, c.peak, rate);

        ASSERT_EQ (count, (int) c.expected.size());
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE (same (held[i], c.expected[(size_t) i])) << "entry " << i;
    }

    // A full list drops new frequencies but still merges known ones.
    ResonancePeak full[ProAnalyser::maxHeldResonances];
    for (int i = 0; i < ProAnalyser::maxHeldResonances; ++i)
        full[i] = { 100.0 * (i + 1), -20.0, 15.0, 1.0 };

    // 50 Hz is far outside the 8.79 Hz tolerance around 100 Hz, so it would need a new entry and
    // is dropped; the count stays at 512.
    EXPECT_EQ (ondrel::holdResonance (full, 512, 512, { 50.0, 0.0, 30.0, 9.0 }, rate), 512);
    EXPECT_EQ (full[511].frequencyHz, 51200.0);
    // 201 Hz is 1 Hz from the second entry, so it merges although the list is full.
    EXPECT_EQ (ondrel::holdResonance (full, 512, 512, { 201.0, 0.0, 30.0, 9.0 }, rate), 512);
    EXPECT_EQ (full[1].frequencyHz, 200.0);
    EXPECT_EQ (full[1].levelDb, 0.0);
}
