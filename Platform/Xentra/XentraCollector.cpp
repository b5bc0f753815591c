// Collection through bdwgc. Objects with references come from the scanned
// heap, strings and primitive arrays from the pointer-free heap. Finalizers
// run on demand: on the runtime's finalizer thread when the collector says
// some are ready, and after an explicit collection on its caller. Strong
// handles are slots of uncollectable (scanned, never freed) chunks; weak
// handles are hidden pointers registered as disappearing links.

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gc/gc_inline.h>

#include "Platform/Xentra/XentraCollector.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRoots.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/PlatformDevice.h"

constinit __attribute__((tls_model("initial-exec"))) thread_local void** t_XentraFreeLists = nullptr;
constinit __attribute__((tls_model("initial-exec"))) thread_local XentraPointerFreeLists* t_XentraPointerFreeLists = nullptr;
std::atomic<bool> g_XentraDirectAllocation{false};

namespace
{
// ---- finalizer thread ------------------------------------------------------

struct FinalizerThread
{
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool quit = false;
    std::thread thread;
};

FinalizerThread& Finalizers()
{
    static FinalizerThread* f = new FinalizerThread(); // lives to process exit
    return *f;
}

// Read by every thread that allocates or asks, also while a start or stop
// changes it.
std::atomic<bool> g_Started{false};

// A test setting: with VELMO_GC_STRESS=N (N at least 1) in the environment
// when the collector starts, every Nth allocation collects first, and no
// allocation bypasses that check through the thread's lists. A managed
// object kept only where the collector does not look (native memory, the
// stack of a thread it does not know) is then taken back at once and its
// next use shows it.
std::atomic<uint32_t> g_StressEvery{0};
std::atomic<uint32_t> g_StressCount{ 0 };

uint32_t ReadStressSetting()
{
    const char* text = std::getenv("VELMO_GC_STRESS");
    const long every = text ? std::strtol(text, nullptr, 10) : 0;
    return every > 0 ? static_cast<uint32_t>(every) : 0;
}

// The collector's heap at start: a game's first scenes allocate this much
// without a collection.
const size_t kInitialHeapBytes = 32u << 20;

// Per-thread free lists of small scanned objects, indexed as
// XentraCollectorFreeList says. The lists live in an uncollectable block,
// which the collector traces, as its free lists must be.
enum { kFreeLists = kXentraFreeListsPerKind };
static_assert(kXentraGranuleBytes == GC_GRANULE_BYTES, "the collector's granule");
static_assert(kXentraFreeListsPerKind == GC_TINY_FREELISTS, "the collector's list count");

// Incremental mode, in which every change of a list the collector scans is
// reported to it: objects then come from the collector's own calls.
std::atomic<bool> g_Incremental{false};

// A size's pointer-free slots hold one refill: a heap block's worth of
// objects (the collector's blocks are 4 KiB here), at most what it hands
// out at once.
constexpr size_t kHeapBlockBytes = 4096;

// Asks for the heap block after the one a refill just took, for writing.
// The collector hands out fresh blocks from the low end of its free runs,
// so the next refill (of any size or kind) most often takes that block;
// last touched a heap ago, its clear would otherwise wait on every line,
// one refill at a time, where a run of plain allocations in address order
// is fetched ahead by the processor. A hint only: it never faults, and a
// wrong guess costs one block's fetch.
void PrefetchNextBlock(const void* object)
{
    const uintptr_t block = reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kHeapBlockBytes - 1);
    for (uintptr_t line = block + kHeapBlockBytes; line < block + 2 * kHeapBlockBytes; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
}

uint32_t PointerFreeSlotCount(size_t granules)
{
    return static_cast<uint32_t>(kHeapBlockBytes / (granules * GC_GRANULE_BYTES));
}

// The thread's pointer-free objects of a size, refilled from the collector
// (which may collect first) and ordered so that the top is the lowest
// address; false when memory runs out. The objects come linked through their
// first words, which no collection reads in pointer-free memory: collections
// are held off until every one of them sits in the scanned slots.
bool RefillPointerFree(XentraPointerFreeLists* lists, size_t granules)
{
    const uint32_t capacity = PointerFreeSlotCount(granules);
    void**& slots = lists->slots[granules];
    if (!slots)
    {
        slots = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(void*)));
        if (!slots)
            return false;
    }
    void* chain = nullptr;
    GC_disable();
    GC_generic_malloc_many(GC_RAW_BYTES_FROM_INDEX(granules), GC_I_PTRFREE, &chain);
    uint32_t n = 0;
    for (; chain && n < capacity; ++n)
    {
        void* next = *static_cast<void**>(chain);
        slots[n] = chain;
        chain = next;
    }
    GC_enable();
    if (n != 0)
        PrefetchNextBlock(slots[0]);
    // Any objects past the slots' capacity are garbage from here on, and
    // the next collection takes them back.
    std::reverse(slots, slots + n);
    lists->count[granules] = n;
    return n != 0;
}

