#pragma once
// The engine's main allocator: the system heap with an 8-byte size header per
// block, statistics, and an exact record of every live block so that it can
// answer Contains for any pointer.
//
// AllocateBlock and FreeBlock, the common path, are inline so that the
// memory manager's label entry points take them without another call.

#include <cstring>

#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/BaseAllocator.h"

template<class LLAlloc>
class VelmoDefaultAllocator : public BaseAllocator
{
public:
    explicit VelmoDefaultAllocator(const char* name);

    void* Allocate(size_t size, int align) override { return AllocateBlock(size, align); }
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { FreeBlock(p); }
    bool TryDeallocate(void* p) override { return FreeBlock(p); }
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Allocate and TryDeallocate without the virtual call.
    inline void* AllocateBlock(size_t size, int align);
    inline bool FreeBlock(void* p);
    // The common free, without a call of its own: p recorded under the
    // level-3 node of its stripe's entry, the stripe entered through the
    // thread's bias, the leaf keeping other blocks. Unrecords p and answers the
    // system heap block to free; null, having changed nothing, otherwise
    // (FreeBlock then takes it).
    inline void* TakeBlockToFree(void* p);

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
    static const size_t kHeaderSize = 8;

    // Header: size << 1, bit 0 set when padding precedes it; the padding
    // length is an int32 just before the header and the padding bytes are
    // 0xAA.
    VELMO_NO_SANITIZE_ADDRESS static void WriteHeader(char* raw, char* user, size_t size);
    VELMO_NO_SANITIZE_ADDRESS static void ReadHeader(const void* user, size_t* size, size_t* padding);
    // Bytes asked of the system heap for a block: its blocks are at least
    // 8-byte aligned, so header and padding never take more than the
    // alignment (16 or more) in front of the user bytes; the padding is 0
    // or a multiple of 8 and holds its length word.
    static size_t RawSize(size_t size, int align) { return size + size_t(align); }
    static char* UserFromRaw(char* raw, int align)
    {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kHeaderSize + uintptr_t(align) - 1) & ~(uintptr_t(align) - 1));
    }

    // Record a new block, Unrecord answers whether p was one (and its
    // header). The stripe is entered through the thread's bias inline; the
    // lock, the walk from the root and new tree nodes are taken out of
    // line.
    inline bool Record(void* user, size_t size);
    inline bool Unrecord(void* user, size_t* sizeOut, size_t* paddingOut);
    bool RecordLocked(void* user, size_t size);
    bool RecordOnNewPath(AllocationBitmap::Held held, void* user, size_t size);
    bool UnrecordLocked(void* user, size_t* sizeOut, size_t* paddingOut);
    inline bool UnrecordHeld(AllocationBitmap::Held held, void* user, size_t* sizeOut, size_t* paddingOut);
    // Counts a recorded block in its stripe and leaves the stripe.
    inline bool CountRecorded(AllocationBitmap::Held held, size_t size);
    void SamplePeak();
    size_t BlockOverheads() const
    {
        int count = m_Bitmap.SumCount();
        return count > 0 ? size_t(count) * kBlockOverhead : 0;
    }

    mutable AllocationBitmap m_Bitmap;
};

template<class LLAlloc>
inline void VelmoDefaultAllocator<LLAlloc>::WriteHeader(char* raw, char* user, size_t size)
{
    size_t padding = size_t(user - kHeaderSize - raw);
    uint64_t header = uint64_t(size) << 1;
    if (padding)
    {
        if (padding == 8)
        {
            // The usual case (16-byte aligned heap, 16-byte alignment): four
            // fill bytes and the length in one store.
            uint64_t fillAndLength = 0xAAAAAAAAull | (uint64_t(8) << 32);
            memcpy(raw, &fillAndLength, sizeof(fillAndLength));
        }
        else
        {
            memset(raw, 0xAA, padding);
            int32_t len = int32_t(padding);
            memcpy(user - kHeaderSize - sizeof(int32_t), &len, sizeof(len));
        }
        header |= 1;
    }
    memcpy(user - kHeaderSize, &header, sizeof(header));
}

