/*
 * Counts the heap allocations and pthread mutex locks one thread makes between startCounting and
 * stopCounting. The program's own definitions of the allocation functions and of
 * pthread_mutex_lock note each call and then pass it on to the real implementation. In sanitizer
 * builds a hook in the sanitizer's allocator does the noting for allocations instead. The totals
 * only ever grow, and a measurement is the difference between two readings. Both calls must come
 * from the same thread, and measurements must not overlap, because the starting values are shared.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Per thread, so that work on other threads during a measurement is not counted. It starts from a
// constant, so malloc can read it without running any initialiser.
thread_local bool counting = false;
std::atomic<long> allocations { 0 };
std::atomic<long> mutexLocks { 0 };
long allocationsAtStart = 0, locksAtStart = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace test_support
{
void startCounting() noexcept
{
    allocationsAtStart = allocations.load();
    locksAtStart = mutexLocks.load();
    // Switched on last, after both starting values are taken.
    counting = true;
}

Usage stopCounting() noexcept
{
    counting = false;
    // With a total of 120 at the start and three allocations since, this gives 123 - 120 = 3.
    return { allocations.load() - allocationsAtStart, mutexLocks.load() - locksAtStart };
}
} // namespace test_support

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition that follows this one in the search order; a plain lookup
    // could return this function and recurse for ever. The result is looked up once and kept.
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    // Counts the call before the lock is obtained, so a lock counts the same whether or not it has
    // to wait.
    if (counting)
        mutexLocks.fetch_add (1, std::memory_order_relaxed);

    return next (mutex);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer's allocator serves malloc and operator new alike and calls this hook for each.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, size_t) { noteAllocation(); }
// Releases are not counted, but the hooks are installed as a pair.
void onRelease (const volatile void*) {}

// Only the initialiser matters: it installs the hooks during static initialisation, before main
// runs the tests.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace

#else

// Every allocation entry point, forwarded to the C library's own allocator.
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
    // Each call counts as one, even if the block can be resized in place.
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
    // A null result is a failure only if memory was asked for; with size 0 it still returns 0. The
    // error is the return value, as POSIX has it, not errno.
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}
}

namespace
{
void* countedNew (std::size_t size)
{
    noteAllocation();

    // Goes straight to the C library, not through malloc above, which would count the same
    // allocation twice. A size of 0 becomes 1, so that null can only mean failure.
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
// Does no counting of its own, since the single-object form it calls already does.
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

// All forms of delete can share __libc_free, because both __libc_malloc and __libc_memalign return
// blocks it accepts; size and alignment are not needed.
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

#endif
