/*
 * Routes labelled requests for memory. The first request builds the manager in a static arena with
 * only its fallback allocator; the main thread's first attach then creates the other allocators,
 * fills the label table and publishes the direct ones. From then on a small request with a direct
 * allocator is served without touching the manager, and the rest go through Allocate, which
 * handles temporary memory, custom labels and failures. A free tries the label's own allocator
 * first and searches for the owner only if that one refuses the pointer. When the main thread
 * detaches, the labels return to the fallback allocator.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "Runtime/Allocator/AllocatorConsole.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/VelmoDefaultAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Filled by position, not by id: the list must name the labels in ascending order from 0 without
// gaps, or GetMemLabelName returns a neighbour's name.
const char* const kLabelNames[kMemLabelCount] = {
#define VELMO_MEM_LABEL(id, name) #name,
#include "Runtime/Allocator/MemLabels.def"
#undef VELMO_MEM_LABEL
};

const int kLogModeOutOfMemory = 0x8011;
const size_t kOverflowMargin = 65537;
const size_t kOutOfMemoryBufferSize = 32 * 1024;

typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;
typedef MemoryManager::DefaultAllocator DefaultAllocator;

// Room for the manager and the allocators of either configuration (each
// placed on a 64-byte boundary); the default one is the larger.
constexpr size_t ArenaShare(size_t size) { return (size + 63) & ~size_t(63); }
const size_t kArenaSize = 128 * 1024;
// ArenaShare repeats the rounding of ArenaAllocate, so the sum matches what start-up takes. The
// four DefaultAllocator shares are the general, game object, graphics and profiler ones; an
// allocator added to InitializeAllocators needs its share here too.
static_assert(ArenaShare(sizeof(MemoryManager)) + ArenaShare(sizeof(FallbackAllocator)) + 4 * ArenaShare(sizeof(DefaultAllocator)) +
                      2 * ArenaShare(sizeof(ThreadsafeLinearAllocator)) + ArenaShare(sizeof(IphoneNewLabelAllocator)) +
                      ArenaShare(sizeof(TLSAllocator<StackAllocator>)) <=
                  kArenaSize,
              "the allocators of the default configuration fit the arena");
// Static storage, so it exists before any constructor of a global runs and may ask for memory. The
// manager must stay the first object in it, because IsProcessManager compares addresses.
alignas(64) char s_Arena[kArenaSize];
std::atomic<MemoryManager*> s_MemoryManager{nullptr};
// The process-wide manager's direct allocators, where the label entry points
// reach them with one load rather than two in a row (the manager, then its
// table).
std::atomic<DefaultAllocator*> s_DirectAllocators[kMemLabelCount];

// A manager built in another arena must leave s_DirectAllocators alone, since that table serves
// the global entry points.
inline bool IsProcessManager(const MemoryManager* m) { return static_cast<const void*>(m) == static_cast<const void*>(s_Arena); }

inline bool IsCustom(MemLabelId label) { return label.identifier >= kMemLabelCount; }

// Refuses sizes within 65,552 bytes of the largest size value; on success
// yields the alignment raised to a multiple of 16.
bool CheckSize(size_t size, size_t align, int options, int* alignOut)
{
    // Setting the low four bits gives at least 16: align 0, 8 or 16 yields 15 and so 16, while 64
    // yields 63 and so 64.
    size_t a = (align ? align - 1 : 0) | 15;
    // A size that passes can have the alignment mask and the margin added without wrapping. The
    // cap of 2^30 lets the alignment be handed on as an int.
    if (size > SIZE_MAX - a - kOverflowMargin || a + 1 > size_t(1) << 30)
    {
        // A caller that accepts null gets a warning; for the others the overflow is fatal.
        LogMessage("Overflow in memory allocator.", 0, "", __LINE__, (options & kAllocateOptionReturnNullIfOutOfMemory) ? kLogModeWarning : kLogModeFatal, 0, 0, nullptr);
        return false;
    }
    *alignOut = int(a + 1);
    return true;
}
} // namespace

// Threads started before the process's first allocation may make theirs at
// once: one builds the manager in the arena, the others wait for it.
__attribute__((noinline)) static void CreateMemoryManager()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const size_t managerSize = (sizeof(MemoryManager) + 63) & ~size_t(63);
        // The release store comes after the constructor has finished, so a thread that loads the
        // pointer with acquire sees a complete manager. The allocators get what is left of the
        // arena behind it.
        s_MemoryManager.store(new (s_Arena) MemoryManager(s_Arena + managerSize, kArenaSize - managerSize), std::memory_order_release);
    });
}

enum : int { kHeapTrimThreshold = 64 * 1024 * 1024, kHeapMapThreshold = 8 * 1024 * 1024 };

// The allocation entry points below reach the manager without a call.
static inline MemoryManager& Manager()
{
    MemoryManager* manager = s_MemoryManager.load(std::memory_order_acquire);
    if (__builtin_expect(manager == nullptr, 0))
    {
        CreateMemoryManager();
        // Another thread may have built the manager, so the pointer is read again; call_once
        // returns only when construction is done.
        manager = s_MemoryManager.load(std::memory_order_acquire);
    }
    return *manager;
}

MemoryManager& GetMemoryManager()
{
    return Manager();
}

// The label entry points' path, taken inline by them.
__attribute__((always_inline)) static inline void* AllocateThroughLabel(MemoryManager& m, size_t size, size_t align, MemLabelId label,
                                                                        int options, const char* file, int line)
{
    // With a direct allocator the else branch is skipped, so a failed AllocateBlock goes straight
    // to Allocate, which tries again and reports. Passing 16 is enough because DirectAllocator
    // gives null for larger alignments.
    if (DefaultAllocator* direct = m.DirectAllocator(size, align, label))
    {
        if (void* p = direct->AllocateBlock(size, 16))
            return p;
    }
    else if (void* p = m.AllocateRegular(size, align, label))
        return p;
    return m.Allocate(size, align, label, options, file, line);
}

__attribute__((always_inline)) static inline void FreeThroughLabel(MemoryManager& m, void* p, MemLabelId label)
{
    // A false result means the label's allocator did not free the pointer. Deallocate then looks
    // for the real owner, so a block freed under a label other than its own still finds its way
    // back.
    if (DefaultAllocator* direct = m.DirectAllocator(label))
    {
        if (direct->FreeBlock(p))
            return;
    }
    else if (m.DeallocateRegular(p, label))
        return;
    m.Deallocate(p, label);
}

MemoryManager::MemoryManager(void* arena, size_t arenaSize)
    : m_Allocators()
    , m_AllocatorCount(0)
    , m_MainThreadInitialized(false)
    , m_AllocatorsReady(false)
    , m_SingleAllocatorMode(false)
    , m_ThreadAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_EarlyTempAllocations(0)
    , m_ArenaCursor(static_cast<char*>(arena))
    , m_ArenaEnd(static_cast<char*>(arena) + arenaSize)
{
    // The engine frees and reallocates in waves (level loads, object churn):
    // the system heap keeps what a wave released instead of returning the top
    // of the heap after each large free and faulting it in again on the next,
    // and serves blocks up to a few megabytes (hierarchy blocks, arrays that
    // grow by doubling) from the heap rather than from fresh mappings.
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    // With glibc, setting these values also turns off its automatic adjustment of the thresholds,
    // so they stay as given here.
    mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
    // Takes the first share of the arena. It serves requests made before InitializeAllocators and
    // after the main thread has detached, so it is destroyed last, in the destructor.
    m_FallbackAllocator = ArenaNew<FallbackAllocator>(size_t(1024 * 1024), size_t(0), true, nullptr, "ALLOC_FALLBACK");
    // Links the custom slots into a free list: slot 0 holds 1, slot 1 holds 2, and slot 511 holds
    // 512, which ends the list. Any value above 512 is an allocator's address.
    for (int i = 0; i < kCustomLabelSlots; ++i)
        m_CustomAllocators[i] = uintptr_t(i + 1);
    for (LabelEntry& e : m_Labels)
        e = LabelEntry{m_FallbackAllocator, 0};
    for (DefaultAllocator*& d : m_DirectAllocators)
        d = nullptr;
}

MemoryManager::~MemoryManager()
{
    // Detaching on the main thread destroys the allocators in m_Allocators; the fallback allocator
    // is not among them and is destroyed separately below.
    if (m_AllocatorsReady && CurrentThreadIsMainThread())
        DetachCurrentThread();
    m_FallbackAllocator->~FallbackAllocator();
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const { return m_FallbackAllocator; }

// Hands out arena space in one direction only; nothing gives it back. A cursor 100 bytes past a
// 64-byte boundary moves to 128 before the object is placed.
void* MemoryManager::ArenaAllocate(size_t size)
{
    char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_ArenaCursor) + 63) & ~uintptr_t(63));
    if (p + size > m_ArenaEnd)
        __builtin_trap(); // the arena is sized for both configurations
    m_ArenaCursor = p + size;
    return p;
}

// The object's memory belongs to the arena, so it must be ended by an explicit destructor call,
// never by delete.
template<class T, class... Args>
T* MemoryManager::ArenaNew(Args&&... args)
{
    return new (ArenaAllocate(sizeof(T))) T(static_cast<Args&&>(args)...);
}

// The order of registration counts: index 0 serves single-allocator mode, FindOwner asks in this
// order, and destruction runs in reverse.
void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_AllocatorCount >= kMaxAllocators)
        __builtin_trap();
    m_Allocators[m_AllocatorCount++] = allocator;
}

// ---------------------------------------------------------------------------
// Start-up and threads

void MemoryManager::InitializeAllocators(const MemoryManagerOptions& options)
{
    // The debug allocator has to be registered first, because in single-allocator mode regular
    // labels are served by m_Allocators[0].
    if (options.debugAllocator)
    {
        BaseAllocator* debug = ArenaNew<DebugAllocator>("ALLOC_DEBUG", options.debugProtectionMode);
        AddAllocator(debug);
        for (LabelEntry& e : m_Labels)
            e.allocator = debug;
        m_SingleAllocatorMode = true;
    }
    if (!m_SingleAllocatorMode)
    {
        BaseAllocator* def = ArenaNew<DefaultAllocator>("ALLOC_DEFAULT");
        AddAllocator(def);
        // Every label gets the general allocator first; the assignments below then override single
        // labels, so this loop must stay ahead of them.
        for (LabelEntry& e : m_Labels)
            e.allocator = def;

        BaseAllocator* job = ArenaNew<ThreadsafeLinearAllocator>(256 * 1024, 64, "ALLOC_TEMP_JOB");
        AddAllocator(job);
        m_Labels[kMemTempJobAllocId].allocator = job;

        BaseAllocator* background = ArenaNew<ThreadsafeLinearAllocator>(1024 * 1024, 64, "ALLOC_TEMP_BACKGROUND_JOB");
        AddAllocator(background);
        m_Labels[kMemTempBackgroundJobAllocId].allocator = background;

        BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
        AddAllocator(newDelete);
        m_Labels[kMemNewDeleteId].allocator = newDelete;

        BaseAllocator* gameObject = ArenaNew<DefaultAllocator>("ALLOC_GAMEOBJECT");
        AddAllocator(gameObject);
        m_Labels[kMemBaseObjectId].allocator = gameObject;

        BaseAllocator* gfx = ArenaNew<DefaultAllocator>("ALLOC_GFX");
        AddAllocator(gfx);
        for (int id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId})
            m_Labels[id].allocator = gfx;

        BaseAllocator* profiler = ArenaNew<DefaultAllocator>("ALLOC_PROFILER");
        AddAllocator(profiler);
        for (int id : {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId})
            m_Labels[id].allocator = profiler;

        // Bootstrap blocks keep the same allocator before, during and after the life of the
        // others, so they can outlast the main thread's detach.
        m_Labels[kMemBootstrapId].allocator = m_FallbackAllocator;
    }
    // Created in single-allocator mode as well, since Allocate uses it without a null test once
    // the allocators are ready. No thread registers a stack in that mode, so temporary requests
    // move on to the overflow label and reach the debug allocator.
    m_ThreadAllocator = ArenaNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    // The second value is the label CrossThreadLabel gives for temporary memory that has to be
    // used on more than one thread.
    m_Labels[kMemTempAllocId] = LabelEntry{m_ThreadAllocator, kMemTempJobAllocId};
    AddAllocator(m_ThreadAllocator);
    m_MainThreadInitialized = true;
    // Copies from m_Labels, so the label table must be final by now. The ready flag comes last
    // because it opens the paths that rely on everything above.
    SetDirectAllocators();
    m_AllocatorsReady = true;
}

void MemoryManager::SetDirectAllocators()
{
    for (int id = 0; id < kMemLabelCount; ++id)
    {
        // Temporary labels are left out because they need the overflow handling of Allocate and
        // Reallocate. In single-allocator mode the table stays empty.
        bool regular = !m_SingleAllocatorMode && id > kMemTempBackgroundJobAllocId;
        // The cast gives null for a label whose allocator is of another type; such a label is
        // served through the virtual interface instead.
        m_DirectAllocators[id] = regular ? dynamic_cast<DefaultAllocator*>(m_Labels[id].allocator) : nullptr;
        if (IsProcessManager(this))
            s_DirectAllocators[id].store(m_DirectAllocators[id], std::memory_order_release);
    }
}

static MemoryManagerOptions ReadCommandLineOptions()
{
    MemoryManagerOptions options;
    if (HasCommandLineArgument("debugallocator"))
    {
        options.debugAllocator = true;
        core::string value = GetFirstValueForCommandLineArgument("debugallocator");
        char first = value.empty() ? '\0' : value.c_str()[0];
        // Only the first character counts: "0" gives mode 0, "1" or "10" gives mode 1, and
        // anything else, an absent value included, gives mode 2.
        options.debugProtectionMode = first == '0' ? 0 : first == '1' ? 1 : 2;
    }
    // "systemallocator" is accepted; it selects the same allocators.
    (void)HasCommandLineArgument("systemallocator");
    return options;
}

void MemoryManager::AttachCurrentThread(size_t stackSize)
{
    // The command line is read only for the attach that sets up the allocators. Later attaches
    // pass default options, which are then ignored.
    bool initialize = CurrentThreadIsMainThread() && !m_MainThreadInitialized;
    AttachCurrentThread(stackSize, initialize ? ReadCommandLineOptions() : MemoryManagerOptions());
}

void MemoryManager::AttachCurrentThread(size_t stackSize, const MemoryManagerOptions& options)
{
    bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !m_MainThreadInitialized)
        InitializeAllocators(options);
    // A second attach of the same thread does nothing. A thread that attaches before the main
    // thread has set up the allocators gets no stack, and its temporary requests take the overflow
    // label until it attaches again.
    if (m_SingleAllocatorMode || !m_ThreadAllocator || m_ThreadAllocator->GetCurrentAllocator())
        return;
    // This request uses the manager itself, so it must come after InitializeAllocators.
    void* storage = AllocateObjectWithLabel(sizeof(StackAllocator), kMemManager, alignof(StackAllocator), "", __LINE__);
    if (!storage)
        return;
    StackAllocator* stack = new (storage) StackAllocator(stackSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_ThreadAllocator->RegisterThread(stack);
}

// Any thread gives up its registration with each allocator. Only the main thread goes on to tear
// the allocators down, so other threads should have detached before it.
void MemoryManager::DetachCurrentThread()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->UnregisterThread();
    if (!CurrentThreadIsMainThread())
        return;
    // Routing is switched off before anything is destroyed: with the flag down and both direct
    // tables empty, new requests go to the fallback allocator. m_MainThreadInitialized stays true,
    // so a later attach does not build the allocators a second time.
    m_ThreadAllocator = nullptr;
    m_AllocatorsReady = false;
    for (DefaultAllocator*& d : m_DirectAllocators)
        d = nullptr;
    if (IsProcessManager(this))
        for (std::atomic<DefaultAllocator*>& d : s_DirectAllocators)
            d.store(nullptr, std::memory_order_release);
    for (int i = m_AllocatorCount - 1; i >= 0; --i)
    {
        // The objects live in the arena, so only their destructors run, the last one created
        // first.
        m_Allocators[i]->~BaseAllocator();
        m_Allocators[i] = nullptr;
    }
    m_AllocatorCount = 0;
    m_SingleAllocatorMode = false;
    for (LabelEntry& e : m_Labels)
        e = LabelEntry{m_FallbackAllocator, 0};
}

void MemoryManager::FrameEnd(bool cleanup)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->OnFrameEnd(cleanup);
}

void MemoryManager::FrameEndForCurrentThread()
{
    // The pointer is null before start-up and after the main thread's detach, and the call then
    // does nothing.
    if (m_ThreadAllocator)
        m_ThreadAllocator->OnFrameEnd(false);
}

void MemoryManager::InitializeMainThread()
{
    MemoryManager& m = GetMemoryManager();
    // Repeated calls have no effect once the allocators exist. The attach sets them up only on the
    // main thread; called from another thread before that, it leaves them unbuilt.
    if (!m.m_MainThreadInitialized)
        m.AttachCurrentThread(kMainThreadStackSize);
}

void MemoryManager::AttachThread(size_t stackSize) { GetMemoryManager().AttachCurrentThread(stackSize); }
void MemoryManager::DetachThread() { GetMemoryManager().DetachCurrentThread(); }
void MemoryManager::OnFrameEnd(bool cleanup) { GetMemoryManager().FrameEnd(cleanup); }
void MemoryManager::OnFrameEndForThread() { GetMemoryManager().FrameEndForCurrentThread(); }
BaseAllocator* MemoryManager::GetAllocatorForLabel(MemLabelId label) { return GetMemoryManager().AllocatorForLabel(label); }
MemLabelId MemoryManager::GetCrossThreadLabel(MemLabelId label) { return GetMemoryManager().CrossThreadLabel(label); }

// ---------------------------------------------------------------------------
// Routing

BaseAllocator* MemoryManager::AllocatorForLabel(MemLabelId label) const
{
    if (IsCustom(label))
    {
        // Custom labels continue after the built-in ones: with 144 of those, label 144 is slot 0
        // and label 150 is slot 6.
        int slot = label.identifier - kMemLabelCount;
        if (slot >= kCustomLabelSlots)
            return nullptr;
        uintptr_t value = m_CustomAllocators[slot];
        // A value up to 512 is a link of the free list, so the label is not in use and has no
        // allocator.
        return value <= uintptr_t(kCustomLabelSlots) ? nullptr : reinterpret_cast<BaseAllocator*>(value);
    }
    if (label.identifier < 0)
        return nullptr;
    return RegularAllocatorForLabel(label);
}

// Indexes the table without a check, so the label must be a built-in one. The mode is tested first
// because the temporary label's entry names the thread allocator even in single-allocator mode.
BaseAllocator* MemoryManager::RegularAllocatorForLabel(MemLabelId label) const
{
    if (m_SingleAllocatorMode)
        return m_Allocators[0];
    return m_Labels[label.identifier].allocator;
}

MemLabelId MemoryManager::CrossThreadLabel(MemLabelId label) const
{
    if (label.identifier < 0 || IsCustom(label))
        return label;
    // Zero means the label may be used across threads as it is; start-up gives a substitute to the
    // temporary label alone.
    int32_t substitute = m_Labels[label.identifier].substitute;
    return substitute ? MemLabelId{substitute} : label;
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // Runs at most twice: only the temporary label continues, and it has become the overflow label
    // by then.
    for (;;)
    {
        // An empty request becomes one byte, so it yields an address that can be freed like any
        // other.
        if (size == 0)
            size = 1;
        int alignment;
        if (!CheckSize(size, align, options, &alignment))
            return nullptr;
        if (!m_AllocatorsReady)
        {
            // The label does not matter yet. Temporary requests are counted here, and Deallocate
            // takes them off again while the allocators are still not ready.
            void* p = m_FallbackAllocator->Allocate(size, alignment);
            if (IsTempLabel(label))
                m_EarlyTempAllocations.fetch_add(1, std::memory_order_relaxed);
            return p;
        }
        if (label.identifier == kMemTempAllocId)
        {
            // The calling thread's stack, without a virtual call.
            StackAllocator* stack = m_ThreadAllocator->GetCurrentAllocator();
            // The stack is null for a thread that never attached and in single-allocator mode.
            // That case and a full stack both lead to the overflow label.
            if (void* p = stack ? stack->Allocate(size, alignment) : nullptr)
                return p;
            label = kMemTempOverflow;
            continue;
        }
        BaseAllocator* allocator = AllocatorForLabel(label);
        if (!allocator)
        {
            char message[96];
            snprintf(message, sizeof(message), "Allocation with memory label %d, which has no allocator.", label.identifier);
            LogMessage(message, 0, "", __LINE__, kLogModeError, 0, 0, nullptr);
            return nullptr;
        }
        void* p = allocator->Allocate(size, alignment);
        // A caller that accepts null is spared the report. ReportOutOfMemory depends on this when
        // it asks for its own buffer.
        if (!p && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            ReportOutOfMemory(size, size_t(alignment), label, line, file);
        return p;
    }
}

// Asks each allocator in turn, so it is meant for pointers their label could not place. Null means
// that no allocator claims the pointer: it may come straight from the system heap or lie in
// another thread's stack.
BaseAllocator* MemoryManager::FindOwner(const void* p)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        BaseAllocator* a = m_Allocators[i];
        if (a->IsAvailable() && a->Contains(p))
            return a;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        // The lock keeps the custom slots from changing during the walk. Values up to 512 are list
        // links and must not be used as addresses.
        Mutex::AutoLock lock(m_CustomLabelMutex);
        for (uintptr_t value : m_CustomAllocators)
        {
            if (value > uintptr_t(kCustomLabelSlots) && reinterpret_cast<BaseAllocator*>(value)->Contains(p))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    if (m_ThreadAllocator && m_ThreadAllocator->Contains(p))
        return m_ThreadAllocator;
    return nullptr;
}

// While the allocators are not ready, a pointer without an owner is left alone instead of being
// passed to the system heap.
void MemoryManager::ReleaseForeign(void* p)
{
    if (BaseAllocator* owner = FindOwner(p))
        owner->Deallocate(p);
    else if (m_AllocatorsReady)
        free(p); // handed over from the system heap
}

void MemoryManager::Deallocate(void* p, MemLabelId label)
{
    if (!p)
        return;
    if (!m_AllocatorsReady)
    {
        if (IsTempLabel(label))
            m_EarlyTempAllocations.fetch_sub(1, std::memory_order_relaxed);
        ReleaseForeign(p);
        return;
    }
    if (label.identifier == kMemTempAllocId)
    {
        StackAllocator* stack = m_ThreadAllocator->GetCurrentAllocator();
        if (stack && stack->TryDeallocate(p))
            return;
        // Made on another thread: freed into whichever overflow allocator it
        // spilled into. A block inside another thread's stack can only go
        // back on that thread; it stays there rather than reach the system
        // heap.
        if (BaseAllocator* owner = FindOwner(p))
            owner->Deallocate(p);
        else
            LogMessage("A temporary allocation was freed on another thread than the one whose stack holds it; it stays allocated.", 0, "", __LINE__,
                       kLogModeError, 0, 0, nullptr);
        return;
    }
    // The label is only a first guess. If its allocator does not recognise the pointer, the owner
    // is searched for.
    BaseAllocator* allocator = AllocatorForLabel(label);
    if (!allocator || !allocator->TryDeallocate(p))
        ReleaseForeign(p);
}

// A temporary block made on another thread: one that spilled into an
// overflow allocator moves into this thread's temporary memory; one inside
// another thread's stack can only be resized there, so it is reported and
// left as it was.
void* MemoryManager::ReallocateForeignTemporary(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file,
                                                int line)
{
    BaseAllocator* owner = FindOwner(p);
    if (!owner)
    {
        LogMessage("A temporary allocation was reallocated on another thread than the one whose stack holds it; it is left unchanged.", 0, "",
                   __LINE__, kLogModeError, 0, 0, nullptr);
        return nullptr;
    }
    // The new block is made before the old one is touched, so a failure leaves the caller's data
    // as it was.
    void* n = Allocate(size, align, label, options, file, line);
    if (!n)
        return nullptr;
    const size_t oldSize = owner->GetPtrSize(p);
    // Copies the smaller of the two sizes: going from 100 to 40 bytes copies 40, and going from 40
    // to 100 also copies 40.
    memcpy(n, p, oldSize < size ? oldSize : size);
    owner->Deallocate(p);
    return n;
}

// Follows realloc: a null pointer allocates, and size 0 frees and returns null. On failure the
// result is null as well, so callers must keep the old pointer until they have checked it.
void* MemoryManager::Reallocate(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (!p)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    int alignment;
    if (!CheckSize(size, align, options, &alignment))
        return nullptr;
    // Blocks the manager handed out before start-up came from the fallback allocator, whatever
    // their label.
    if (!m_AllocatorsReady)
        return m_FallbackAllocator->Reallocate(p, size, alignment);

    if (label.identifier == kMemTempAllocId)
    {
        StackAllocator* stack = m_ThreadAllocator->GetCurrentAllocator();
        // Only the stack that holds a block can resize it. A block that had spilled into an
        // overflow allocator also takes this way, even on its own thread.
        if (!stack || !stack->Contains(p))
            return ReallocateForeignTemporary(p, size, align, label, options, file, line);
    }
    if (IsTempLabel(label))
    {
        // Two attempts at most: the label's own allocator, then the overflow one. A request that
        // already carries the overflow label gets a single attempt, and a report after the second
        // attempt names the overflow label.
        for (bool retried = false;; retried = true)
        {
            BaseAllocator* allocator = label.identifier == kMemTempAllocId ? m_ThreadAllocator : RegularAllocatorForLabel(label);
            if (void* n = allocator->Reallocate(p, size, alignment))
                return n;
            if (retried || label.identifier == kMemTempOverflowId)
                break;
            label = kMemTempOverflow;
        }
        if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
            ReportOutOfMemory(size, size_t(alignment), label, line, file);
        return nullptr;
    }

    BaseAllocator* allocator = AllocatorForLabel(label);
    // Only the owner may resize a block, so ownership is checked before the call.
    if (allocator && allocator->Contains(p))
    {
        void* n = allocator->Reallocate(p, size, alignment);
        if (!n && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            ReportOutOfMemory(size, size_t(alignment), label, line, file);
        return n;
    }
    // Owned by another allocator: move it into this label's allocator.
    void* n = Allocate(size, align, label, options, file, line);
    if (!n)
        return nullptr;
    BaseAllocator* owner = FindOwner(p);
    // Without an owner the block is taken to come from the system heap, which knows its usable
    // size. That can exceed what was asked for, but all of it may be read.
    size_t oldSize = owner ? owner->GetPtrSize(p) : malloc_usable_size(p);
    memcpy(n, p, oldSize < size ? oldSize : size);
    ReleaseForeign(p);
    return n;
}

void* MemoryManager::AllocateForLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    return AllocateThroughLabel(*this, size, align, label, options, file, line);
}

void MemoryManager::FreeForLabel(void* p, MemLabelId label)
{
    FreeThroughLabel(*this, p, label);
}

// ---------------------------------------------------------------------------
// Out of memory

void MemoryManager::ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    char stackBuffer[512];
    // Asks for the buffer with the option to return null, so a failure here cannot call this
    // function again. The small buffer on the stack then takes its place.
    char* heapBuffer = static_cast<char*>(Allocate(kOutOfMemoryBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    size_t capacity = heapBuffer ? kOutOfMemoryBufferSize : sizeof(stackBuffer);
    const char* labelName = GetMemLabelName(label);

    int n = snprintf(buffer, capacity,
                     "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                     size, align, labelName, line, file ? file : "");
    // A text that was cut off, for instance by a long file name, is replaced by a fixed one that
    // needs no formatting.
    if (n < 0 || size_t(n) >= capacity)
    {
        const char* text = "Could not allocate memory: System out of memory!\n";
        AllocatorConsolePrint("%s", text);
        LogMessage(text, 0, "", __LINE__, kLogModeOutOfMemory, 0, 0, nullptr);
    }
    else if (!heapBuffer)
    {
        AllocatorConsolePrint("%s", buffer);
        LogMessage(buffer, 0, "", __LINE__, kLogModeOutOfMemory, 0, 0, nullptr);
    }
    else
    {
        size_t used = size_t(n);
        const char* overview = "Memory overview\n\n";
        // The heading has 17 characters, so at least 18 bytes must be left to hold its terminator
        // too.
        if (capacity - used > 17)
        {
            memcpy(buffer + used, overview, strlen(overview) + 1);
            used += strlen(overview);
            for (int i = 0; i < m_AllocatorCount; ++i)
            {
                BaseAllocator* a = m_Allocators[i];
                char lineText[256];
                int len = snprintf(lineText, sizeof(lineText), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                                   a->GetName(), a->GetAllocatedBytes(), a->GetPeakAllocatedBytes(), a->GetReservedBytes());
                if (len < 0 || size_t(len) >= sizeof(lineText))
                    continue;
                // The terminator needs a byte as well: with 32,768 bytes and 32,700 used, a line
                // of 67 characters fits and one of 68 ends the list.
                if (used + size_t(len) >= capacity)
                    break;
                memcpy(buffer + used, lineText, size_t(len) + 1);
                used += size_t(len);
            }
        }
        // The text goes through "%s" so that a percent sign in a file or allocator name is not
        // read as a format.
        AllocatorConsolePrint("%s", buffer);
        LogMessage(buffer, 0, "", __LINE__, kLogModeOutOfMemory, 0, 0, nullptr);
        // Comes after the log call, which still reads the buffer. If the buffer had spilled out of
        // the stack, Deallocate finds its owner.
        Deallocate(heapBuffer, kMemTempAlloc);
    }
}

// ---------------------------------------------------------------------------
// Entry points

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return kLabelNames[label.identifier];
    return "Custom";
}

__attribute__((noinline)) static void* AllocateWithLabelSlow(size_t size, size_t align, MemLabelId label, int options, const char* file,
                                                             int line)
{
    return AllocateThroughLabel(Manager(), size, align, label, options, file, line);
}

void* AllocateWithLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // Turns away size 0 too, since 0 - 1 wraps to the largest value; Allocate then makes it one
    // byte.
    if (MemoryManager::IsDirectRequest(size, align, label))
    {
        // Null until the allocators are set up, again after the main thread's detach, and for
        // labels without a direct allocator. Those all take the slow path.
        if (DefaultAllocator* direct = s_DirectAllocators[label.identifier].load(std::memory_order_acquire))
        {
            if (void* p = direct->AllocateBlock(size, 16))
                return p;
            return Manager().Allocate(size, align, label, options, file, line);
        }
    }
    return AllocateWithLabelSlow(size, align, label, options, file, line);
}

void* AllocateObjectWithLabel(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    // Skips the direct path and does not accept null, so running out of memory is reported here
    // before null comes back.
    return GetMemoryManager().Allocate(size, align, label, kAllocateOptionNone, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, align, label, options, file, line);
}

__attribute__((noinline)) static void FreeWithLabelSlow(void* ptr, MemLabelId label)
{
    if (ptr)
        FreeThroughLabel(Manager(), ptr, label);
}

// The common free calls nothing but the system heap's free, so it keeps all
// it needs in scratch registers; anything else goes the whole way.
void FreeWithLabel(void* ptr, MemLabelId label)
{
    // The unsigned comparison covers both ends: label -1 becomes 4,294,967,295 and fails the test
    // just as custom labels do.
    if (__builtin_expect(ptr && unsigned(label.identifier) < unsigned(kMemLabelCount), 1))
    {
        if (DefaultAllocator* direct = s_DirectAllocators[label.identifier].load(std::memory_order_acquire))
        {
            // The address to release is the one returned here, not the caller's pointer. Null
            // sends the pointer to the slow path, which looks for another owner.
            if (void* raw = direct->TakeBlockToFree(ptr))
            {
                LowLevelAllocator::Free(raw);
                return;
            }
        }
    }
    FreeWithLabelSlow(ptr, label);
}

void FreeWithLabelNoThrow(void* ptr, MemLabelId label) noexcept
{
    if (ptr)
        GetMemoryManager().Deallocate(ptr, label);
}

void* AllocateZeroedArray(size_t count, size_t elementSize)
{
    // Dividing avoids the overflow that a product would hide: with a 64-bit size and 16-byte
    // elements, 2^60 elements are refused and one fewer passes. Element size 0 is tested first to
    // avoid dividing by zero.
    if (elementSize && count > SIZE_MAX / elementSize)
    {
        LogMessage("Overflow in memory allocator.", 0, "", __LINE__, kLogModeFatal, 0, 0, nullptr);
        return nullptr;
    }
    // The memory comes from the system heap and belongs to no label. If it is freed through one
    // once the allocators are ready, ReleaseForeign finds no owner and passes it to free.
    return calloc(count, elementSize);
}
