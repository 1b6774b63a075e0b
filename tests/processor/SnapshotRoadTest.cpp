/*
 * Follows audio from the processor's blocks into the snapshots that the editor and companion
 * queues deliver. Test samples depend on their absolute frame number, so a lost, repeated or
 * shifted frame shows up as a wrong value. The counter rises by one for each snapshot, including
 * those a full queue drops, and by one more for a discontinuity such as a reset, which lets a
 * reader notice gaps. Settings and requests are set between blocks and are expected to take effect
 * at the next one.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace processor_test;

namespace
{
// Several expectations below spell out 1024, 1524 or 2048 and hold only while this is 1024.
constexpr int snapshotFrames = MeterSnapshot::numSamples;

// Compares bits, not numbers, so a zero that changed its sign counts as a difference and an
// unchanged NaN does not. The sizes are checked first so that memcmp stays inside both buffers;
// two empty buffers of the same shape are equal.
template <typename SampleType>
bool sameContent (const juce::AudioBuffer<SampleType>& a, const juce::AudioBuffer<SampleType>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (SampleType) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// Checks that snapshot j of a continuous feed holds frames j*1024 ... j*1024+1023 and readings
// taken exactly after its last frame.
void expectHoldsFrames (const MeterSnapshot& s, int64_t firstFrame, int64_t framesMeasured, double rate)
{
    EXPECT_EQ (s.sampleRate, rate);
    // The measured frames are passed separately from the first frame because a reset restarts the
    // measurement while the frame numbers run on.
    EXPECT_DOUBLE_EQ (s.readings.elapsedSeconds, (double) framesMeasured / rate);

    // ASSERT ends only this helper, at the first wrong frame, which avoids up to a thousand
    // repeated failures; the calling test carries on.
    for (int i = 0; i < snapshotFrames; ++i)
    {
        ASSERT_EQ (s.left[i], leftAt (firstFrame + i)) << "frame " << i;
        ASSERT_EQ (s.right[i], rightAt (firstFrame + i)) << "frame " << i;
    }
}

struct ChunkCase
{
    const char* name;
    std::vector<int> blocks;
    bool doublePrecision;
    double rate;
};

void PrintTo (const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs one block sequence in float or double and checks the queue after each block, then the
// contents of the snapshots collected.
class SnapshotChunking : public testing::TestWithParam<ChunkCase>
{
protected:
    template <typename SampleType>
    void run (const ChunkCase& c)
    {
        auto p = makePreparedProcessor (2, c.rate);
        // Read after preparation, because preparing also steps the counter.
        const auto counterBefore = MeterProcessorTestAccess::snapshotCounter (*p);
        std::vector<std::unique_ptr<MeterSnapshot>> published;
        int64_t fed = 0;

        for (auto n : c.blocks)
        {
            auto buffer = positionBuffer<SampleType> (2, n, fed);
            // Processing works in place, so the untouched samples must be copied beforehand.
            const auto original = buffer;
            process (*p, buffer);
            fed += n;

            EXPECT_TRUE (sameContent (buffer, original)) << "the audio must pass through untouched";

            // Emptying the queue after each block keeps it from filling up, so no snapshot of a
            // long sequence is dropped.
            for (auto& s : drain (*p))
                published.push_back (std::move (s));

            // With blocks of 1500 and 548 frames, the first must give one snapshot and leave 476
            // frames pending, and the second brings the total to 2048: two snapshots and nothing
            // pending.
            EXPECT_EQ ((int64_t) published.size(), fed / snapshotFrames) << "after " << fed << " frames";
            EXPECT_EQ (MeterProcessorTestAccess::pendingFill (*p), fed % snapshotFrames);
        }

        for (size_t j = 0; j < published.size(); ++j)
        {
            SCOPED_TRACE ("snapshot " + std::to_string (j));
            // The first snapshot after preparation is one above the starting value, and no number
            // may be skipped at a block boundary.
            EXPECT_EQ (published[j]->counter, counterBefore + 1 + j);
            expectHoldsFrames (*published[j], (int64_t) j * snapshotFrames, (int64_t) (j + 1) * snapshotFrames, c.rate);
        }
    }
};

TEST_P (SnapshotChunking, PublishesEvery1024FramesWithConsecutiveCounters)
{
    const auto& c = GetParam();

    // A parameterized test cannot itself be a template, so the flag picks the instantiation at run
    // time.
    if (c.doublePrecision)
        run<double> (c);
    else
        run<float> (c);
}

// The sequences place the snapshot point inside a block, several times in one block, exactly at
// its end and beside empty blocks. In OddSizes the running total after the third block is 17 + 511
// + 512 = 1040, so one snapshot is out and 16 frames wait; the whole sequence of 12259 frames
// gives 11 snapshots and leaves 995.
INSTANTIATE_TEST_SUITE_P (
    BlockSequences,
    SnapshotChunking,
    testing::Values (ChunkCase { "OneBlockSplitAcrossTheSnapshotPoint", { 1500, 548 }, false, 48000.0 },
                     ChunkCase { "FourSnapshotsInOneBlock", { 4096 }, false, 48000.0 },
                     ChunkCase { "FourSnapshotsInOneDoubleBlock", { 4096 }, true, 48000.0 },
                     ChunkCase { "OddSizes", { 17, 511, 512, 1, 1023, 2000, 8192, 3 }, false, 44100.0 },
                     ChunkCase { "OddSizesDouble", { 17, 511, 512, 1, 1023, 2000, 8192, 3 }, true, 96000.0 },
                     ChunkCase { "ExactSnapshotBlocks", { 1024, 1024, 1024 }, false, 48000.0 },
                     ChunkCase { "EmptyBlocksBetween", { 0, 700, 0, 324, 0 }, false, 48000.0 },
                     ChunkCase { "LargeBlock", { 8197, 4091 }, false, 192000.0 },
                     ChunkCase { "SingleFrames", std::vector<int> (2100, 1), false, 22050.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// What each discontinuity does to the next snapshot: the counter step, whether the snapshot begun
// before it was dropped, and how many frames the engine has measured by the end of that snapshot.
struct DiscontinuityCase
{
    const char* name;
    std::function<void (MeterProcessor&)> between;
    // Counted from the snapshot before the event to the one after it, so 1 means an unbroken
    // sequence.
    uint64_t counterStep;
    bool partialDropped;
    int64_t framesMeasuredAtNextSnapshot;
};

void PrintTo (const DiscontinuityCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotDiscontinuity : public testing::TestWithParam<DiscontinuityCase>
{
};

// The frame numbers start at 1000000, far from those of the other feeds, so paused audio that
// leaked into a snapshot would not match. If its 700 frames joined the 500 already pending, they
// would also complete a snapshot too early.
void pausedBlock (MeterProcessor& p)
{
    auto loud = positionBuffer<float> (2, 700, 1000000);
    process (p, loud);
}

TEST_P (SnapshotDiscontinuity, StepsTheCounterAndDropsThePartialSnapshot)
{
    const auto& c = GetParam();
    constexpr int64_t partial = 500;
    auto p = makePreparedProcessor();

    // 1524 frames publish one snapshot and leave 500 frames pending when the event happens.
    feed (*p, snapshotFrames + (int) partial);
    auto before = drain (*p);
    ASSERT_EQ (before.size(), 1u);

    c.between (*p);

    // The frame numbers go on where the first feed stopped. If the partial snapshot is kept, 524
    // of the new frames complete frames 1024 to 2047 and 500 wait again; if it was dropped, the
    // snapshot holds frames 1524 to 2547 and nothing waits.
    const int64_t resumeFrame = snapshotFrames + partial;
    feed (*p, snapshotFrames, resumeFrame);
    // Whatever the event requested must have been taken by now, or the next block would act on it
    // again.
    EXPECT_FALSE (p->resetRequested.load());
    EXPECT_FALSE (p->clearIndicatorsRequested.load());
    auto after = drain (*p);
    ASSERT_EQ (after.size(), 1u);

    EXPECT_EQ (after[0]->counter - before[0]->counter, c.counterStep);

    if (c.partialDropped)
    {
        expectHoldsFrames (*after[0], resumeFrame, c.framesMeasuredAtNextSnapshot, 48000.0);
        EXPECT_EQ (MeterProcessorTestAccess::pendingFill (*p), 0);
    }
    else
    {
        expectHoldsFrames (*after[0], snapshotFrames, c.framesMeasuredAtNextSnapshot, 48000.0);
    }
}

// A step of 2 is one for the discontinuity and one for the snapshot. Toggling the pause with no
// block in between changes nothing, and a clear request keeps both the sequence and the partial
// snapshot.
INSTANTIATE_TEST_SUITE_P (
    Events,
    SnapshotDiscontinuity,
    testing::Values (
        DiscontinuityCase { "None", [] (MeterProcessor&) {}, 1, false, 2048 },
        DiscontinuityCase { "ClearRequestIsNoDiscontinuity", [] (MeterProcessor& p) { p.clearIndicatorsRequested = true; }, 1, false, 2048 },
        DiscontinuityCase { "PauseWithoutABlock", [] (MeterProcessor& p) { p.paused = true; p.paused = false; }, 1, false, 2048 },
        DiscontinuityCase { "Prepare", [] (MeterProcessor& p) { p.prepareToPlay (48000.0, 512); }, 2, true, 1024 },
        DiscontinuityCase { "ResetRequest", [] (MeterProcessor& p) { p.resetRequested = true; }, 2, true, 1024 },
        DiscontinuityCase { "ResetRequestInAnEmptyBlock",
                            [] (MeterProcessor& p)
                            {
                                // The reset and the empty block together still add a single step;
                                // the feed that follows must not add another.
                                p.resetRequested = true;
                                feed (p, 0);
                            },
                            2, true, 1024 },
        DiscontinuityCase { "PausedBlockThenResume",
                            [] (MeterProcessor& p)
                            {
                                // Pausing drops the partial snapshot but keeps the measurement:
                                // the 1524 frames from before the pause count on, the paused 700
                                // do not, and the next snapshot ends at 2548 measured frames.
                                p.paused = true;
                                pausedBlock (p);
                                p.paused = false;
                            },
                            2, true, 1524 + 1024 },
        DiscontinuityCase { "ResetWhilePausedThenResume",
                            [] (MeterProcessor& p)
                            {
                                // Both the pause and the reset step the counter here, giving 3
                                // with the snapshot itself, and the reset restarts the
                                // measurement, so only the 1024 frames after resuming count.
                                p.paused = true;
                                pausedBlock (p);
                                p.resetRequested = true;
                                pausedBlock (p);
                                p.paused = false;
                            },
                            3, true, 1024 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SnapshotQueues, AFullEditorQueueKeepsTheOldest31AndLeavesACounterGap)
{
    auto p = makePreparedProcessor();
    const auto base = MeterProcessorTestAccess::snapshotCounter (*p);

    // All 40 snapshots arise in one block with no reader, so the queue takes the first 31 and the
    // last nine are lost.
    feed (*p, 40 * snapshotFrames);
    auto waiting = drain (*p);
    ASSERT_EQ (waiting.size(), 31u);

    for (size_t j = 0; j < waiting.size(); ++j)
    {
        EXPECT_EQ (waiting[j]->counter, base + 1 + j);
        EXPECT_EQ (waiting[j]->left[0], leftAt ((int64_t) j * snapshotFrames));
    }

    // The drain has made room again. The new snapshot is number 41, so the reader sees the counter
    // jump by ten, from base + 31 to base + 41.
    feed (*p, snapshotFrames, 40 * snapshotFrames);
    auto next = drain (*p);
    ASSERT_EQ (next.size(), 1u);
    EXPECT_EQ (next[0]->counter, base + 41);
    EXPECT_EQ (next[0]->left[0], leftAt (40 * snapshotFrames));
}

TEST (SnapshotQueues, CompanionQueueIsFilledOnlyWhileEnabledAndIndependently)
{
    auto p = makePreparedProcessor();
    int64_t fed = 0;
    // Advances the frame position along with the feed, so successive calls form one continuous
    // signal.
    auto feedSnapshots = [&] (int count)
    {
        feed (*p, count * snapshotFrames, fed);
        fed += count * snapshotFrames;
    };

    // Of the five snapshots fed in this part, only the third and fourth fall into the enabled
    // period, which is why the companion's two are compared with the editor's entries 2 and 3.
    feedSnapshots (2);
    EXPECT_TRUE (drain (*p, true).empty());

    p->companionEnabled = true;
    feedSnapshots (2);
    p->companionEnabled = false;
    feedSnapshots (1);

    auto editor = drain (*p);
    auto companion = drain (*p, true);
    ASSERT_EQ (editor.size(), 5u);
    ASSERT_EQ (companion.size(), 2u) << "written while enabled, kept after switching off";
    EXPECT_EQ (companion[0]->counter, editor[2]->counter);
    EXPECT_EQ (companion[1]->counter, editor[3]->counter);
    EXPECT_EQ (companion[1]->left[5], editor[3]->left[5]);

    // A companion queue nobody reads fills up without costing the editor a snapshot.
    p->companionEnabled = true;
    // The editor's queue is emptied on each round while the companion's is not, so after 31 rounds
    // only the companion's is full and the last four snapshots are missing from it alone.
    for (int i = 0; i < 35; ++i)
    {
        feedSnapshots (1);
        EXPECT_EQ (drain (*p).size(), 1u);
    }
    EXPECT_EQ (drain (*p, true).size(), 31u);
}

TEST (SnapshotQueues, PullFromAnEmptyQueueLeavesTheTargetAlone)
{
    auto p = makePreparedProcessor();
    auto out = std::make_unique<MeterSnapshot>();
    // Both marks differ from a blank snapshot's zeros, so a pull that merely cleared the target
    // would be noticed too.
    out->counter = 77;
    out->left[3] = 0.5f;

    EXPECT_FALSE (p->pullSnapshot (*out, false));
    EXPECT_FALSE (p->pullSnapshot (*out, true));
    EXPECT_EQ (out->counter, 77u);
    EXPECT_EQ (out->left[3], 0.5f);
}

TEST (SnapshotSamples, MonoInputIsCopiedIntoTheRightChannel)
{
    auto p = makePreparedProcessor (1);
    ASSERT_EQ (p->getTotalNumInputChannels(), 1);

    // The second snapshot is put together from two blocks, 476 frames of the first and 548 of the
    // second, so the copy is checked across a block boundary as well.
    feed (*p, 1500, 0, 1);
    feed (*p, 548, 1500, 1);
    auto snapshots = drain (*p);
    ASSERT_EQ (snapshots.size(), 2u);

    for (size_t j = 0; j < snapshots.size(); ++j)
    {
        // The right channel is filled for the reader's sake, yet the readings must still describe
        // one channel.
        EXPECT_EQ (snapshots[j]->readings.numChannels, 1);

        for (int i = 0; i < snapshotFrames; ++i)
        {
            ASSERT_EQ (snapshots[j]->left[i], leftAt ((int64_t) j * snapshotFrames + i));
            ASSERT_EQ (snapshots[j]->right[i], snapshots[j]->left[i]);
        }
    }
}

TEST (SnapshotSamples, NonFiniteFloatSamplesAreStoredAsZeroAndCounted)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Special { int channel, frame; float value; };
    // The bad samples sit on the first and last frame of the snapshot, where both channels are
    // hit, and on frame 700, where only the left is.
    const Special specials[] { { 0, 0, nan }, { 1, 0, inf }, { 0, 700, -inf }, { 1, 1023, nan }, { 0, 1023, inf } };

    auto p = makePreparedProcessor();
    auto buffer = positionBuffer<float> (2, snapshotFrames, 0);
    for (auto& s : specials)
        buffer.setSample (s.channel, s.frame, s.value);

    process (*p, buffer);
    auto snapshots = drain (*p);
    ASSERT_EQ (snapshots.size(), 1u);
    const auto& snap = *snapshots[0];

    for (auto& s : specials)
        EXPECT_EQ ((s.channel == 0 ? snap.left : snap.right)[s.frame], 0.0f) << s.channel << "/" << s.frame;

    EXPECT_EQ (snap.left[1], leftAt (1));
    EXPECT_EQ (snap.right[700], rightAt (700)) << "the other channel of a bad frame is kept";
    // Counted per sample and not per frame: five bad samples lie on only three frames.
    EXPECT_EQ (snap.readings.invalidSamples, std::size (specials));
}

TEST (SnapshotSamples, DoubleSamplesAreStoredAsTheirSinglePrecisionValueOrZero)
{
    // The largest double that still rounds to a finite float, and the first that rounds to infinity.
    const double lastFinite = std::nextafter (0x1.ffffffp127, 0.0);
    // 0x1.ffffffp127 lies halfway between FLT_MAX and 2 to the power of 128, and that tie rounds
    // up to infinity, which is stored as zero; the next double below it still gives FLT_MAX.
    // 1.0e-60 is finite but too small for a float and becomes zero by ordinary rounding.
    struct Case { double input; float stored; };
    const Case cases[] {
        { 0.25, 0.25f },
        { -0.1, (float) -0.1 },
        { 1.0e300, 0.0f },
        { -3.5e38, 0.0f },
        { (double) FLT_MAX, FLT_MAX },
        { lastFinite, FLT_MAX },
        { -0x1.ffffffp127, 0.0f },
        { 1.0e-60, 0.0f },
        { std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { std::numeric_limits<double>::infinity(), 0.0f },
        { -std::numeric_limits<double>::infinity(), 0.0f },
    };

    auto p = makePreparedProcessor();
    juce::AudioBuffer<double> buffer (2, snapshotFrames);
    buffer.clear();

    // Case k goes into the left channel at frame 2k and, negated, into the right at frame 2k + 1.
    // So both signs are tested, and each special value sits next to silence in the other channel.
    for (int k = 0; k < (int) std::size (cases); ++k)
    {
        buffer.setSample (0, 2 * k, cases[k].input);
        buffer.setSample (1, 2 * k + 1, -cases[k].input);
    }

    process (*p, buffer);
    auto snapshots = drain (*p);
    ASSERT_EQ (snapshots.size(), 1u);

    for (int k = 0; k < (int) std::size (cases); ++k)
    {
        SCOPED_TRACE ("input " + juce::String (cases[k].input).toStdString());
        // Zeros compare equal whatever their sign, so this does not fix the sign of a sample
        // stored as zero.
        EXPECT_EQ (snapshots[0]->left[2 * k], cases[k].stored);
        EXPECT_EQ (snapshots[0]->right[2 * k + 1], -cases[k].stored);
    }
}

TEST (SnapshotSamples, ReadingsFollowTheResetAndClearRequests)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> clipping (2, snapshotFrames);
    clipping.clear();
    clipping.setSample (0, 10, 1.0f);
    juce::AudioBuffer<float> silence (2, snapshotFrames);
    silence.clear();

    // Each block fills exactly one snapshot, and each request is set between two blocks. The third
    // snapshot's elapsed time of 1024 frames shows that the reset comes before its block is
    // measured.
    process (*p, clipping);
    p->clearIndicatorsRequested = true;
    process (*p, silence);
    p->resetRequested = true;
    process (*p, silence);

    auto s = drain (*p);
    ASSERT_EQ (s.size(), 3u);
    EXPECT_TRUE (s[0]->readings.clipLatched[0]);
    EXPECT_EQ (s[0]->readings.clippedSamples, 1u);
    EXPECT_FALSE (s[1]->readings.clipLatched[0]) << "clear takes the latch";
    EXPECT_EQ (s[1]->readings.clippedSamples, 1u) << "but keeps the statistics";
    EXPECT_DOUBLE_EQ (s[1]->readings.elapsedSeconds, 2048.0 / 48000.0);
    EXPECT_EQ (s[2]->readings.clippedSamples, 0u) << "reset clears the statistics";
    EXPECT_DOUBLE_EQ (s[2]->readings.elapsedSeconds, 1024.0 / 48000.0);
}

TEST (SnapshotSamples, OverModeSettingReachesTheEngineAtTheNextBlock)
{
    auto p = makePreparedProcessor();
    juce::AudioBuffer<float> fullScale (2, snapshotFrames);
    fullScale.clear();
    // The peak is on the last frame, so in mode 1 the time since the over is a single frame when
    // the snapshot is taken, not zero. Infinity stands for no over so far.
    fullScale.setSample (0, snapshotFrames - 1, 1.0f);

    process (*p, fullScale);
    // Only the setting is changed, with no new preparation and no reset.
    p->vuOverMode = 1;
    process (*p, fullScale);

    auto s = drain (*p);
    ASSERT_EQ (s.size(), 2u);
    EXPECT_EQ (s[0]->readings.secondsSinceOver[0], std::numeric_limits<double>::infinity())
        << "one full-scale sample does not lift the VU level over 0 VU";
    EXPECT_DOUBLE_EQ (s[1]->readings.secondsSinceOver[0], 1.0 / 48000.0) << "in over mode 1 it is an over";
}

TEST (AudioRoadInput, ABufferWithoutTheDeclaredChannelsIsNotMeasuredButRequestsAreTaken)
{
    auto p = makePreparedProcessor();
    feed (*p, 300);
    p->resetRequested = true;
    p->clearIndicatorsRequested = true;

    // Its 2048 frames would complete at least two snapshots if the block were measured, so an
    // empty queue shows that it was skipped.
    juce::AudioBuffer<float> oneChannel (1, 2 * snapshotFrames);
    oneChannel.clear();
    process (*p, oneChannel);

    EXPECT_FALSE (p->resetRequested.load());
    EXPECT_FALSE (p->clearIndicatorsRequested.load());
    EXPECT_EQ (MeterProcessorTestAccess::pendingFill (*p), 0) << "the reset dropped the partial snapshot";
    EXPECT_TRUE (drain (*p).empty());
}

TEST (AudioRoadInput, ALayoutNarrowedWithoutPreparationIsNotMeasured)
{
    // The processor is prepared for stereo and then switched to mono, so the layout no longer
    // matches what was prepared.
    auto p = makePreparedProcessor (2);
    ASSERT_TRUE (useLayout (*p, juce::AudioChannelSet::mono()));

    feed (*p, 3 * snapshotFrames, 0, 1);
    EXPECT_TRUE (drain (*p).empty());
    EXPECT_EQ (MeterProcessorTestAccess::pendingFill (*p), 0);

    // Preparing again adopts the narrower layout, and the same mono blocks are measured from here
    // on.
    p->prepareToPlay (48000.0, 512);
    feed (*p, snapshotFrames, 0, 1);
    auto s = drain (*p);
    ASSERT_EQ (s.size(), 1u);
    EXPECT_EQ (s[0]->readings.numChannels, 1);
}

TEST (AudioRoadInput, UnusableSampleRatesKeepTheLastRate)
{
    for (double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        // The first rate is deliberately not 48000, so falling back to the default would differ
        // from keeping the last rate. A new processor in each round stops one bad rate from
        // affecting the next.
        auto p = makePreparedProcessor (2, 44100.0);
        const auto counter = MeterProcessorTestAccess::snapshotCounter (*p);
        p->prepareToPlay (bad, 512);
        // An unusable rate is ignored, but the preparation still counts as a discontinuity.
        EXPECT_EQ (MeterProcessorTestAccess::snapshotCounter (*p), counter + 1);

        feed (*p, snapshotFrames);
        auto s = drain (*p);
        ASSERT_EQ (s.size(), 1u);
        EXPECT_EQ (s[0]->sampleRate, 44100.0);
        EXPECT_DOUBLE_EQ (s[0]->readings.elapsedSeconds, 1024.0 / 44100.0);
    }
}

TEST (AudioRoadInput, UnpreparedProcessorPublishesAt48kHz)
{
    auto p = makeProcessor();
    feed (*p, snapshotFrames);
    auto s = drain (*p);
    ASSERT_EQ (s.size(), 1u);
    // Without a preparation there is no extra step, so the first snapshot is number 1.
    EXPECT_EQ (s[0]->counter, 1u);
    EXPECT_EQ (s[0]->sampleRate, 48000.0);
}

// A reader has these values until its first successful pull, since an empty queue leaves its
// target unchanged. Counter 0 stays distinct from the first published snapshot, which is at least
// 1.
TEST (SnapshotDefaults, ABlankSnapshotIsSilentAt48kHzWithDefaultReadings)
{
    auto s = std::make_unique<MeterSnapshot>();
    EXPECT_EQ (s->counter, 0u);
    EXPECT_EQ (s->sampleRate, 48000.0);
    EXPECT_EQ (s->readings.numChannels, 2);
    EXPECT_EQ (s->readings.momentaryLufs, -100.0);

    for (int i = 0; i < snapshotFrames; ++i)
    {
        ASSERT_EQ (s->left[i], 0.0f);
        ASSERT_EQ (s->right[i], 0.0f);
    }
}
} // namespace
