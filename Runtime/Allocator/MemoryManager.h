#pragma once
// Routes every labelled allocation to the allocator of its label. One
// instance per process (GetMemoryManager); it lives, with the allocators it
// creates at start-up, in a static arena inside the program image.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
class StackAllocator;
struct LowLevelAllocator;
template<class> class TLSAllocator;
template<class> class DynamicHeapAllocator;
template<class> class VelmoDefaultAllocator;

// How InitializeAllocators sets the allocators up; read from the command line
// ("debugallocator", "systemallocator") for the process-wide manager.
struct MemoryManagerOptions
{
    bool debugAllocator = false;
    int debugProtectionMode = 2;
};

class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kCustomLabelSlots = 512,
        kMainThreadStackSize = 1024 * 1024
    };

    // The allocators are placed in [arena, arena + arenaSize).
    MemoryManager(void* arena, size_t arenaSize);
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // The label entry points' path (AllocateWithLabel, FreeWithLabel): a
    // label's default allocator directly, the other regular labels through
    // their allocator, anything else through Allocate and Deallocate.
    void* AllocateForLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void FreeForLabel(void* p, MemLabelId label);

    void* Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void* Reallocate(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void Deallocate(void* p, MemLabelId label);

    typedef VelmoDefaultAllocator<LowLevelAllocator> DefaultAllocator;

    // The default allocator serving a regular label (not temporary, not
    // custom) once the allocators are ready, for a small size and an
    // alignment of at most 16; null otherwise, and for labels served by
    // another allocator. Its blocks are made and freed without a virtual
    // call.
    DefaultAllocator* DirectAllocator(size_t size, size_t align, MemLabelId label) const
    {
        return IsDirectRequest(size, align, label) ? m_DirectAllocators[label.identifier] : nullptr;
    }
    // A request a direct allocator may serve: a regular label's, small,
    // aligned to at most 16.
    static bool IsDirectRequest(size_t size, size_t align, MemLabelId label)
    {
        return unsigned(label.identifier) < unsigned(kMemLabelCount) && size - 1 < kRegularSizeLimit && align <= 16;
    }
    DefaultAllocator* DirectAllocator(MemLabelId label) const
    {
        return unsigned(label.identifier) < unsigned(kMemLabelCount) ? m_DirectAllocators[label.identifier] : nullptr;
    }
    // The common case of Allocate for the other regular labels, inline. Null
    // when the request is not of that kind or the allocator failed; Allocate
    // then handles it (and reports what needs reporting).
    void* AllocateRegular(size_t size, size_t align, MemLabelId label)
    {
        if (!IsRegularRequest(label) || size - 1 >= kRegularSizeLimit || align > 16)
            return nullptr;
        return LabelAllocator(label)->Allocate(size, 16);
    }
    // The common case of Deallocate, inline: true when the label's own
    // allocator owned and freed the pointer.
    bool DeallocateRegular(void* p, MemLabelId label)
    {
        return IsRegularRequest(label) && LabelAllocator(label)->TryDeallocate(p);
    }

    // Entry points on the process-wide manager.
    static void InitializeMainThread();
    static void AttachThread(size_t stackSize);
    static void DetachThread();
    static void OnFrameEnd(bool cleanup);
    static void OnFrameEndForThread();
    static BaseAllocator* GetAllocatorForLabel(MemLabelId label);
    static MemLabelId GetCrossThreadLabel(MemLabelId label);

    // The same operations on this instance.
    void AttachCurrentThread(size_t stackSize);
    void AttachCurrentThread(size_t stackSize, const MemoryManagerOptions& options);
    void DetachCurrentThread();
    void FrameEnd(bool cleanup);
    void FrameEndForCurrentThread();
    BaseAllocator* AllocatorForLabel(MemLabelId label) const;
    MemLabelId CrossThreadLabel(MemLabelId label) const;
    void InitializeAllocators(const MemoryManagerOptions& options);

    void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);

    bool AreAllocatorsReady() const { return m_AllocatorsReady; }
    bool IsSingleAllocatorMode() const { return m_SingleAllocatorMode; }
    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocator(int index) const { return index >= 0 && index < m_AllocatorCount ? m_Allocators[index] : nullptr; }
    BaseAllocator* GetFallbackAllocator() const;
    int GetEarlyTempAllocationCount() const { return m_EarlyTempAllocations.load(std::memory_order_relaxed); }

private:
    // Sizes below this never come near the overflow test.
    static const size_t kRegularSizeLimit = size_t(1) << 40;

    bool IsRegularRequest(MemLabelId label) const
    {
        return m_AllocatorsReady && unsigned(label.identifier) - unsigned(kMemTempBackgroundJobAllocId + 1) < unsigned(kMemLabelCount - kMemTempBackgroundJobAllocId - 1);
    }
    BaseAllocator* LabelAllocator(MemLabelId label) const { return m_SingleAllocatorMode ? m_Allocators[0] : m_Labels[label.identifier].allocator; }

    struct LabelEntry
    {
        BaseAllocator* allocator;
        int32_t substitute; // 0 = none
    };

    void* ArenaAllocate(size_t size);
    template<class T, class... Args> T* ArenaNew(Args&&... args);
    void AddAllocator(BaseAllocator* allocator);
    void SetDirectAllocators();
    BaseAllocator* RegularAllocatorForLabel(MemLabelId label) const;
    BaseAllocator* FindOwner(const void* p);
    void ReleaseForeign(void* p);
    void* ReallocateForeignTemporary(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);

    BaseAllocator* m_Allocators[kMaxAllocators];
    int32_t m_AllocatorCount;
    bool m_MainThreadInitialized;
    bool m_AllocatorsReady;
    bool m_SingleAllocatorMode;
    TLSAllocator<StackAllocator>* m_ThreadAllocator;
    DynamicHeapAllocator<LowLevelAllocator>* m_FallbackAllocator;
    std::atomic<int32_t> m_EarlyTempAllocations;
    Mutex m_CustomLabelMutex;
    uintptr_t m_CustomAllocators[kCustomLabelSlots]; // <= 512: index of the next free slot
    LabelEntry m_Labels[kMemLabelCount];
    DefaultAllocator* m_DirectAllocators[kMemLabelCount];

    char* m_ArenaCursor;
    char* m_ArenaEnd;
};

MemoryManager& GetMemoryManager();
