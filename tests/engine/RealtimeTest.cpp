// The calls the audio thread makes must never allocate: this binary counts every global
// allocation while such calls run.

#include "EngineTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> countingAllocations { false };
std::atomic<int> allocationsSeen { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations.load())
        ++allocationsSeen;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace enginetest;

TEST (Realtime, AudioThreadCallsNeverAllocate)
{
    for (int numChannels : { 1, 2 })
    {
        auto engine = makeEngine (44100.0, numChannels);
        auto floats = sine (2, 44100.0, 4.0, 997.0, 1.2);
        floats.channels[0][1234] = NAN;
        std::vector<double> doubles (floats.length());

        for (size_t i = 0; i < doubles.size(); ++i)
            doubles[i] = floats.channels[1][i];

        MeterReadings readings;
        const float* floatPointers[2] { floats.channels[0].data(), floats.channels[1].data() };
        const double* doublePointers[2] { doubles.data(), nullptr };

        countingAllocations = true;

        for (int block : { 1, 7, 512, 4096, 44100 })
        {
            engine->setPeakHold (200.0, 20.0);
            engine->setVuSettings (-1.0, 10.0, -14.0, 1);
            engine->process (floatPointers, block);
            engine->process (doublePointers, block);
            engine->getReadings (readings);
        }

        engine->resetIndicators();
        engine->flushTruePeak();
        engine->reset();
        engine->process (floatPointers, 1000);
        engine->getReadings (readings);

        countingAllocations = false;
        EXPECT_EQ (allocationsSeen.load(), 0) << numChannels << " channel(s)";
        allocationsSeen = 0;
    }
}
