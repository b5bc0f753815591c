#pragma once
// The engine's main allocator: the system heap with an 8-byte size header per
// block, statistics, and an exact record of every live block so that it can
// answer Contains for any pointer.

#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/BaseAllocator.h"

template<class LLAlloc>
class VelmoDefaultAllocator : public BaseAllocator
{
public:
    explicit VelmoDefaultAllocator(const char* name);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Each block costs kBlockOverhead bytes of overhead and reserves its size
    // plus that; the tree nodes add to the overhead.
    size_t GetAllocatedBytes() const override { return m_Bitmap.SumAllocated(); }
    size_t GetReservedBytes() const override { return m_Bitmap.SumAllocated() + BlockOverheads(); }
    size_t GetOverheadBytes() const override { return m_Bitmap.SumOverhead() + BlockOverheads(); }
    int GetAllocationCount() const override { return m_Bitmap.SumCount(); }
    size_t GetPeakAllocatedBytes() const override;

    size_t GetRegionCount() const { return m_Bitmap.GetRegionCount(); }

    // The bytes a block of that size and alignment really occupies: the
    // system heap's chunk for the request (size plus alignment, plus the
    // chunk's 8-byte size word, rounded up to 16, at least 32).
    static size_t GetBlockFootprint(size_t size, int align);

    // Per-block cost added to the overhead and reserved statistics.
    enum { kBlockOverhead = 23 };

private:
    bool Record(void* user, size_t size);
    bool Unrecord(void* user, size_t* sizeOut, size_t* paddingOut);
    void SamplePeak(AllocationBitmap::Stripe& s);
    size_t BlockOverheads() const
    {
        int count = m_Bitmap.SumCount();
        return count > 0 ? size_t(count) * kBlockOverhead : 0;
    }

    mutable AllocationBitmap m_Bitmap;
};

struct LowLevelAllocator;
extern template class VelmoDefaultAllocator<LowLevelAllocator>;
