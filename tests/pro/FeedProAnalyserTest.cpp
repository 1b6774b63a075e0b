#include "ProTestSignals.h"
#include "processor/MeterProcessor.h"

#include <gtest/gtest.h>

using namespace protest;

namespace
{
// A snapshot of 1024 samples of a 1 kHz sine, continuing from snapshot to snapshot.
std::unique_ptr<MeterSnapshot> sineSnapshot (uint64_t counter, double rate, int64_t start)
{
    auto snapshot = std::make_unique<MeterSnapshot>();
    snapshot->counter = counter;
    snapshot->sampleRate = rate;
    const auto sine = tones ({ { 1000.0, 0.5 } }, rate);

    for (int i = 0; i < MeterSnapshot::numSamples; ++i)
        sine (start + i, snapshot->left[i], snapshot->right[i]);

    return snapshot;
}
} // namespace

TEST (FeedProAnalyser, AnalysesEachCounterOnce)
{
    struct Step
    {
        uint64_t counter;
        bool analysed;
    };

    // 0 is a blank snapshot; a counter not above the last fed one is a snapshot already analysed
    // (the other editor drained it too) or an old one.
    const Step steps[] = {
        { 0, false }, { 1, true }, { 1, false }, { 0, false }, { 2, true },
        { 5, true }, { 6, true }, { 6, false }, { 4, false }, { 9, true },
    };

    const double rate = 44100.0;
    MeterProcessor processor;
    ASSERT_NE (processor.proAnalyser, nullptr);
    const auto& analyser = *processor.proAnalyser;
    int analysedSnapshots = 0;
    int64_t position = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.counter);
        processor.feedProAnalyser (*sineSnapshot (step.counter, rate, position));
        position += MeterSnapshot::numSamples;
        analysedSnapshots += step.analysed ? 1 : 0;
        EXPECT_NEAR (analyser.analysedSeconds, analysedSnapshots * 1024 / rate, 1e-9);
    }
}

TEST (FeedProAnalyser, GapInCountersRestartsTheAnalysersWindow)
{
    const double rate = 48000.0;
    MeterProcessor processor;
    const auto& analyser = *processor.proAnalyser;
    int64_t position = 0;

    const auto feed = [&] (uint64_t counter)
    {
        processor.feedProAnalyser (*sineSnapshot (counter, rate, position));
        position += MeterSnapshot::numSamples;
    };

    feed (5);
    feed (6);

    // Without the restart, counter 14 would complete a window (2048 + 6144 samples).
    for (uint64_t counter = 9; counter <= 15; ++counter)
    {
        feed (counter);
        ASSERT_FALSE (analyser.signalActive) << "counter " << counter;
    }

    feed (16);    // 8192 samples since counter 9
    EXPECT_TRUE (analyser.signalActive);
    EXPECT_NEAR (analyser.analysedSeconds, 10 * 1024 / rate, 1e-9);
}
