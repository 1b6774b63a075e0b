// The refresh tick's heap use does not grow with the samples it drains: the per-sample outline
// work allocates nothing, and a tick makes at most a few allocations of its own (the one outline
// frame it stores, strings for the controls). Its own program, because the counter takes over the
// allocator entry points for the whole program.
#include "editor/meter_editor/EditorTestSupport.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace editor_test;

TEST (RefreshAllocation, CounterSeesAnAllocation)
{
    EXPECT_GT (test_support::usageOf ([] { auto p = std::make_unique<int> (3); test_support::keep (p.get()); }).allocations, 0)
        << "the counting hook is not active, so the checks below prove nothing";
}

/** Allocations of one tick that drains the given number of snapshots of noise. */
int allocationsOfATick (MeterEditor& editor, MeterProcessor& p, juce::Random& random, int snapshots)
{
    juce::AudioBuffer<float> block (2, snapshots * MeterSnapshot::numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    processor_test::process (p, block);

    return (int) test_support::usageOf ([&] { MeterEditorTestAccess (editor).timerCallback(); }).allocations;
}

TEST (RefreshAllocation, ATickAllocatesTheSameWhateverItDrains)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto& p = *h.processor;
    ASSERT_TRUE (processor_test::useLayout (p, juce::AudioChannelSet::stereo()));
    p.prepareToPlay (48000.0, 512);
    p.stereoPersistence = 5.0f;
    juce::Random random (3);

    // Warm up: the first tick lays out, the rings fill, the analysers start their hops, and the
    // outline history reaches its 160 frames, so that each further frame replaces the oldest.
    for (int i = 0; i < 3; ++i)
        allocationsOfATick (editor, p, random, 31);

    for (int i = 0; i < 160; ++i)
        allocationsOfATick (editor, p, random, 1);

    ASSERT_EQ (MeterEditorTestAccess (editor).outlineHistory.size(), 160u);

    // 31,744 sample pairs, 6 or 7 spectrogram columns and 7 or 8 pro hops cost no more than one
    // snapshot does: what a tick allocates belongs to the tick (control texts, the stored frame).
    const int oneSnapshot = allocationsOfATick (editor, p, random, 1);

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ (allocationsOfATick (editor, p, random, 31), oneSnapshot) << "round " << round;
        EXPECT_EQ (allocationsOfATick (editor, p, random, 1), oneSnapshot) << "round " << round;
    }

    // Without snapshots no frame is stored: one allocation fewer.
    EXPECT_EQ (allocationsOfATick (editor, p, random, 0), oneSnapshot - 1);
    EXPECT_LE (oneSnapshot, 16);
    EXPECT_EQ (MeterEditorTestAccess (editor).outlineHistory.size(), 160u);
}
} // namespace
