#pragma once
// Serves label "NewDelete" (every global operator new and delete) directly
// on the system heap: no header and no statistics. Its live blocks are
// recorded exactly, so that it answers Contains for foreign pointers without
// asking the system heap about memory it never handed out.

#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name = "IOS new_delete");

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetOverheadBytes() const override { return m_Bitmap.SumOverhead(); }

private:
    bool Record(void* p);
    bool Unrecord(void* p);

    mutable AllocationBitmap m_Bitmap;
};
