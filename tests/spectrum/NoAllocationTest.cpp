#include "SpectrumTestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Counts heap allocations made on this thread while armed. The allocator entry points are taken
// over for the whole test program and forwarded to the C library's own; operator new ends up here
// too, as do JUCE's HeapBlock allocations.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
thread_local bool countingArmed = false;
thread_local int allocationCount = 0;

void noteAllocation()
{
    if (countingArmed)
        ++allocationCount;
}

struct AllocationCounter
{
    AllocationCounter() { allocationCount = 0; countingArmed = true; }
    ~AllocationCounter() { countingArmed = false; }
    int count() const { return allocationCount; }
};
} // namespace

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

using namespace spectrum_test;

TEST (SpectrumAllocation, CounterSeesAnAllocation)
{
    AllocationCounter counter;
    auto p = std::make_unique<int> (3);
    EXPECT_GT (counter.count(), 0) << "the counting hook is not active, so the checks below prove nothing";
}

TEST (SpectrumAllocation, AnalysersDoNotAllocateAfterConstruction)
{
    auto spectrum = std::make_unique<SpectrumAnalyser>();
    auto spectrogram = std::make_unique<SpectrogramAnalyser>();
    const auto input = noise (48000, 0.5f, 9);
    std::uint64_t index = 1;
    float sink = 0.0f;

    AllocationCounter counter;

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

    const int allocations = counter.count();
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (spectrogram->hopBlockCounter, 0u);
    EXPECT_TRUE (std::isfinite (sink));
}
