#include "ProTestSignals.h"

#include <gtest/gtest.h>

#include <map>

using namespace protest;

namespace
{
bool anyBandHeld (const ProAnalyser& a)
{
    return std::any_of (std::begin (a.heldBandIssues), std::end (a.heldBandIssues), [] (bool b) { return b; });
}
} // namespace

TEST (ProAnalyserIssueLog, SpacingIsThreeSecondsOfAnalysedTimePerKind)
{
    // At 32768 Hz a hop lasts exactly 0.125 s, so analysed time adds up without rounding.
    const double rate = 32768.0;
    auto a = std::make_unique<ProAnalyser>();
    a->phaseSustain = 0.1;
    Feeder feed (*a, rate, tones ({ { 300.0, 0.3 }, { 1000.0, 0.3 } }, rate, true));

    const std::vector<juce::String> phaseTexts { "Potential phase cancellation / corr -1.00",
                                                 "Potential phase issue 120-500 Hz",
                                                 "Potential phase issue 500-2000 Hz" };
    const std::vector<juce::String> resonanceText { "Possible resonance 300 Hz" };

    // Two bands and the broadband detector in the same hop are all logged; the resonance (after its
    // 1 s duration) is logged although other kinds were logged 0.875 s before. Each kind comes
    // back 3.0 s later, not 2.875 s later.
    const std::map<int, std::vector<juce::String>> expectedByHop {
        { 1, phaseTexts }, { 8, resonanceText }, { 25, phaseTexts }, { 32, resonanceText }
    };

    for (int hop = 1; hop <= 34; ++hop)
    {
        const size_t before = a->issues.size();

        if (hop == 1)
            feed.firstHop();
        else
            feed.nextHop();

        std::vector<juce::String> logged;
        for (size_t i = before; i < a->issues.size(); ++i)
        {
            logged.push_back (a->issues[i].text);
            EXPECT_EQ (a->issues[i].time, 0.25 + (hop - 1) * 0.125);
        }

        const auto expected = expectedByHop.find (hop);
        EXPECT_EQ (logged, expected == expectedByHop.end() ? std::vector<juce::String>() : expected->second)
            << "hop " << hop;
    }
}

TEST (ProAnalyserIssueLog, KeepsTheNewestHundredEntries)
{
    // At 4096 Hz a hop lasts exactly 1 s: a steady resonance is logged at every third hop.
    const double rate = 4096.0;
    auto a = std::make_unique<ProAnalyser>();
    a->resonanceSustain = 0.25;
    Feeder feed (*a, rate, tones ({ { 1000.0, 0.5 } }, rate));
    const auto* storage = a->issues.data();

    feed.firstHop();
    for (int hop = 2; hop <= 298; ++hop)
        feed.nextHop();

    ASSERT_EQ (a->issues.size(), 100u);
    EXPECT_EQ (a->issues.front().time, 2.0);
    EXPECT_EQ (a->issues.back().time, 299.0);
    EXPECT_EQ (a->issues.back().text, "Possible resonance 1000 Hz");

    for (int hop = 299; hop <= 301; ++hop)
        feed.nextHop();

    // The 101st entry pushed out the first.
    ASSERT_EQ (a->issues.size(), 100u);
    EXPECT_EQ (a->issues.front().time, 5.0);
    EXPECT_EQ (a->issues.back().time, 302.0);

    for (size_t i = 1; i < a->issues.size(); ++i)
        ASSERT_EQ (a->issues[i].time - a->issues[i - 1].time, 3.0);

    // The log never reallocates.
    EXPECT_EQ (a->issues.data(), storage);
}

