#pragma once
// General-purpose, thread-safe heap made of large pools from the system heap,
// each managed by a TLSF heap, plus individual system blocks for requests too
// large for a pool. Serves every allocation before the memory manager's
// allocators are ready.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

template<class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, BaseAllocator* smallBlockAllocator, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

private:
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        void* tlsfControl;
        char* memory;
        int32_t size;
        int32_t allocationCount;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        char* raw;
        char* user;
        size_t rawSize;
        size_t size;
    };

    void Lock() const;
    void Unlock() const;
    void LockForQuery() const;
    void UnlockForQuery() const;
    PoolElement* FindPoolContaining(const void* p) const;
    PoolElement* FindPoolIn(const PoolElement& list, const void* p) const;
    LargeAllocation* FindLarge(const void* p, LargeAllocation** prevOut) const;
    void* AllocateFromPool(PoolElement* pool, size_t roundedSize, size_t size, int align);
    PoolElement* CreatePool(PoolElement& list, size_t size);
    void ReleasePool(PoolElement* pool);
    void* AllocateLarge(size_t size, int align);
    size_t PtrSizeLocked(const void* p) const;

    BaseAllocator* m_SmallBlockAllocator;
    size_t m_SplitSize;
    PoolElement m_SmallPools; // list heads: circular, most recently successful first
    PoolElement m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};

struct LowLevelAllocator;
extern template class DynamicHeapAllocator<LowLevelAllocator>;