XentraPointerFreeLists* NewPointerFreeLists()
{
    XentraPointerFreeLists* lists = static_cast<XentraPointerFreeLists*>(VELMO_MALLOC(kMemMono, sizeof(XentraPointerFreeLists)));
    if (lists)
        std::memset(lists, 0, sizeof(XentraPointerFreeLists));
    return lists;
}

void DeletePointerFreeLists(XentraPointerFreeLists* lists)
{
    // The objects still in the slots become garbage and are reclaimed.
    for (void** slots : lists->slots)
        if (slots)
            GC_FREE(slots);
    VELMO_FREE(kMemMono, lists);
}

// Every allocation the thread's free lists do not serve at once: large
// objects, unregistered threads, empty lists (refilled by the collector's
// own macro or RefillPointerFree, either of which may collect), the scanned
// lists' counters, and incremental mode. The memory comes zeroed but for
// the free list's link in a small scanned object's first word: the
// collector clears scanned memory, and pointer-free memory (which it hands
// out as it was) is cleared here.
__attribute__((noinline)) void* AllocateSlow(size_t size, bool scanned)
{
    const uint32_t stressEvery = g_StressEvery.load(std::memory_order_relaxed);
    if (stressEvery && (g_StressCount.fetch_add(1, std::memory_order_relaxed) + 1) % stressEvery == 0)
        GC_gcollect();
    const size_t granules = (size + 1 + GC_GRANULE_BYTES - 1) / GC_GRANULE_BYTES;
    const bool small = granules < GC_TINY_FREELISTS && !g_Incremental.load(std::memory_order_relaxed);
    if (!scanned)
    {
        XentraPointerFreeLists* lists = t_XentraPointerFreeLists;
        if (small && lists && (lists->count[granules] != 0 || RefillPointerFree(lists, granules)))
            return XentraCollectorTakePointerFree(lists, static_cast<uint16_t>(granules));
        void* result = GC_MALLOC_ATOMIC(size);
        if (result)
            std::memset(result, 0, size);
        return result;
    }
    void** lists = t_XentraFreeLists;
    if (!lists || granules >= GC_TINY_FREELISTS)
        return GC_MALLOC(size);
    // An entry of the collector's counters or none: this call refills the list.
    const bool refill = reinterpret_cast<uintptr_t>(lists[granules]) <= kFreeLists + 1;
    void* result;
    GC_FAST_MALLOC_GRANS(result, granules, lists, 0, GC_I_NORMAL, GC_malloc(size), (void)0);
    if (refill && result)
        PrefetchNextBlock(result);
    return result;
}

void NotifyFinalizers()
{
    FinalizerThread& f = Finalizers();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.pending = true;
    }
    f.wake.notify_one();
}

// The finalizer thread's sleep until there is work or it is told to quit;
// non-null to quit. It touches no managed memory, so it runs outside the
// collector's view (GC_do_blocking): a collection while the thread sleeps
// neither signals it nor waits for it to answer, which on a loaded machine
// would hold every collection until the sleeper is scheduled.
void* WaitForFinalizerWork(void* data)
{
    FinalizerThread& f = *static_cast<FinalizerThread*>(data);
    std::unique_lock<std::mutex> lock(f.mutex);
    f.wake.wait(lock, [&] { return f.pending || f.quit; });
    if (f.quit)
        return &f;
    f.pending = false;
    return nullptr;
}

