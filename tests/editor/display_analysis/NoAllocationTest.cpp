/*
 * Checks that the two analysers, once built, do their work without a single heap allocation. They
 * and the input are made before the measured lambda, so their own memory is not counted. Inside it
 * run steady blocks, then a restart, a clear and a reset. The first test shows that the counter
 * sees allocations at all.
 */
#include "SpectrumTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace spectrum_test;

using test_support::usageOf;

TEST (SpectrumAllocation, CounterSeesAnAllocation)
{
    EXPECT_GT (usageOf ([] { auto p = std::make_unique<int> (3); test_support::keep (p.get()); }).allocations, 0)
        << "the counting hook is not active, so the checks below prove nothing";
}

TEST (SpectrumAllocation, AnalysersDoNotAllocateAfterConstruction)
{
    auto spectrum = std::make_unique<SpectrumAnalyser>();
    auto spectrogram = std::make_unique<SpectrogramAnalyser>();
    const auto input = noise (48000, 0.5f, 9);
    std::uint64_t index = 1;
    float sink = 0.0f;

    const auto usage = usageOf ([&]
    {
        // 48000 samples give 46 whole blocks; the last 896 are left out, so each call gets a full
        // 1024.
        for (int start = 0; start + 1024 <= input.size(); start += 1024, ++index)
        {
            spectrum->pushSamples (input.left.data() + start, input.right.data() + start, 1024, index, 48000.0);
            spectrogram->processSpectrogram (input.left.data() + start, input.right.data() + start, 1024, index, 48000.0);
            spectrum->computeSpectrum();
            sink += spectrum->spectrumLevelAt (1000.0);
        }

        // A gap and a rate change restart both; then the explicit clear and reset.
        spectrum->pushSamples (input.left.data(), input.right.data(), 1024, index + 5, 44100.0);
        spectrogram->processSpectrogram (input.left.data(), input.right.data(), 1024, index + 5, 44100.0);
        spectrogram->clearSpectrogram();
        spectrum->reset();
    });

    EXPECT_EQ (usage.allocations, 0);
    // A count of zero would prove little had no hop been processed.
    EXPECT_GT (spectrogram->hopBlockCounter, 0u);
    EXPECT_TRUE (std::isfinite (sink));
}
