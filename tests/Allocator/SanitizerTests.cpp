// In the sanitizer build every engine allocator poisons the bytes around its
// blocks, so a read one byte past a block, or after its free, is reported.

#include <gtest/gtest.h>

#include "Runtime/Allocator/AllocatorSanitizer.h"

#if VELMO_ALLOCATOR_POISONING

#include <cstring>
#include <functional>

#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/VelmoDefaultAllocator.h"

namespace
{
// Asks the AddressSanitizer runtime about one byte without reading it, so poisoned memory can be
// examined while the program keeps running.
bool Poisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }

// Puts different allocators behind the same two functions, so one loop can check them all.
struct Subject
{
    const char* name;
    std::function<void*(size_t)> allocate;
    std::function<void(void*)> free;
    // False only for the debug allocator, whose block is not examined after its free.
    bool freedIsPoisoned;
};
} // namespace

TEST(AllocatorPoisoning, BytesPastEveryBlockAndFreedBlocksArePoisoned)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, nullptr, "TEST_HEAP");
    VelmoDefaultAllocator<LowLevelAllocator> def("TEST_DEFAULT");
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TEST_STACK");
    ThreadsafeLinearAllocator linear(64 * 1024, 4, "TEST_LINEAR");
    DebugAllocator debug("ALLOC_DEBUG", DebugAllocator::kProtectNoAccess);
    FixedBlockPool pool(kMemPoolAlloc, false, "test", 40, 4096, 16);
    // The lambdas hold references to the allocators above, which outlive the loop that calls them.
    Subject subjects[] = {
        {"heap pool block", [&](size_t n) { return heap.Allocate(n, 16); }, [&](void* p) { heap.Deallocate(p); }, true},
        {"heap large block", [&](size_t n) { return heap.Allocate(n + 600 * 1024, 16); }, [&](void* p) { heap.Deallocate(p); }, true},
        {"default", [&](size_t n) { return def.Allocate(n, 16); }, [&](void* p) { def.Deallocate(p); }, true},
        {"stack", [&](size_t n) { return stack.Allocate(n, 16); }, [&](void* p) { stack.Deallocate(p); }, true},
        {"linear", [&](size_t n) { return linear.Allocate(n, 16); }, [&](void* p) { linear.Deallocate(p); }, true},
        {"debug", [&](size_t n) { return debug.Allocate(n, 16); }, [&](void* p) { debug.Deallocate(p); }, false},
        {"pool", [&](size_t) { return pool.Allocate(24); }, [&](void* p) { pool.Deallocate(p); }, true},
    };
    for (const Subject& s : subjects)
    {
        // 24 bytes, except the pool, whose blocks are 40 bytes.
        size_t size = std::string(s.name) == "pool" ? 40 : 24;
        // The lambda adds 600 KB to the 24 bytes it is given, so this block ends at 614424.
        if (std::string(s.name) == "heap large block")
            size += 600 * 1024;
        char* p = static_cast<char*>(s.allocate(24));
        ASSERT_NE(p, nullptr) << s.name;
        EXPECT_FALSE(Poisoned(p)) << s.name;
        EXPECT_FALSE(Poisoned(p + size - 1)) << s.name;
        // The poison must begin right at the end. 24 is not a multiple of 16, so poisoning from
        // the next 16-byte step would be noticed; it is a multiple of 8, the unit in which
        // AddressSanitizer tracks memory.
        EXPECT_TRUE(Poisoned(p + size)) << s.name;
        EXPECT_TRUE(Poisoned(p - 1)) << s.name;
        // A second block keeps the first one's memory from being unmapped or
        // handed back, so its poisoning after the free can be seen.
        char* keep = static_cast<char*>(s.allocate(24));
        // Freed before keep although it was allocated first, so the stack allocator also sees a
        // free out of order.
        s.free(p);
        if (s.freedIsPoisoned)
        {
            EXPECT_TRUE(Poisoned(p)) << s.name;
        }
        s.free(keep);
    }
}

TEST(AllocatorPoisoningDeathTest, ReadingOneBytePastAHeapBlockIsReported)
{
    // This style runs the test binary again for the child process instead of relying on a plain
    // fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Offset 24 is the first byte past the block. The volatile pointer keeps the compiler from
    // dropping a read whose value is unused.
    EXPECT_DEATH(
        {
            DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, nullptr, "TEST_HEAP");
            volatile char* p = static_cast<volatile char*>(heap.Allocate(24, 16));
            (void)p[24];
        },
        "use-after-poison");
    // Either report is accepted, because the freed memory may be known to the sanitizer as freed
    // or as poisoned by hand.
    EXPECT_DEATH(
        {
            VelmoDefaultAllocator<LowLevelAllocator> def("TEST_DEFAULT");
            volatile char* p = static_cast<volatile char*>(def.Allocate(24, 16));
            def.Deallocate(const_cast<char*>(p));
            (void)p[0];
        },
        "use-after-free|use-after-poison");
}

#endif

// The sanitized build must really be sanitized: a plain read past an array
// and a signed overflow each stop the program.
#if defined(VELMO_SANITIZE) && VELMO_SANITIZE
#if defined(__SANITIZE_ADDRESS__)
#define VELMO_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Reached by compilers that lack __SANITIZE_ADDRESS__ but offer __has_feature. The nested #if
// keeps that call away from preprocessors that do not know it.
#define VELMO_HAS_ASAN 1
#endif
#endif
#ifndef VELMO_HAS_ASAN
#error "VELMO_SANITIZE is set but the code is built without AddressSanitizer"
#endif

TEST(SanitizerDeathTest, ReadPastAnArrayAndSignedOverflowStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Valid indices are 0 to 3, so index 4 reads the first int past the array. Keeping it volatile
    // stops the compiler from settling the access in advance.
    EXPECT_DEATH(
        {
            volatile int* values = new int[4];
            volatile int index = 4;
            (void)values[index];
        },
        "heap-buffer-overflow");
    // 0x7fffffff is the largest 32-bit int, so adding 1 overflows. The message comes from
    // UndefinedBehaviorSanitizer, which must be set to stop on an error for the child to die.
    EXPECT_DEATH(
        {
            volatile int big = 0x7fffffff;
            volatile int sum = big + 1;
            (void)sum;
        },
        "signed integer overflow");
}
#endif
