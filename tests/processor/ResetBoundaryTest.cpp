// Where a reset falls in the snapshot stream: the editors drop what was measured before it, so the
// counter has to tell those snapshots from the ones measured after it, also against an audio
// thread that runs while the reset is asked for.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace processor_test;

namespace
{
constexpr int snapshotFrames = MeterSnapshot::numSamples;
constexpr uint64_t noneYet = std::numeric_limits<uint64_t>::max();

TEST (ResetBoundary, SnapshotsWaitingAtTheResetLieBelowTheFirstCounterAfterIt)
{
    auto p = makePreparedProcessor();
    EXPECT_EQ (p->firstCounterAfterReset(), 1u) << "no reset yet: every published snapshot counts";

    feed (*p, 3 * snapshotFrames);

    // Two presses before the audio thread runs are one reset; until it runs, nothing counts.
    p->resetRequested = true;
    p->resetRequested = true;
    EXPECT_EQ (p->firstCounterAfterReset(), noneYet);

    feed (*p, 2 * snapshotFrames, 3 * snapshotFrames);
    EXPECT_FALSE (p->resetRequested.load());
    const auto first = p->firstCounterAfterReset();

    const auto snapshots = drain (*p);
    ASSERT_EQ (snapshots.size(), 5u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT (snapshots[i]->counter, first) << i;

    EXPECT_EQ (snapshots[3]->counter, first);
    EXPECT_EQ (snapshots[4]->counter, first + 1);
    EXPECT_DOUBLE_EQ (snapshots[3]->readings.elapsedSeconds, snapshotFrames / 48000.0);

    // The other discontinuities restart no measurement the editors reset: the boundary stays.
    p->prepareToPlay (44100.0, 512);
    p->paused = true;
    feed (*p, snapshotFrames);
    p->paused = false;
    feed (*p, snapshotFrames);
    EXPECT_EQ (p->firstCounterAfterReset(), first);
    EXPECT_EQ (drain (*p).size(), 1u);

    // A reset asked for while paused is carried out at the next block all the same.
    p->paused = true;
    p->resetRequested = true;
    feed (*p, 100);
    EXPECT_GT (p->firstCounterAfterReset(), first);
    EXPECT_NE (p->firstCounterAfterReset(), noneYet);
}

// The message thread asks for resets while the audio thread measures without a pause. A snapshot
// let through may hold only frames of blocks that began after the request: every snapshot measured
// before holds more frames (the measurement ran for many snapshots first), so letting one through
// shows. Bounds are counted in frames, never in time.
TEST (ResetBoundary, NothingMeasuredBeforeARequestIsLetThroughWhileAudioRuns)
{
    constexpr int blockFrames = 256;
    constexpr int64_t framesBetweenResets = 24 * snapshotFrames;
    constexpr int rounds = 60;

    auto p = makePreparedProcessor();
    std::atomic<bool> stop { false };
    std::atomic<int64_t> framesStarted { 0 };    // counted before each block is handed over

    std::thread audio ([&]
    {
        auto buffer = positionBuffer<float> (2, blockFrames, 0);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            framesStarted += blockFrames;
            p->processBlock (buffer, midi);
        }
    });

    auto snapshot = std::make_unique<MeterSnapshot>();
    int letThrough = 0;

    for (int round = 0; round < rounds && ! ::testing::Test::HasFailure(); ++round)
    {
        const auto roundStart = framesStarted.load();

        while (framesStarted.load() - roundStart < framesBetweenResets)
        {
            while (p->pullSnapshot (*snapshot, false)) {}
            std::this_thread::yield();
        }

        const auto framesAtRequest = framesStarted.load();
        p->resetRequested = true;

        // Until a snapshot after the reset arrives, or the audio thread has measured so much that
        // the reset must have been missed. On a loaded machine this thread may wait its turn while
        // the audio thread fills the queue many times over and drops what does not fit.
        for (bool seen = false; ! seen && framesStarted.load() - framesAtRequest < 1000 * framesBetweenResets;)
        {
            while (p->pullSnapshot (*snapshot, false))
            {
                if (snapshot->counter < p->firstCounterAfterReset())
                    continue;

                // The block under way when the request was made may have taken it at its start.
                const auto measured = std::llround (snapshot->readings.elapsedSeconds * 48000.0);
                EXPECT_LE (measured, framesStarted.load() - framesAtRequest + blockFrames) << "round " << round;
                seen = true;
                ++letThrough;
            }

            std::this_thread::yield();
        }
    }

    stop = true;
    audio.join();
    EXPECT_GT (letThrough, 0);
}
} // namespace
