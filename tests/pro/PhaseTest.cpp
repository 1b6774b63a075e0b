#include "ProTestSignals.h"

#include <gtest/gtest.h>

using namespace protest;

namespace
{
const char* const bandIssueTexts[ProAnalyser::numBands] = {
    "Potential phase issue 20-120 Hz",
    "Potential phase issue 120-500 Hz",
    "Potential phase issue 500-2000 Hz",
    "Potential phase issue 2000-6000 Hz",
    "Potential phase issue 6000-20000 Hz",
};

std::vector<juce::String> textsOf (const ProAnalyser& a, size_t from = 0)
{
    std::vector<juce::String> texts;

    for (size_t i = from; i < a.issues.size(); ++i)
        texts.push_back (a.issues[i].text);

    return texts;
}
} // namespace

TEST (ProAnalyserPhase, CorrelationAndMonoLossFormulas)
{
    struct Case
    {
        const char* name;
        double lr, ll, rr;
        double correlation, lossDb;
    };

    const Case cases[] = {
        { "identical", 1.0, 1.0, 1.0, 1.0, 0.0 },
        { "opposite", -1.0, 1.0, 1.0, -1.0, 120.0 },
        { "uncorrelated", 0.0, 1.0, 1.0, 0.0, 10.0 * std::log10 (2.0) },
        { "half correlated", 0.5, 1.0, 1.0, 0.5, -10.0 * std::log10 (0.75) },
        { "unequal levels", 0.5, 1.0, 4.0, 0.25, -10.0 * std::log10 (0.6) },
        { "one channel silent", 0.0, 0.0, 1.0, 0.0, 10.0 * std::log10 (2.0) },
        { "channel energy at the floor", 0.0, 1e-20, 1e-20, 0.0, 10.0 * std::log10 (2.0) },
        { "energy below the floor", 4e-21, 4e-21, 4e-21, 0.0, 0.0 },
        { "rounding above one", 1.0000001, 1.0, 1.0, 1.0, 0.0 },
        { "rounding below minus one", -1.0000001, 1.0, 1.0, -1.0, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (ondrel::normalisedCorrelation (c.lr, c.ll, c.rr), c.correlation, 1e-12);
        EXPECT_NEAR (ondrel::monoSumLossDb (c.lr, c.ll, c.rr), c.lossDb, 1e-9);
    }
}

TEST (ProAnalyserPhase, MonoSignalIsFullyCorrelatedWithoutLoss)
{
    auto a = std::make_unique<ProAnalyser>();
    Feeder feed (*a, 48000.0, whiteNoise (0.5, false));
    feed.firstHop();
    for (int hop = 0; hop < 10; ++hop)
        feed.nextHop();

    EXPECT_TRUE (a->signalActive);
    EXPECT_NEAR (a->broadbandCorrelation, 1.0, 1e-12);
    EXPECT_NEAR (a->broadbandMonoLossDb, 0.0, 1e-12);
    EXPECT_FALSE (a->broadbandIssue);

    for (int i = 0; i < ProAnalyser::numBands; ++i)
    {
        EXPECT_TRUE (a->bands[i].active);
        EXPECT_NEAR (a->bands[i].correlation, 1.0, 1e-6);
        EXPECT_NEAR (a->bands[i].monoLossDb, 0.0, 1e-6);
        EXPECT_FALSE (a->heldBandIssues[i]);
    }

    EXPECT_TRUE (a->issues.empty());
}

TEST (ProAnalyserPhase, AntiphaseIsRaisedAtTheSixthHopAndLoggedEveryThreeSeconds)
{
    const double rate = 48000.0;
    auto a = std::make_unique<ProAnalyser>();
    Feeder feed (*a, rate, whiteNoise (0.5, true));
    const double firstIssueTime = (8192 + 5 * 4096) / rate;    // 0.512 s below the threshold

    for (int hop = 1; hop <= 78; ++hop)
    {
        if (hop == 1)
            feed.firstHop();
        else
            feed.nextHop();

        // Six kinds (broadband and five bands) each time: at hop 6, then 36 hops (3.07 s) apart.
        const size_t expected = hop < 6 ? 0 : hop < 42 ? 6 : hop < 78 ? 12 : 18;
        ASSERT_EQ (a->issues.size(), expected) << "hop " << hop;
        ASSERT_EQ (a->broadbandIssue, hop >= 6) << "hop " << hop;

        for (int i = 0; i < ProAnalyser::numBands; ++i)
            ASSERT_EQ (a->heldBandIssues[i], hop >= 6) << "hop " << hop << " band " << i;
    }

    EXPECT_EQ (a->broadbandCorrelation, -1.0);
    EXPECT_NEAR (a->broadbandMonoLossDb, 120.0, 1e-9);

    for (const auto& band : a->bands)
    {
        EXPECT_TRUE (band.active);
        EXPECT_EQ (band.correlation, -1.0);
        EXPECT_NEAR (band.monoLossDb, 120.0, 1e-9);
    }

    std::vector<juce::String> expectedTexts { "Potential phase cancellation / corr -1.00" };
    expectedTexts.insert (expectedTexts.end(), std::begin (bandIssueTexts), std::end (bandIssueTexts));

    for (int round = 0; round < 3; ++round)
    {
        const auto texts = textsOf (*a, (size_t) round * 6);
        EXPECT_EQ (std::vector<juce::String> (texts.begin(), texts.begin() + 6), expectedTexts);

        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (a->issues[(size_t) (round * 6 + i)].time, firstIssueTime + round * 36 * 4096 / rate, 1e-9);
    }
}

TEST (ProAnalyserPhase, QuietSignalsStayBelowTheActivityFloor)
{
    struct Case
    {
        double meanSquare;    // per sample and channel
        bool active;
        double correlation;
    };

    const Case cases[] = {
        { 0.0, false, 0.0 },
        { 0.9e-8, false, -1.0 },
        { 1.1e-8, true, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meanSquare);
        auto a = std::make_unique<ProAnalyser>();
        a->phaseSustain = 0.1;
        const float level = (float) std::sqrt (c.meanSquare);

        // An antiphase square wave: its mean square is exactly level².
        Feeder feed (*a, 48000.0, [level] (int64_t i, float& l, float& r)
                     {
                         l = (i / 32) % 2 == 0 ? level : -level;
                         r = -l;
                     });
        feed.firstHop();
        for (int hop = 0; hop < 10; ++hop)
            feed.nextHop();

        EXPECT_EQ (a->signalActive, c.active);
        EXPECT_EQ (a->broadbandCorrelation, c.correlation);
        EXPECT_NEAR (a->broadbandMonoLossDb, c.active ? 120.0 : 0.0, 1e-9);
        EXPECT_EQ (a->broadbandIssue, c.active);
        EXPECT_EQ (a->issues.empty(), ! c.active);
        EXPECT_EQ (a->currentResonanceCount, 0);    // far below -60 dB

        if (! c.active)
            for (int i = 0; i < ProAnalyser::numBands; ++i)
            {
                EXPECT_FALSE (a->bands[i].active);
                EXPECT_FALSE (a->heldBandIssues[i]);
            }
    }
}

TEST (ProAnalyserPhase, BandBelowItsFloorIsNeverFlagged)
{
    // An antiphase bin-centred sine at bin 171 (band 500-2000 Hz) of amplitude A puts
    // (BL + BR) / 8192² = 0.1875·A² into the band; the floor is 1e-8.
    const double floorAmplitudeSquared = 1e-8 / 0.1875;

    for (const double factor : { 0.8, 1.25 })
    {
        SCOPED_TRACE (factor);
        const bool active = factor > 1.0;
        const double rate = 48000.0;
        auto a = std::make_unique<ProAnalyser>();
        a->phaseSustain = 0.1;
        Feeder feed (*a, rate, tones ({ { binHz (171, rate), std::sqrt (factor * floorAmplitudeSquared) } }, rate, true));
        feed.firstHop();
        for (int hop = 0; hop < 5; ++hop)
            feed.nextHop();

        // The broadband floor is passed in both cases.
        EXPECT_TRUE (a->signalActive);
        EXPECT_TRUE (a->broadbandIssue);

        const auto& band = a->bands[2];
        EXPECT_EQ (band.active, active);
        EXPECT_NEAR (band.correlation, -1.0, 1e-9);    // measured whether active or not
        EXPECT_NEAR (band.monoLossDb, active ? 120.0 : 0.0, 1e-6);
        EXPECT_EQ (a->heldBandIssues[2], active);

        const auto texts = textsOf (*a);
        EXPECT_EQ (std::find (texts.begin(), texts.end(), juce::String (bandIssueTexts[2])) != texts.end(), active);
    }
}

TEST (ProAnalyserPhase, BandsAboveTheNyquistFrequencyHaveNoBins)
{
    struct Case
    {
        double rate;
        int bandsWithBins;    // the lowest bands have bins, the rest none
    };

    // At 1000 Hz the 500-2000 Hz band holds only the Nyquist bin.
    const Case cases[] = { { 8000.0, 4 }, { 1000.0, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto a = std::make_unique<ProAnalyser>();
        a->phaseSustain = 0.1;
        Feeder feed (*a, c.rate, whiteNoise (0.5, true));
        feed.firstHop();

        for (int i = 0; i < ProAnalyser::numBands; ++i)
        {
            SCOPED_TRACE (i);
            const bool hasBins = i < c.bandsWithBins;
            EXPECT_EQ (a->bands[i].active, hasBins);
            EXPECT_EQ (a->bands[i].correlation, hasBins ? -1.0 : 0.0);
            EXPECT_NEAR (a->bands[i].monoLossDb, hasBins ? 120.0 : 0.0, 1e-9);
            EXPECT_EQ (a->heldBandIssues[i], hasBins);
        }

        EXPECT_EQ (a->issues.size(), (size_t) (1 + c.bandsWithBins));
    }
}

TEST (ProAnalyserPhase, BroadbandIssueTextCarriesTheCorrelationWithTwoDecimals)
{
    struct Case
    {
        double correlation;
        const char* text;
    };

    const Case cases[] = {
        { -0.45, "Potential phase cancellation / corr -0.45" },
        { -0.996, "Potential phase cancellation / corr -1.00" },
        { -0.003, "Potential phase cancellation / corr -0.00" },    // keeps its sign
        { -0.2, "Potential phase cancellation / corr -0.20" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.correlation);
        const double rate = 48000.0;
        auto a = std::make_unique<ProAnalyser>();
        a->phaseThreshold = 0.0;
        a->phaseSustain = 0.1;

        // L = x + y, R = -x + y with x, y orthogonal over every window: corr = (Py - Px) / (Px + Py).
        const double ratio = (1.0 + c.correlation) / (1.0 - c.correlation);
        const auto x = tones ({ { binHz (171, rate), 0.4 } }, rate, true);
        const auto y = tones ({ { binHz (400, rate), 0.4 * std::sqrt (ratio) } }, rate);
        Feeder feed (*a, rate, mix (x, y));
        feed.firstHop();
        feed.nextHop();

        EXPECT_NEAR (a->broadbandCorrelation, c.correlation, 1e-5);
        ASSERT_FALSE (a->issues.empty());
        EXPECT_EQ (a->issues.front().text, c.text);
    }
}

// A band takes the bins from its lower edge, rounded up, to below its upper edge. At 48 kHz the
// 6000 Hz edge falls exactly on bin 1024 (which belongs to the upper band only) and the 2000 Hz
// edge between bins 341 and 342. An antiphase sine on the bin just outside the 2000-6000 Hz band
// leaks a quarter of its power into that band's edge bin; with an in-phase sine of the same
// amplitude inside the band, the band reads (6 - 1) / (6 + 1). Taking in the outside bin too would
// read (6 - 1 - 4) / (6 + 1 + 4).
TEST (ProAnalyserPhase, BandEdgesOwnTheirBinsOnce)
{
    struct Case
    {
        int antiphaseBin;
        int neighbourBand;    // the band that owns the antiphase bin
    };

    const Case cases[] = { { 1024, 4 }, { 341, 2 } };
    const double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.antiphaseBin);
        auto a = std::make_unique<ProAnalyser>();
        Feeder feed (*a, rate, mix (tones ({ { binHz (c.antiphaseBin, rate), 0.25 } }, rate, true),
                                    tones ({ { binHz (700, rate), 0.25 } }, rate)));
        feed.firstHop();

        EXPECT_NEAR (a->bands[3].correlation, 5.0 / 7.0, 1e-3);
        EXPECT_NEAR (a->bands[c.neighbourBand].correlation, -1.0, 1e-6);
    }
}