TEST (ProAnalyserIssueLog, ClearingFlagsRestartsDurationsAndKeepsTheLog)
{
    const double rate = 48000.0;
    auto a = std::make_unique<ProAnalyser>();
    Feeder feed (*a, rate, phaseAndResonance (rate));

    // 0.34 s below the threshold, then cleared: the full 0.5 s must pass again.
    feed.firstHop();
    for (int hop = 2; hop <= 4; ++hop)
        feed.nextHop();

    a->clearHeldFlags();

    for (int hop = 5; hop <= 9; ++hop)
        feed.nextHop();

    EXPECT_FALSE (a->broadbandIssue);
    EXPECT_FALSE (anyBandHeld (*a));
    EXPECT_TRUE (a->issues.empty());

    feed.nextHop();    // the 6th hop after clearing
    EXPECT_TRUE (a->broadbandIssue);
    EXPECT_TRUE (anyBandHeld (*a));
    EXPECT_EQ (a->issues.size(), 6u);

    // The resonance duration restarted too: accepted at the 12th hop after clearing.
    for (int hop = 11; hop <= 15; ++hop)
        feed.nextHop();

    EXPECT_EQ (a->currentResonanceCount, 0);
    feed.nextHop();
    ASSERT_EQ (a->currentResonanceCount, 1);
    EXPECT_EQ (a->heldResonanceCount, 1);
    ASSERT_EQ (a->issues.size(), 7u);
    EXPECT_EQ (a->issues.back().text, "Possible resonance 1001.95 Hz");

    const auto issues = a->issues;
    const double seconds = a->analysedSeconds;
    const double correlation = a->broadbandCorrelation;
    const double bandCorrelation = a->bands[2].correlation;

    a->clearHeldFlags();

    EXPECT_FALSE (a->broadbandIssue);
    EXPECT_FALSE (anyBandHeld (*a));
    EXPECT_EQ (a->heldResonanceCount, 0);
    EXPECT_EQ (a->currentResonanceCount, 0);
    EXPECT_EQ (a->analysedSeconds, seconds);
    EXPECT_EQ (a->broadbandCorrelation, correlation);
    EXPECT_TRUE (a->signalActive);
    EXPECT_EQ (a->bands[2].correlation, bandCorrelation);
    EXPECT_TRUE (a->bands[2].active);

    // Flagged again 0.5 s later, but the kinds logged 1 s ago are not logged again yet.
    for (int hop = 17; hop <= 22; ++hop)
        feed.nextHop();

    EXPECT_TRUE (a->broadbandIssue);
    EXPECT_TRUE (anyBandHeld (*a));
    ASSERT_EQ (a->issues.size(), issues.size());
    for (size_t i = 0; i < issues.size(); ++i)
    {
        EXPECT_EQ (a->issues[i].text, issues[i].text);
        EXPECT_EQ (a->issues[i].time, issues[i].time);
    }
}

TEST (ProAnalyserIssueLog, ResetEmptiesTheLogAndRearmsEveryKind)
{
    const double rate = 48000.0;
    auto a = std::make_unique<ProAnalyser>();
    a->phaseThreshold = -0.3;
    a->phaseSustain = 0.1;
    a->resonanceProminence = 20.0;
    a->resonanceSustain = 0.25;
    Feeder feed (*a, rate, phaseAndResonance (rate));
    feed.firstHop();
    for (int hop = 2; hop <= 6; ++hop)
        feed.nextHop();

    ASSERT_EQ (a->issues.size(), 7u);
    ASSERT_GT (a->heldResonanceCount, 0);

    a->reset();

    EXPECT_TRUE (a->issues.empty());
    EXPECT_GE (a->issues.capacity(), (size_t) ProAnalyser::maxIssues);
    EXPECT_EQ (a->analysedSeconds, 0.0);
    EXPECT_EQ (a->broadbandCorrelation, 0.0);
    EXPECT_EQ (a->broadbandMonoLossDb, 0.0);
    EXPECT_FALSE (a->signalActive);
    EXPECT_FALSE (a->broadbandIssue);
    EXPECT_FALSE (anyBandHeld (*a));
    EXPECT_EQ (a->heldResonanceCount, 0);
    EXPECT_EQ (a->currentResonanceCount, 0);

    const double edges[] = { 20.0, 120.0, 500.0, 2000.0, 6000.0, 20000.0 };
    for (int i = 0; i < ProAnalyser::numBands; ++i)
    {
        EXPECT_EQ (a->bands[i].lowHz, edges[i]);
        EXPECT_EQ (a->bands[i].highHz, edges[i + 1]);
        EXPECT_EQ (a->bands[i].correlation, 0.0);
        EXPECT_EQ (a->bands[i].monoLossDb, 0.0);
        EXPECT_FALSE (a->bands[i].active);
    }

    EXPECT_EQ (a->phaseThreshold, -0.3);
    EXPECT_EQ (a->phaseSustain, 0.1);
    EXPECT_EQ (a->resonanceProminence, 20.0);
    EXPECT_EQ (a->resonanceSustain, 0.25);

    // Analysed time restarts at 0, yet every kind is logged at its first qualifying hop, although
    // the same kinds were logged less than 3 s of (old) analysed time ago.
    feed.firstHop();
    EXPECT_TRUE (a->issues.empty());
    feed.nextHop();
    ASSERT_EQ (a->issues.size(), 6u);
    EXPECT_NEAR (a->issues.front().time, 12288 / rate, 1e-12);
    feed.nextHop();
    ASSERT_EQ (a->issues.size(), 7u);
    EXPECT_EQ (a->issues.back().text, "Possible resonance 1001.95 Hz");
}
