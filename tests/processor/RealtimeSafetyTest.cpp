/*
 * Shows that processBlock makes no heap allocation and takes no lock, whatever the block size,
 * sample type, channel count or state of the snapshot queues. The first test proves that the
 * counters react at all; without it, the zeros of the second would mean nothing. The second sends
 * one processor through eight scenarios of six rounds each, wraps each processBlock call in
 * usageOf and stops at the first count that is not zero.
 */
#include "ProcessorTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace processor_test;

namespace
{
using test_support::keep;
using test_support::Usage;
using test_support::usageOf;

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    // The language lets a compiler drop a new and delete pair whose pointer goes unused, so the
    // pointer passes through keep before it is freed.
    EXPECT_EQ (usageOf ([] { auto* p = new int[16]; keep (p); delete[] p; }).allocations, 1);
    EXPECT_EQ (usageOf ([] { auto* p = new (std::align_val_t (64)) double; keep (p); ::operator delete (p, std::align_val_t (64)); }).allocations, 1);
    EXPECT_EQ (usageOf ([] { void* p = std::malloc (100); keep (p); std::free (p); }).allocations, 1);
    EXPECT_EQ (usageOf ([] { juce::String s ("a string long enough for the heap"); keep (&s); }).allocations, 1);

    juce::CriticalSection section;
    EXPECT_EQ (usageOf ([&] { const juce::ScopedLock lock (section); }).locks, 1);
}

struct Scenario
{
    int channels;
    bool doublePrecision;
    bool drainBetweenBlocks;
};

TEST (RealtimeSafety, TheAudioRoadNeitherAllocatesNorLocks)
{
    // The largest size equals the 8192 frames announced to prepareToPlay, and the list includes an
    // empty block.
    const int blockSizes[] { 1, 17, 511, 512, 1500, 4096, 8192, 3, 1024, 0, 2047 };
    const Scenario scenarios[] {
        { 2, false, true }, { 2, false, false }, { 2, true, true }, { 2, true, false },
        { 1, false, true }, { 1, false, false }, { 1, true, true }, { 1, true, false },
    };

    auto p = makeProcessor();
    auto out = std::make_unique<MeterSnapshot>();
    juce::MidiBuffer midi;
    int blockNumber = 0;

    for (auto& scenario : scenarios)
    {
        SCOPED_TRACE (std::to_string (scenario.channels) + (scenario.doublePrecision ? " double" : " float")
                      + (scenario.drainBetweenBlocks ? ", queues drained" : ", queues full"));
        useLayout (*p, scenario.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        p->prepareToPlay (scenario.channels == 1 ? 44100.0 : 96000.0, 8192);

        auto floats = positionBuffer<float> (scenario.channels, 8192, 0);
        auto doubles = positionBuffer<double> (scenario.channels, 8192, 0);

        for (int round = 0; round < 6; ++round)
        {
            for (auto size : blockSizes)
            {
                ++blockNumber;
                // Requests, pause and the companion switch change between blocks as the editor would.
                p->resetRequested = blockNumber % 7 == 0;
                p->clearIndicatorsRequested = blockNumber % 5 == 0;
                // With eleven sizes in a round, the pause falls on the 511-frame block each time,
                // while the cycles of 5, 7 and 13 drift across the sizes.
                p->paused = blockNumber % 11 == 3;
                p->companionEnabled = blockNumber % 13 < 9;

                Usage usage;

                if (scenario.doublePrecision)
                {
                    // The buffer refers to the first size frames of the prepared data, and it is
                    // built outside usageOf so that the count covers processBlock alone.
                    juce::AudioBuffer<double> block (doubles.getArrayOfWritePointers(), scenario.channels, size);
                    usage = usageOf ([&] { p->processBlock (block, midi); });
                }
                else
                {
                    juce::AudioBuffer<float> block (floats.getArrayOfWritePointers(), scenario.channels, size);
                    usage = usageOf ([&] { p->processBlock (block, midi); });
                }

                ASSERT_EQ (usage.allocations, 0) << "block of " << size;
                ASSERT_EQ (usage.locks, 0) << "block of " << size;

                // Pulling happens outside usageOf, so what it costs the reading side is not
                // counted. Without it, the queues are left to fill up.
                if (scenario.drainBetweenBlocks)
                {
                    while (p->pullSnapshot (*out, false)) {}
                    while (p->pullSnapshot (*out, true)) {}
                }
            }
        }
    }
}
} // namespace