void FinalizerLoop()
{
    XentraCollectorRegisterThread();
    FinalizerThread& f = Finalizers();
    while (!GC_do_blocking(&WaitForFinalizerWork, &f))
        GC_invoke_finalizers();
    XentraCollectorUnregisterThread();
}

void FinalizeProc(void* object, void*)
{
    XentraObject* o = static_cast<XentraObject*>(object);
    XentraClass* k = o->GetClass();
    if (k && k->GetFinalize())
        k->GetFinalize()(o);
}

// ---- handle tables ---------------------------------------------------------

enum
{
    kChunkShift = 10,
    kChunkSize = 1 << kChunkShift,
    kMaxChunks = 4096,
    kKindWeak = 1,
    kKindStrong = 2,
    kKindWeakLong = 3
};

struct HandleTables
{
    Mutex mutex;
    XentraObject** strong[kMaxChunks] = {}; // uncollectable chunks
    GC_hidden_pointer* weak[kMaxChunks] = {}; // plain heap: hidden pointers only
    uint32_t strongUsed = 0, weakUsed = 0;
    dynamic_array<uint32_t> strongFree{kMemMono};
    dynamic_array<uint32_t> weakFree{kMemMono};
    // 1 while a slot's handle is live, so a second free is ignored instead of
    // listing the slot twice.
    dynamic_array<uint8_t> strongLive{kMemMono};
    dynamic_array<uint8_t> weakLive{kMemMono};
};

void MarkLive(dynamic_array<uint8_t>& live, uint32_t index, uint8_t value)
{
    if (live.size() <= index)
        live.resize_initialized(index + 1);
    live[index] = value;
}

bool IsLive(const dynamic_array<uint8_t>& live, uint32_t index) { return index < live.size() && live[index]; }

HandleTables& Handles()
{
    static HandleTables* t = new HandleTables(); // lives to process exit
    return *t;
}

XentraGCHandle Encode(uint32_t index, uint32_t kind) { return ((index + 1) << 2) | kind; }

bool Decode(XentraGCHandle h, uint32_t& index, uint32_t& kind)
{
    if (h == kXentraNoHandle || (h >> 2) == 0)
        return false;
    index = (h >> 2) - 1;
    kind = h & 3;
    return kind != 0 && (index >> kChunkShift) < kMaxChunks;
}

bool TakeIndex(dynamic_array<uint32_t>& freeList, uint32_t& used, void** chunks, bool strong, uint32_t& index)
{
    if (!freeList.empty())
    {
        index = freeList.back();
        freeList.pop_back();
        return true;
    }
    uint32_t chunk = used >> kChunkShift;
    if (chunk >= kMaxChunks)
        return false;
    if (!chunks[chunk])
    {
        size_t bytes = kChunkSize * sizeof(void*);
        chunks[chunk] = strong ? GC_MALLOC_UNCOLLECTABLE(bytes) : VELMO_MALLOC(kMemMono, bytes);
        if (!chunks[chunk])
            return false;
        std::memset(chunks[chunk], 0, bytes);
    }
    index = used++;
    return true;
}

struct WeakRead
{
    GC_hidden_pointer* slot;
    void* result;
};

void* ReadWeakLocked(void* data)
{
    WeakRead* r = static_cast<WeakRead*>(data);
    r->result = *r->slot ? GC_REVEAL_POINTER(*r->slot) : nullptr;
    return nullptr;
}
} // namespace

// ---- start and stop ----------------------------------------------------------

