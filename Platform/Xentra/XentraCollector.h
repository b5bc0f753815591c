#pragma once
// The runtime's side of the collector (bdwgc): allocation, finalization,
// collection and thread registration. Only the runtime's own sources use it;
// nothing outside Platform/ sees the collector's headers.

#include <atomic>
#include <cstddef>
#include <cstdint>

class XentraObject;

bool XentraCollectorStart();
void XentraCollectorStop();
bool XentraCollectorStarted();
// Zeroed memory: scanned for references, or pointer-free (strings and
// primitive arrays). Null when memory runs out.
void* XentraCollectorAllocate(size_t size, bool scanned);
// Runs the object's class finalizer once it is unreachable.
void XentraCollectorRegisterFinalizer(XentraObject* object);
// Registers the calling thread; false when it could not be registered.
bool XentraCollectorRegisterThread();
void XentraCollectorUnregisterThread();
bool XentraCollectorThreadRegistered();

// ---- objects from the thread's free lists ------------------------------------
//
// Each registered thread takes small objects off free lists of its own, one
// per size (in 16-byte granules) and kind (scanned or pointer-free). The
// list that serves a size is found once per class.

enum
{
    kXentraGranuleBytes = 16,
    kXentraFreeListsPerKind = 25, // sizes up to 24 granules, scanned objects only
    // The list of objects of no granules, which stays empty: larger objects
    // take it and so reach the collector's own allocation.
    kXentraNoFreeList = 0
};

// The index of the list that serves objects of the size and kind; one byte
// past the end counts, since the collector recognises interior pointers.
// Only scanned objects have lists.
inline uint16_t XentraCollectorFreeList(size_t size, bool scanned)
{
    const size_t granules = (size + 1 + kXentraGranuleBytes - 1) / kXentraGranuleBytes;
    if (!scanned || granules >= kXentraFreeListsPerKind)
        return kXentraNoFreeList;
    return static_cast<uint16_t>(granules);
}

// The calling thread's lists (null until it is registered), and whether
// objects may be taken off them directly: the collector runs and is not in
// incremental mode (where each change of a list is reported to it). The
// lists are addressed at an offset from the thread pointer fixed when the
// program loads (at link time in an executable), with no lookup call; the
// test build links the runtime as a shared object loaded at start-up.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local void** t_XentraFreeLists;
extern std::atomic<bool> g_XentraDirectAllocation;

// Everything the lists do not serve at once (refills, which may collect;
// large objects; unregistered threads; incremental mode; allocation before
// start); the memory as XentraCollectorAllocateObject leaves it.
void* XentraCollectorAllocateObjectSlow(size_t size, bool scanned);

// Memory for an object whose constructor writes its first word (the vtable
// pointer) and whose allocator writes the second (the class pointer): the
// rest is zeroed. A scanned object comes off its list cleared but for the
// list's link in its first word; pointer-free objects have no lists (the
// slow path says why) and come cleared from there. Null when memory runs
// out.
inline void* XentraCollectorAllocateObject(uint16_t list, size_t size, bool scanned)
{
    void** lists = t_XentraFreeLists;
    if (__builtin_expect(scanned && g_XentraDirectAllocation.load(std::memory_order_relaxed) && lists != nullptr, 1))
    {
        void* entry = lists[list];
        // Values up to the list count are the collector's counters, not objects.
        if (__builtin_expect(reinterpret_cast<uintptr_t>(entry) > kXentraFreeListsPerKind + 1, 1))
        {
            void* next = *static_cast<void**>(entry);
            lists[list] = next;
            // As the collector's own fast path: the next object stays
            // visible to the compiler until the list holds it.
            __asm__ __volatile__("" : : "X"(next) : "memory");
            return entry;
        }
    }
    return XentraCollectorAllocateObjectSlow(size, scanned);
}
