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

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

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

bool g_Started = false;

// The collector's heap at start: a game's first scenes allocate this much
// without a collection.
const size_t kInitialHeapBytes = 32u << 20;

// Per-thread free lists of small objects, one array per kind (scanned and
// pointer-free). The arrays live in an uncollectable block, which the
// collector traces, as its free lists must be.
enum { kKinds = 2 };
struct ThreadFreeLists
{
    void* lists[kKinds][GC_TINY_FREELISTS];
};
// Read at a fixed offset from the thread pointer (the runtime is linked into
// the executable), not through a lookup call on every allocation.
__attribute__((tls_model("initial-exec"))) thread_local ThreadFreeLists* t_FreeLists = nullptr;

// The collector runs incrementally (GC_ENABLE_INCREMENTAL in the
// environment): a change of a free list must then be reported to it.
bool g_Incremental = false;

// One byte past the end, as the collector expects with interior pointers
// recognised.
inline size_t GranulesOf(size_t size) { return (size + 1 + GC_GRANULE_BYTES - 1) / GC_GRANULE_BYTES; }

// Zeroes what the collector leaves set: a scanned object comes cleared but
// for its free-list link, a pointer-free one not at all.
inline void* Cleared(void* p, size_t size, bool scanned)
{
    if (scanned)
        static_cast<void**>(p)[0] = nullptr;
    else
        std::memset(p, 0, size);
    return p;
}

// Every allocation the thread's free lists do not serve at once: large
// objects, unregistered threads, empty lists (refilled by the collector's
// own macro, which may collect), its counters, and incremental mode.
__attribute__((noinline)) void* AllocateSlow(size_t size, bool scanned)
{
    const size_t granules = GranulesOf(size);
    void* result;
    if (!t_FreeLists || granules >= GC_TINY_FREELISTS)
        result = scanned ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
    else if (scanned)
        GC_FAST_MALLOC_GRANS(result, granules, t_FreeLists->lists[0], 0, GC_I_NORMAL, GC_malloc(size), (void)0);
    else
        GC_FAST_MALLOC_GRANS(result, granules, t_FreeLists->lists[1], 0, GC_I_PTRFREE, GC_malloc_atomic(size), (void)0);
    return result ? Cleared(result, size, scanned) : nullptr;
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

void FinalizerLoop()
{
    XentraCollectorRegisterThread();
    FinalizerThread& f = Finalizers();
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(f.mutex);
            f.wake.wait(lock, [&] { return f.pending || f.quit; });
            if (f.quit)
                break;
            f.pending = false;
        }
        GC_invoke_finalizers();
    }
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
    GC_INIT();
    g_Incremental = GC_is_incremental_mode() != 0;
    GC_allow_register_threads();
    if (GC_get_heap_size() < kInitialHeapBytes)
        GC_expand_hp(kInitialHeapBytes - GC_get_heap_size());
    XentraCollectorRegisterThread();
    FinalizerThread& f = Finalizers();
    f.quit = false;
    f.thread = std::thread(&FinalizerLoop);
    g_Started = true;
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

void* XentraCollectorAllocate(size_t size, bool scanned)
{
    if (__builtin_expect(!g_Started, 0))
        return RefuseAllocationBeforeStart();
    // The common case: the thread's list of the size holds an object (any
    // value above the collector's counters and markers is one), taken off
    // as the collector's own fast path does. Outside incremental mode the
    // change report that path makes does nothing, so it is left out.
    const size_t granules = GranulesOf(size);
    ThreadFreeLists* lists = t_FreeLists;
    if (__builtin_expect(lists != nullptr && granules < GC_TINY_FREELISTS && !g_Incremental, 1))
    {
        void** list = &lists->lists[scanned ? 0 : 1][granules];
        void* entry = *list;
        if (__builtin_expect(reinterpret_cast<GC_word>(entry) > GC_TINY_FREELISTS + 1, 1))
        {
            void* next = *static_cast<void**>(entry);
            *list = next;
            GC_reachable_here(next);
            return Cleared(entry, size, scanned);
        }
    }
    return AllocateSlow(size, scanned);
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
    if (!t_FreeLists)
    {
        t_FreeLists = static_cast<ThreadFreeLists*>(GC_MALLOC_UNCOLLECTABLE(sizeof(ThreadFreeLists)));
        if (t_FreeLists)
            std::memset(t_FreeLists, 0, sizeof(ThreadFreeLists));
    }
    return true;
}

void XentraCollectorUnregisterThread()
{
    if (t_FreeLists)
    {
        // The objects still on the lists become garbage and are reclaimed.
        GC_FREE(t_FreeLists);
        t_FreeLists = nullptr;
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

XentraGCHandle xentra_gchandle_new(XentraObject* object, bool pinned)
{
    if (!g_Started)
    {
        ErrorString("GC handle requested before the runtime was started");
        return kXentraNoHandle;
    }
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    uint32_t index;
    if (!TakeIndex(t.strongFree, t.strongUsed, reinterpret_cast<void**>(t.strong), true, index))
    {
        ErrorString("Out of GC handles");
        return kXentraNoHandle;
    }
    t.strong[index >> kChunkShift][index & (kChunkSize - 1)] = object;
    MarkLive(t.strongLive, index, 1);
    return Encode(index, kKindStrong);
}

XentraGCHandle xentra_gchandle_new_weakref(XentraObject* object, bool trackResurrection)
{
    if (!g_Started)
    {
        ErrorString("GC handle requested before the runtime was started");
        return kXentraNoHandle;
    }
    HandleTables& t = Handles();
    Mutex::AutoLock lock(t.mutex);
    uint32_t index;
    if (!TakeIndex(t.weakFree, t.weakUsed, reinterpret_cast<void**>(t.weak), false, index))
    {
        ErrorString("Out of GC handles");
        return kXentraNoHandle;
    }
    GC_hidden_pointer* slot = &t.weak[index >> kChunkShift][index & (kChunkSize - 1)];
    *slot = 0;
    if (object)
    {
        *slot = GC_HIDE_POINTER(object);
        int r = trackResurrection ? GC_register_long_link(reinterpret_cast<void**>(slot), object)
                                  : GC_general_register_disappearing_link(reinterpret_cast<void**>(slot), object);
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