bool XentraCollectorStart()
{
    if (g_Started)
        return true;
    GC_set_finalize_on_demand(1);
    GC_set_finalizer_notifier(&NotifyFinalizers);
    // Parallel marking with one marker per processor the process may run on
    // (the collector counts every processor online); GC_MARKERS, when set,
    // still decides. Under the stress setting one marker: each collection
    // marks a heap of a few hundred kilobytes, and waking the other markers
    // for it costs more than they mark (about a tenth of a stressed test's
    // time on two processors).
    const uint32_t stressEvery = ReadStressSetting();
    if (!getenv("GC_MARKERS"))
        GC_set_markers_count(stressEvery ? 1u : static_cast<unsigned>(GetProcessorCount()));
    GC_INIT();
    XentraExcludePointerFreeStatics();
    const bool incremental = GC_is_incremental_mode() != 0;
    GC_allow_register_threads();
    if (GC_get_heap_size() < kInitialHeapBytes)
        GC_expand_hp(kInitialHeapBytes - GC_get_heap_size());
    XentraCollectorRegisterThread();
    FinalizerThread& f = Finalizers();
    f.quit = false;
    f.thread = std::thread(&FinalizerLoop);
    g_Started = true;
    g_StressEvery = stressEvery;
    g_Incremental = incremental;
    g_XentraDirectAllocation = !incremental && stressEvery == 0;
    return true;
}

void XentraCollectorStop()
{
    if (!g_Started)
        return;
    FinalizerThread& f = Finalizers();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.quit = true;
    }
    f.wake.notify_one();
    if (f.thread.joinable())
        f.thread.join();
    GC_invoke_finalizers();
    g_Started = false;
    g_XentraDirectAllocation = false;
}

bool XentraCollectorStarted() { return g_Started; }

namespace
{
__attribute__((noinline, cold)) void* RefuseAllocationBeforeStart()
{
    ErrorString("Managed allocation before the runtime was started");
    return nullptr;
}
} // namespace

void* XentraCollectorAllocateObjectSlow(size_t size, bool scanned)
{
    if (!g_Started)
        return RefuseAllocationBeforeStart();
    return AllocateSlow(size, scanned);
}

void* XentraCollectorAllocate(size_t size, bool scanned)
{
    // At least an object header, the part the object allocation leaves set.
    const size_t objectSize = size < 16 ? 16 : size;
    void* p = XentraCollectorAllocateObject(XentraCollectorFreeList(objectSize, scanned), objectSize, scanned);
    if (p)
        std::memset(p, 0, 16);
    return p;
}

void XentraCollectorRegisterFinalizer(XentraObject* object)
{
    GC_REGISTER_FINALIZER_NO_ORDER(object, &FinalizeProc, nullptr, nullptr, nullptr);
}

bool XentraCollectorRegisterThread()
{
    if (!GC_thread_is_registered())
    {
        GC_stack_base sb;
        if (GC_get_stack_base(&sb) != GC_SUCCESS)
            return false;
        int r = GC_register_my_thread(&sb);
        if (r != GC_SUCCESS && r != GC_DUPLICATE)
            return false;
    }
    if (!t_XentraFreeLists)
    {
        void** lists = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(kFreeLists * sizeof(void*)));
        if (lists)
            std::memset(lists, 0, kFreeLists * sizeof(void*));
        t_XentraFreeLists = lists;
    }
    if (!t_XentraPointerFreeLists)
        t_XentraPointerFreeLists = NewPointerFreeLists();
    return true;
}

void XentraCollectorUnregisterThread()
{
    if (void** lists = t_XentraFreeLists)
    {
        // The objects still on the lists become garbage and are reclaimed.
        t_XentraFreeLists = nullptr;
        GC_FREE(lists);
    }
    if (XentraPointerFreeLists* lists = t_XentraPointerFreeLists)
    {
        t_XentraPointerFreeLists = nullptr;
        DeletePointerFreeLists(lists);
    }
    if (GC_thread_is_registered())
        GC_unregister_my_thread();
}

bool XentraCollectorThreadRegistered() { return g_Started && GC_thread_is_registered(); }


// ---- public collector interface ----------------------------------------------

void xentra_gc_collect()
{
    if (!g_Started)
        return;
    GC_gcollect();
    GC_invoke_finalizers();
}

int64_t xentra_gc_get_heap_size() { return g_Started ? static_cast<int64_t>(GC_get_heap_size()) : 0; }

int64_t xentra_gc_get_used_size()
{
    return g_Started ? static_cast<int64_t>(GC_get_heap_size() - GC_get_free_bytes()) : 0;
}

