#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
std::unique_ptr<MeterSnapshot> snapshotWithCounter (uint64_t counter, double rate = 48000.0)
{
    auto s = std::make_unique<MeterSnapshot>();
    s->counter = counter;
    s->sampleRate = rate;
    return s;
}

TEST (SharedProAnalyser, EachSnapshotCounterIsAnalysedOnce)
{
    auto p = makeProcessor();
    auto& analyser = *p->proAnalyser;
    const double oneSnapshot = 1024.0 / 48000.0;

    struct Step { uint64_t counter; bool analysed; };
    const Step steps[] {
        { 0, false },    // a blank snapshot is never analysed
        { 5, true },
        { 5, false },    // the same snapshot drained by the second editor
        { 6, true },
        { 4, false },
        { 9, true },     // a gap is still analysed (the analyser restarts its history)
        { 9, false },
    };

    double expectedSeconds = 0.0;

    for (auto& step : steps)
    {
        p->feedProAnalyser (*snapshotWithCounter (step.counter));
        expectedSeconds += step.analysed ? oneSnapshot : 0.0;
        EXPECT_NEAR (analyser.analysedSeconds, expectedSeconds, 1e-12) << "counter " << step.counter;
    }
}

TEST (SharedProAnalyser, TheAnalyserOutlivesTheProcessorWhileAnEditorSharesIt)
{
    auto p = makeProcessor();
    std::shared_ptr<ondrel::ProAnalyser> editorShare = p->proAnalyser;
    EXPECT_EQ (editorShare.use_count(), 2);

    p.reset();
    EXPECT_EQ (editorShare.use_count(), 1);
}

TEST (SharedProAnalyser, SnapshotsFromTheQueueFeedItAtTheirRate)
{
    auto p = makePreparedProcessor (2, 44100.0);
    feed (*p, 3 * 1024);

    for (auto& s : drain (*p))
        p->feedProAnalyser (*s);

    EXPECT_NEAR (p->proAnalyser->analysedSeconds, 3 * 1024 / 44100.0, 1e-12);
}
} // namespace
