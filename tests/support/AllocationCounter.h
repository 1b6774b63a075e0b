#pragma once

#include <cstddef>

// Counts heap allocations made on this thread while armed. The allocator entry points are taken
// over for the whole test program and forwarded to the C library's own; operator new ends up here
// too, as do JUCE's HeapBlock allocations. Include this in one source file of a test program only.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace allocation_counting
{
inline thread_local bool armed = false;
inline thread_local int count = 0;

inline void note()
{
    if (armed)
        ++count;
}
} // namespace allocation_counting

/** Counts the allocations of this thread from construction to destruction. */
struct AllocationCounter
{
    AllocationCounter() { allocation_counting::count = 0; allocation_counting::armed = true; }
    ~AllocationCounter() { allocation_counting::armed = false; }
    int count() const { return allocation_counting::count; }
};

extern "C" void* malloc (size_t size)
{
    allocation_counting::note();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    allocation_counting::note();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    allocation_counting::note();
    return __libc_realloc (p, size);
}
