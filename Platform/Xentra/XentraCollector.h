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
// Each registered thread takes small objects off lists of its own, one per
// size (in 16-byte granules) and kind (scanned or pointer-free). The list
// that serves a size is found once per class.

enum
{
    kXentraGranuleBytes = 16,
    kXentraFreeListsPerKind = 25, // sizes up to 24 granules
    // The list of objects of no granules, which stays empty: larger objects
    // take it and so reach the collector's own allocation.
    kXentraNoFreeList = 0
};

// The index of the list that serves objects of the size (of either kind);
// one byte past the end counts, since the collector recognises interior
// pointers.
inline uint16_t XentraCollectorFreeList(size_t size, bool /*scanned*/)
{
    const size_t granules = (size + 1 + kXentraGranuleBytes - 1) / kXentraGranuleBytes;
    if (granules >= kXentraFreeListsPerKind)
        return kXentraNoFreeList;
    return static_cast<uint16_t>(granules);
}

// The calling thread's lists of scanned objects (null until it is
// registered), and whether objects may be taken off the thread's lists
// directly: the collector runs and is not in incremental mode (where each
// change of a list is reported to it). The lists are addressed at an offset
// from the thread pointer fixed when the program loads (at link time in an
// executable), with no lookup call; the test build links the runtime as a
// shared object loaded at start-up.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local void** t_XentraFreeLists;
extern std::atomic<bool> g_XentraDirectAllocation;

// The calling thread's pointer-free objects, ready for use. A scanned
// object's list links its entries through their first words, which the
// collector follows; it reads nothing of a pointer-free object, so these
// entries are held instead as pointers in slot arrays the collector scans
// (uncollectable blocks): each entry is reachable, and none is scanned.
// Taken from the top of a size's slots, which a refill orders so that
// memory is handed out in ascending addresses.
struct XentraPointerFreeLists
{
    uint32_t count[kXentraFreeListsPerKind];
    void** slots[kXentraFreeListsPerKind];
};
extern constinit __attribute__((tls_model("initial-exec"))) thread_local XentraPointerFreeLists* t_XentraPointerFreeLists;

// Everything the lists do not serve at once (refills, which may collect;
// large objects; unregistered threads; incremental mode; allocation before
// start); the memory as XentraCollectorAllocateObject leaves it.
void* XentraCollectorAllocateObjectSlow(size_t size, bool scanned);

// A pointer-free object taken off the thread's slots: its memory, as the
// collector hands it out, is cleared here, every granule of it.
inline void* XentraCollectorTakePointerFree(XentraPointerFreeLists* lists, uint16_t list)
{
    const uint32_t n = lists->count[list] - 1;
    void** slot = lists->slots[list] + n;
    void* entry = *slot;
    // The slot forgets it, or the object would stay reachable after its
    // last use until the next refill.
    *slot = nullptr;
    lists->count[list] = n;
    // One aligned store a granule: a call or a string instruction costs
    // more than the two or three stores a typical object takes. The empty
    // statement keeps the compiler from making the loop a memset again.
    typedef long long Granule __attribute__((vector_size(kXentraGranuleBytes)));
    char* at = static_cast<char*>(entry);
    char* const end = at + static_cast<size_t>(list) * kXentraGranuleBytes;
    do
    {
        *reinterpret_cast<Granule*>(at) = Granule{};
        at += kXentraGranuleBytes;
        __asm__("" : "+r"(at));
    } while (at < end);
    return entry;
}

// Memory for an object whose constructor writes its first word (the vtable
// pointer) and whose allocator writes the second (the class pointer): the
// rest is zeroed. A scanned object comes off its list cleared but for the
// list's link in its first word; a pointer-free one comes cleared. Null
// when memory runs out.
inline void* XentraCollectorAllocateObject(uint16_t list, size_t size, bool scanned)
{
    if (__builtin_expect(g_XentraDirectAllocation.load(std::memory_order_relaxed), 1))
    {
        if (scanned)
        {
            void** lists = t_XentraFreeLists;
            void* entry = lists ? lists[list] : nullptr;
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
        else
        {
            XentraPointerFreeLists* lists = t_XentraPointerFreeLists;
            if (__builtin_expect(lists != nullptr && lists->count[list] != 0, 1))
                return XentraCollectorTakePointerFree(lists, list);
        }
    }
    return XentraCollectorAllocateObjectSlow(size, scanned);
}