template<class LLAlloc>
inline void VelmoDefaultAllocator<LLAlloc>::ReadHeader(const void* user, size_t* size, size_t* padding)
{
    const char* u = static_cast<const char*>(user);
    uint64_t header;
    memcpy(&header, u - kHeaderSize, sizeof(header));
    *size = size_t(header >> 1);
    *padding = 0;
    if (header & 1)
    {
        int32_t len;
        memcpy(&len, u - kHeaderSize - sizeof(int32_t), sizeof(len));
        *padding = size_t(len);
    }
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::CountRecorded(AllocationBitmap::Held held, size_t size)
{
    AllocationBitmap::Stripe& s = *held.stripe;
    const size_t allocated = s.allocated.load(std::memory_order_relaxed) + size;
    s.allocated.store(allocated, std::memory_order_relaxed);
    s.count.store(s.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const bool passedHighMark = allocated > s.highMark;
    if (passedHighMark)
        s.highMark = allocated;
    AllocationBitmap::UnlockStripe(held);
    if (__builtin_expect(passedHighMark, 0))
        SamplePeak();
    return true;
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::Record(void* user, size_t size)
{
    // Either all inline or all out of line: a path that leaves in between
    // keeps its values alive across the inline one.
    AllocationBitmap::Held held;
    if (__builtin_expect(m_Bitmap.TryEnterBiased(user, held), 1))
    {
        if (__builtin_expect(m_Bitmap.InsertUnderKnownLevel3(*held.stripe, user), 1))
            return CountRecorded(held, size);
        AllocationBitmap::UnlockStripe(held);
    }
    return RecordLocked(user, size);
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::UnrecordHeld(AllocationBitmap::Held held, void* user, size_t* sizeOut, size_t* paddingOut)
{
    AllocationBitmap::Stripe& s = *held.stripe;
    bool owned = m_Bitmap.RemoveLocked(s, user);
    if (owned)
    {
        size_t size, padding;
        ReadHeader(user, &size, &padding);
        s.Add(s.allocated, -ptrdiff_t(size));
        s.count.store(s.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        *sizeOut = size;
        *paddingOut = padding;
    }
    AllocationBitmap::UnlockStripe(held);
    return owned;
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::Unrecord(void* user, size_t* sizeOut, size_t* paddingOut)
{
    AllocationBitmap::Held held;
    if (__builtin_expect(!m_Bitmap.TryEnterBiased(user, held), 0))
        return UnrecordLocked(user, sizeOut, paddingOut);
    return UnrecordHeld(held, user, sizeOut, paddingOut);
}

template<class LLAlloc>
inline void* VelmoDefaultAllocator<LLAlloc>::TakeBlockToFree(void* p)
{
    AllocationBitmap::Held held;
    if (!m_Bitmap.TryEnterBiased(p, held))
        return nullptr;
    AllocationBitmap::Stripe& s = *held.stripe;
    if (__builtin_expect(!m_Bitmap.RemoveUnderKnownLevel3(s, p), 0))
    {
        AllocationBitmap::UnlockStripe(held);
        return nullptr;
    }
    size_t size, padding;
    ReadHeader(p, &size, &padding);
    s.Add(s.allocated, -ptrdiff_t(size));
    s.count.store(s.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    AllocationBitmap::UnlockStripe(held);
    return static_cast<char*>(p) - kHeaderSize - padding;
}

template<class LLAlloc>
inline void* VelmoDefaultAllocator<LLAlloc>::AllocateBlock(size_t size, int align)
{
    if (align < 16)
        align = 16;
    size_t rawSize = RawSize(size, align);
    if (rawSize < size)
        return nullptr;
    char* raw = static_cast<char*>(LLAlloc::Malloc(rawSize));
    if (!raw)
        return nullptr;
    char* user = UserFromRaw(raw, align);
    WriteHeader(raw, user, size);
    if (!Record(user, size))
    {
        LLAlloc::Free(raw);
        return nullptr;
    }
    PoisonAllocatorMemory(raw, rawSize);
    UnpoisonAllocatorMemory(user, size);
    return user;
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::FreeBlock(void* p)
{
    if (!p)
        return true;
    // Only a recorded block's header is read: a foreign pointer is answered
    // false without touching the memory before it.
    size_t size, padding;
    if (!Unrecord(p, &size, &padding))
        return false;
    LLAlloc::Free(static_cast<char*>(p) - kHeaderSize - padding);
    return true;
}

struct LowLevelAllocator;
extern template class VelmoDefaultAllocator<LowLevelAllocator>;
