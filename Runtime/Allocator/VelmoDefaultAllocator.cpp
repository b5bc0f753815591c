#include "Runtime/Allocator/VelmoDefaultAllocator.h"

#include <cstring>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

namespace
{
const size_t kHeaderSize = 8;

inline uintptr_t AlignUp(uintptr_t x, uintptr_t align) { return (x + align - 1) & ~(align - 1); }

// Header: size << 1, bit 0 set when padding precedes it; the padding length
// is an int32 just before the header and the padding bytes are 0xAA.
VELMO_NO_SANITIZE_ADDRESS void WriteHeader(char* raw, char* user, size_t size)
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

VELMO_NO_SANITIZE_ADDRESS void ReadHeader(const void* user, size_t* size, size_t* padding)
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

// Bytes asked of the system heap for a block: its blocks are at least
// 8-byte aligned, so header and padding never take more than the alignment
// (16 or more) in front of the user bytes.
inline size_t RawSize(size_t size, int align)
{
    return size + size_t(align);
}

inline char* UserFromRaw(char* raw, int align)
{
    // The system heap returns 8-byte aligned blocks at least, so the padding
    // is 0 or a multiple of 8 and holds its length word.
    return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(raw) + kHeaderSize, uintptr_t(align)));
}

inline void PoisonBlockSlack(char* raw, size_t rawSize, char* user, size_t size)
{
    PoisonAllocatorMemory(raw, rawSize);
    UnpoisonAllocatorMemory(user, size);
}
} // namespace

template<class LLAlloc>
size_t VelmoDefaultAllocator<LLAlloc>::GetBlockFootprint(size_t size, int align)
{
    if (align < 16)
        align = 16;
    const size_t chunk = (RawSize(size, align) + kHeaderSize + 15) & ~size_t(15);
    return chunk < 32 ? 32 : chunk;
}

template<class LLAlloc>
VelmoDefaultAllocator<LLAlloc>::VelmoDefaultAllocator(const char* name)
    : BaseAllocator(name)
{
}

template<class LLAlloc>
void VelmoDefaultAllocator<LLAlloc>::SamplePeak(AllocationBitmap::Stripe& s)
{
    // The exact total is a sum over the stripes; it is taken whenever a
    // stripe passes its own previous high mark, which is every new peak when
    // one thread allocates and close to it otherwise.
    s.highMark = s.allocated.load(std::memory_order_relaxed);
    size_t total = m_Bitmap.SumAllocated();
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    while (total > peak && !m_PeakAllocatedBytes.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

template<class LLAlloc>
size_t VelmoDefaultAllocator<LLAlloc>::GetPeakAllocatedBytes() const
{
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    size_t now = m_Bitmap.SumAllocated();
    return now > peak ? now : peak;
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::Record(void* user, size_t size)
{
    AllocationBitmap::Stripe& s = m_Bitmap.LockStripe(user);
    bool recorded = m_Bitmap.InsertLocked(s, user);
    if (recorded)
    {
        s.Add(s.allocated, ptrdiff_t(size));
        s.count.store(s.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (__builtin_expect(s.allocated.load(std::memory_order_relaxed) > s.highMark, 0))
            SamplePeak(s);
    }
    AllocationBitmap::UnlockStripe(s);
    return recorded;
}

template<class LLAlloc>
inline bool VelmoDefaultAllocator<LLAlloc>::Unrecord(void* user, size_t* sizeOut, size_t* paddingOut)
{
    if (!user)
        return false;
    AllocationBitmap::Stripe& s = m_Bitmap.LockStripe(user);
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
    AllocationBitmap::UnlockStripe(s);
    return owned;
}

template<class LLAlloc>
void* VelmoDefaultAllocator<LLAlloc>::Allocate(size_t size, int align)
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
    PoisonBlockSlack(raw, rawSize, user, size);
    return user;
}

template<class LLAlloc>
void VelmoDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (!p)
        return true;
    // Only a recorded block's header is read: a foreign pointer is answered
    // false without touching the memory before it.
    size_t size, padding;
    if (!Unrecord(p, &size, &padding))
        return false;
    char* raw = static_cast<char*>(p) - kHeaderSize - padding;
    LLAlloc::Free(raw);
    return true;
}

template<class LLAlloc>
void* VelmoDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (align < 16)
        align = 16;
    size_t rawSize = RawSize(size, align);
    if (rawSize < size)
        return nullptr;
    size_t oldSize, oldPadding;
    // Unrecorded first: once the system heap has moved the block, another
    // thread may receive the old address and record it.
    if (!Unrecord(p, &oldSize, &oldPadding))
        return nullptr;
    char* oldRaw = static_cast<char*>(p) - kHeaderSize - oldPadding;
    // The kept bytes sit behind the old padding until they are moved, so
    // the new block must reach past them even when the new alignment needs
    // less room in front.
    size_t kept = oldSize < size ? oldSize : size;
    if (rawSize < oldPadding + kHeaderSize + kept)
        rawSize = oldPadding + kHeaderSize + kept;
    UnpoisonAllocatorMemory(oldRaw, oldPadding + kHeaderSize + oldSize);
    char* raw = static_cast<char*>(LLAlloc::Realloc(oldRaw, rawSize));
    if (!raw)
    {
        Record(p, oldSize);
        PoisonAllocatorMemory(oldRaw, oldPadding + kHeaderSize);
        return nullptr;
    }
    UnpoisonAllocatorMemory(raw, rawSize);
    char* user = UserFromRaw(raw, align);
    size_t newPadding = size_t(user - kHeaderSize - raw);
    if (newPadding != oldPadding)
        memmove(user, raw + oldPadding + kHeaderSize, kept);
    WriteHeader(raw, user, size);
    if (!Record(user, size))
    {
        LLAlloc::Free(raw);
        return nullptr;
    }
    PoisonBlockSlack(raw, rawSize, user, size);
    return user;
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::Contains(const void* p) const
{
    return m_Bitmap.Contains(p);
}

template<class LLAlloc>
size_t VelmoDefaultAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    if (!p)
        return 0;
    size_t size, padding;
    ReadHeader(p, &size, &padding);
    return size;
}

template class VelmoDefaultAllocator<LowLevelAllocator>;
