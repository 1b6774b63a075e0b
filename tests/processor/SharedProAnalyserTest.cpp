/*
 * Checks that the processor and an editor own the analyser jointly, and that queued snapshots
 * advance its time.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
TEST (SharedProAnalyser, TheAnalyserOutlivesTheProcessorWhileAnEditorSharesIt)
{
    auto p = makeProcessor();
    std::shared_ptr<ondrel::ProAnalyser> editorShare = p->proAnalyser;
    // One owner is the processor, the other this share.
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

    // 3072 frames at 44100 Hz, about 0.0697 s.
    EXPECT_NEAR (p->proAnalyser->analysedSeconds, 3 * 1024 / 44100.0, 1e-12);
}
} // namespace
