#include "Runtime/Allocator/VelmoDefaultAllocator.h"

#include "Runtime/Allocator/LowLevelAllocator.h"

namespace
{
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
void VelmoDefaultAllocator<LLAlloc>::SamplePeak()
{
    // The exact total is a sum over the stripes; it is taken whenever a
    // stripe passes its own previous high mark, which is every new peak when
    // one thread allocates and close to it otherwise.
    size_t total = m_Bitmap.SumAllocated();
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    while (total > peak && !m_PeakAllocatedBytes.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::RecordOnNewPath(AllocationBitmap::Held held, void* user, size_t size)
{
    if (!m_Bitmap.InsertLocked(*held.stripe, user))
    {
        AllocationBitmap::UnlockStripe(held);
        return false;
    }
    return CountRecorded(held, size);
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::RecordLocked(void* user, size_t size)
{
    return RecordOnNewPath(m_Bitmap.LockStripe(user), user, size);
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::UnrecordLocked(void* user, size_t* sizeOut, size_t* paddingOut)
{
    return UnrecordHeld(m_Bitmap.LockStripe(user), user, sizeOut, paddingOut);
}

template<class LLAlloc>
size_t VelmoDefaultAllocator<LLAlloc>::GetPeakAllocatedBytes() const
{
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    size_t now = m_Bitmap.SumAllocated();
    return now > peak ? now : peak;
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
