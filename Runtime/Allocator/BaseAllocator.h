#pragma once
// The interface every allocator of the memory manager implements, with the
// usage statistics they all keep.

#include <atomic>
#include <cstddef>
#include <cstdint>

class StackAllocator;

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees p when this allocator owns it; answers whether it did.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    // False only for a per-thread allocator on a thread that has none.
    virtual bool IsAvailable() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedBytes() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedBytes() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetOverheadBytes() const { return m_OverheadBytes.load(std::memory_order_relaxed); }
    virtual int GetAllocationCount() const { return m_AllocationCount.load(std::memory_order_relaxed); }

    virtual void RegisterThread(StackAllocator*) {}
    virtual void UnregisterThread() {}
    virtual void OnFrameEnd(bool cleanup) {}

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Statistics updates. Every allocator serialises its own updates (a lock,
    // or a single owning thread); the fields are atomics only so that other
    // threads may read them at any time.
    void AddToStat(std::atomic<size_t>& stat, ptrdiff_t delta) { stat.store(stat.load(std::memory_order_relaxed) + size_t(delta), std::memory_order_relaxed); }
    void UpdatePeak()
    {
        size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
    }
    void AddAllocation(size_t allocated, size_t overhead, size_t reserved)
    {
        AddToStat(m_AllocatedBytes, ptrdiff_t(allocated));
        AddToStat(m_OverheadBytes, ptrdiff_t(overhead));
        if (reserved)
            AddToStat(m_ReservedBytes, ptrdiff_t(reserved));
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        UpdatePeak();
    }
    void RemoveAllocation(size_t allocated, size_t overhead, size_t reserved)
    {
        AddToStat(m_AllocatedBytes, -ptrdiff_t(allocated));
        AddToStat(m_OverheadBytes, -ptrdiff_t(overhead));
        if (reserved)
            AddToStat(m_ReservedBytes, -ptrdiff_t(reserved));
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    std::atomic<int32_t> m_AllocationCount;
    std::atomic<size_t> m_AllocatedBytes;
    std::atomic<size_t> m_ReservedBytes;
    std::atomic<size_t> m_PeakAllocatedBytes;
    std::atomic<size_t> m_OverheadBytes;
};
