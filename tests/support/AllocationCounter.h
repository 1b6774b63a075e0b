#pragma once

// Counts the heap allocations and mutex locks that code makes on the calling thread, so that the
// audio-thread calls can be shown to do neither. A test program that uses it links
// AllocationCounter.cpp, which takes over the allocator entry points and pthread_mutex_lock for
// the whole program; under AddressSanitizer or ThreadSanitizer, whose allocators must stay in
// place, the sanitizer reports every allocation to a hook instead.
namespace test_support
{
struct Usage
{
    long allocations = 0;
    long locks = 0;
};

void startCounting() noexcept;
Usage stopCounting() noexcept;

// Makes the compiler keep an allocation whose result is otherwise unused.
template <typename T>
void keep (T* pointer)
{
    asm volatile ("" : : "g"(pointer) : "memory");
}

template <typename Action>
Usage usageOf (Action&& action)
{
    startCounting();
    action();
    return stopCounting();
}
} // namespace test_support