namespace
{
// A free slot of the strong or the weak table, taken under the caller's lock
// of the tables; false, logged, before the runtime starts or once the table
// is full.
bool TakeHandleSlot(HandleTables& t, bool strong, uint32_t& index)
{
    if (!g_Started)
    {
        ErrorString("GC handle requested before the runtime was started");
        return false;
    }
    bool taken = strong ? TakeIndex(t.strongFree, t.strongUsed, reinterpret_cast<void**>(t.strong), true, index)
                        : TakeIndex(t.weakFree, t.weakUsed, reinterpret_cast<void**>(t.weak), false, index);
    if (!taken)
        ErrorString("Out of GC handles");
    return taken;
}
} // namespace

XentraGCHandle xentra_gchandle_new(XentraObject* object, bool pinned)
{
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    uint32_t index;
    if (!TakeHandleSlot(t, true, index))
        return kXentraNoHandle;
    t.strong[index >> kChunkShift][index & (kChunkSize - 1)] = object;
    MarkLive(t.strongLive, index, 1);
    return Encode(index, kKindStrong);
}

XentraGCHandle xentra_gchandle_new_weakref(XentraObject* object, bool trackResurrection)
{
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    uint32_t index;
    if (!TakeHandleSlot(t, false, index))
        return kXentraNoHandle;
    GC_hidden_pointer* slot = &t.weak[index >> kChunkShift][index & (kChunkSize - 1)];
    *slot = 0;
    if (object)
    {
        *slot = GC_HIDE_POINTER(object);
        // The collector tells a block's life by its start, and an object may
        // sit inside a block it shares (a list made with its owner).
        void* block = GC_base(object);
        if (!block)
            block = object;
        int r = trackResurrection ? GC_register_long_link(reinterpret_cast<void**>(slot), block)
                                  : GC_general_register_disappearing_link(reinterpret_cast<void**>(slot), block);
        if (r == GC_NO_MEMORY)
        {
            *slot = 0;
            t.weakFree.push_back(index);
            ErrorString("Out of memory for a weak GC handle");
            return kXentraNoHandle;
        }
    }
    MarkLive(t.weakLive, index, 1);
    return Encode(index, trackResurrection ? kKindWeakLong : kKindWeak);
}

XentraObject* xentra_gchandle_get_target(XentraGCHandle handle)
{
    uint32_t index, kind;
    if (!Decode(handle, index, kind))
        return nullptr;
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    if (kind == kKindStrong)
    {
        if (!IsLive(t.strongLive, index))
            return nullptr;
        return t.strong[index >> kChunkShift][index & (kChunkSize - 1)];
    }
    if (!IsLive(t.weakLive, index))
        return nullptr;
    WeakRead r = {&t.weak[index >> kChunkShift][index & (kChunkSize - 1)], nullptr};
    GC_call_with_alloc_lock(&ReadWeakLocked, &r);
    return static_cast<XentraObject*>(r.result);
}

void xentra_gchandle_free(XentraGCHandle handle)
{
    uint32_t index, kind;
    if (!Decode(handle, index, kind))
        return;
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    if (kind == kKindStrong)
    {
        if (!IsLive(t.strongLive, index))
            return;
        t.strong[index >> kChunkShift][index & (kChunkSize - 1)] = nullptr;
        t.strongLive[index] = 0;
        t.strongFree.push_back(index);
        return;
    }
    if (!IsLive(t.weakLive, index))
        return;
    t.weakLive[index] = 0;
    GC_hidden_pointer* slot = &t.weak[index >> kChunkShift][index & (kChunkSize - 1)];
    if (kind == kKindWeakLong)
        GC_unregister_long_link(reinterpret_cast<void**>(slot));
    else
        GC_unregister_disappearing_link(reinterpret_cast<void**>(slot));
    *slot = 0;
    t.weakFree.push_back(index);
}

bool xentra_gchandle_is_weak(XentraGCHandle handle)
{
    uint32_t index, kind;
    return Decode(handle, index, kind) && kind != kKindStrong;
}
