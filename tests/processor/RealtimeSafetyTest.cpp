#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation and mutex lock of this program goes through the counters below; they count
// only on a thread that has switched counting on, so the audio road can be watched on its own.
namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };
std::atomic<long> mutexLocks { 0 };

inline void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

struct CountingScope
{
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (counting)
        mutexLocks.fetch_add (1, std::memory_order_relaxed);

    return next (mutex);
}
}

namespace
{
void* countedNew (std::size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedNew (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAlignedNew (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedAlignedNew (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new (size, alignment, tag);
}

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }

using namespace processor_test;

namespace
{
template <typename T>
void keep (T* pointer)
{
    asm volatile ("" : : "g"(pointer) : "memory");
}

struct Usage
{
    long allocations = 0, locks = 0;
};

template <typename Action>
Usage usageOf (Action&& action)
{
    const auto allocationsBefore = allocations.load();
    const auto locksBefore = mutexLocks.load();
    {
        CountingScope scope;
        action();
    }
    return { allocations.load() - allocationsBefore, mutexLocks.load() - locksBefore };
}

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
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
                p->paused = blockNumber % 11 == 3;
                p->companionEnabled = blockNumber % 13 < 9;

                Usage usage;

                if (scenario.doublePrecision)
                {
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
