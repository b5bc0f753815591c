#include "Runtime/Allocator/VelmoDefaultAllocator.h"

#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

namespace
{
const size_t kHeaderSize = 8;
// Set in the header of a block that lives in a run slot (sizes never reach
// the top bit: the memory manager refuses them long before).
const uint64_t kRunSlotBit = uint64_t(1) << 63;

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

VELMO_NO_SANITIZE_ADDRESS void WriteRunHeader(char* user, size_t size)
{
    uint64_t header = (uint64_t(size) << 1) | kRunSlotBit;
    memcpy(user - kHeaderSize, &header, sizeof(header));
}

VELMO_NO_SANITIZE_ADDRESS uint64_t ReadHeaderWord(const void* user)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(user) - kHeaderSize, sizeof(header));
    return header;
}

VELMO_NO_SANITIZE_ADDRESS void ReadHeader(const void* user, size_t* size, size_t* padding)
{
    const char* u = static_cast<const char*>(user);
    uint64_t header;
    memcpy(&header, u - kHeaderSize, sizeof(header));
    *size = size_t((header & ~kRunSlotBit) >> 1);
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

// Blocks of several megabytes (the instance-id map's buckets, big arrays)
// are read at random: their whole 2 MB pages are offered to the system as
// huge pages, so that such reads miss the address-translation cache far less
// often. Only the advice is given; the system decides.
const size_t kHugePageSize = size_t(2) << 20;
const size_t kHugePageAdviceMinimum = 2 * kHugePageSize;

void AdviseHugePages(char* user, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < kHugePageAdviceMinimum)
        return;
    const uintptr_t first = AlignUp(reinterpret_cast<uintptr_t>(user), kHugePageSize);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(user) + size) & ~uintptr_t(kHugePageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)user;
    (void)size;
#endif
}

inline void PoisonBlockSlack(char* raw, size_t rawSize, char* user, size_t size)
{
    PoisonAllocatorMemory(raw, rawSize);
    UnpoisonAllocatorMemory(user, size);
}

// Free slots are linked through their header words.
VELMO_NO_SANITIZE_ADDRESS char* NextFreeSlot(const char* user)
{
    char* next;
    memcpy(&next, user - kHeaderSize, sizeof(next));
    return next;
}

VELMO_NO_SANITIZE_ADDRESS void SetNextFreeSlot(char* user, char* next)
{
    memcpy(user - kHeaderSize, &next, sizeof(next));
}
} // namespace

// ---------------------------------------------------------------------------
// Runs of small-block slots

SmallBlockRuns::SmallBlockRuns(AllocationBitmap& locks) : m_Locks(locks), m_Runs(nullptr)
{
}

size_t SmallBlockRuns::ListLength(const char* head)
{
    size_t n = 0;
    for (; head; head = NextFreeSlot(head))
        ++n;
    return n;
}

SmallBlockRuns::~SmallBlockRuns()
{
    for (const SizeClass& c : m_Classes)
        if (c.carved != ListLength(c.freeList) + ListLength(c.remote.load(std::memory_order_acquire)))
            return; // blocks outlive the allocator
    char* run = m_Runs.load(std::memory_order_acquire);
    while (run)
    {
        UnpoisonAllocatorMemory(run, kRunSize);
        char* next;
        memcpy(&next, run, sizeof(next));
        LowLevelAllocator::Free(run);
        run = next;
    }
}

// A run: its first word links it to the previous run; slot i's header is at
// run + 8 + i * stride and its user bytes follow, 16-byte aligned because
// the system heap's blocks are.
bool SmallBlockRuns::AddRun(SizeClass& c, size_t stride)
{
    char* run = static_cast<char*>(LowLevelAllocator::Malloc(kRunSize));
    if (!run)
        return false;
    char* head = m_Runs.load(std::memory_order_relaxed);
    do
        memcpy(run, &head, sizeof(head));
    while (!m_Runs.compare_exchange_weak(head, run, std::memory_order_release, std::memory_order_relaxed));
    PoisonAllocatorMemory(run, kRunSize);
    const size_t slots = (kRunSize - kHeaderSize) / stride;
    c.cursor = run + 2 * kHeaderSize;
    c.end = c.cursor + slots * stride;
    return true;
}

char* SmallBlockRuns::Allocate(size_t size)
{
    SizeClass& c = m_Classes[ClassOf(size)];
    const size_t stride = SlotSize(size);
    m_Locks.Lock(c.lock);
    char* user = c.freeList;
    if (!user && c.remote.load(std::memory_order_relaxed))
        user = c.remote.exchange(nullptr, std::memory_order_acquire);
    if (user)
    {
        c.freeList = NextFreeSlot(user);
    }
    else
    {
        if (c.cursor == c.end && !AddRun(c, stride))
        {
            AllocationBitmap::UnlockStripe(c.lock);
            return nullptr;
        }
        user = c.cursor;
        c.cursor += stride;
        ++c.carved;
    }
    AllocationBitmap::UnlockStripe(c.lock);
    UnpoisonAllocatorMemory(user, size);
    return user;
}

void SmallBlockRuns::Free(char* user, size_t size)
{
    SizeClass& c = m_Classes[ClassOf(size)];
    PoisonAllocatorMemory(user, SlotSize(size) - kHeaderSize);
    if (AllocationBitmap::TryLockBiased(c.lock))
    {
        SetNextFreeSlot(user, c.freeList);
        c.freeList = user;
        AllocationBitmap::UnlockStripe(c.lock);
        return;
    }
    char* head = c.remote.load(std::memory_order_relaxed);
    do
        SetNextFreeSlot(user, head);
    while (!c.remote.compare_exchange_weak(head, user, std::memory_order_release, std::memory_order_relaxed));
}

// ---------------------------------------------------------------------------
// The allocator

template<class LLAlloc>
size_t VelmoDefaultAllocator<LLAlloc>::GetBlockFootprint(size_t size, int align)
{
    if (align < 16)
        align = 16;
    if (SmallBlockRuns::Serves(size, align))
        return SmallBlockRuns::SlotSize(size);
    const size_t chunk = (RawSize(size, align) + kHeaderSize + 15) & ~size_t(15);
    return chunk < 32 ? 32 : chunk;
}

template<class LLAlloc>
bool VelmoDefaultAllocator<LLAlloc>::IsRunBlock(const void* p)
{
    return p && (ReadHeaderWord(p) & kRunSlotBit) != 0;
}

template<class LLAlloc>
VelmoDefaultAllocator<LLAlloc>::VelmoDefaultAllocator(const char* name)
    : BaseAllocator(name), m_Runs(m_Bitmap)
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
inline bool VelmoDefaultAllocator<LLAlloc>::Unrecord(void* user, size_t* sizeOut, size_t* paddingOut, bool* runOut)
{
    if (!user)
        return false;
    AllocationBitmap::Stripe& s = m_Bitmap.LockStripe(user);
    bool owned = m_Bitmap.RemoveLocked(s, user);
    if (owned)
    {
        size_t size, padding;
        ReadHeader(user, &size, &padding);
        *runOut = (ReadHeaderWord(user) & kRunSlotBit) != 0;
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
    if (!SmallBlockRuns::Serves(size, align))
        return AllocateFromHeap(size, align);
    char* user = m_Runs.Allocate(size);
    if (!user)
        return nullptr;
    WriteRunHeader(user, size);
    if (!Record(user, size))
    {
        m_Runs.Free(user, size);
        return nullptr;
    }
    return user;
}

template<class LLAlloc>
void* VelmoDefaultAllocator<LLAlloc>::AllocateFromHeap(size_t size, int align)
{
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
    AdviseHugePages(user, size);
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
    bool run;
    if (!Unrecord(p, &size, &padding, &run))
        return false;
    if (run)
    {
        m_Runs.Free(static_cast<char*>(p), size);
        return true;
    }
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
    if (Contains(p) && IsRunBlock(p))
        return ReallocateRunBlock(p, size, align);
    size_t rawSize = RawSize(size, align);
    if (rawSize < size)
        return nullptr;
    size_t oldSize, oldPadding;
    bool run;
    // Unrecorded first: once the system heap has moved the block, another
    // thread may receive the old address and record it.
    if (!Unrecord(p, &oldSize, &oldPadding, &run))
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

// A block in a run slot keeps its slot while the new size needs the same
// one; otherwise it moves to a new block (a slot of another class or a heap
// chunk) and its slot is freed. A failed move leaves the old block as it was.
template<class LLAlloc>
void* VelmoDefaultAllocator<LLAlloc>::ReallocateRunBlock(void* p, size_t size, int align)
{
    size_t oldSize, padding;
    ReadHeader(p, &oldSize, &padding);
    if (SmallBlockRuns::Serves(size, align) && SmallBlockRuns::SlotSize(size) == SmallBlockRuns::SlotSize(oldSize))
    {
        bool run;
        if (!Unrecord(p, &oldSize, &padding, &run))
            return nullptr;
        UnpoisonAllocatorMemory(p, size);
        if (size < oldSize)
            PoisonAllocatorMemory(static_cast<char*>(p) + size, oldSize - size);
        WriteRunHeader(static_cast<char*>(p), size);
        if (!Record(p, size))
        {
            m_Runs.Free(static_cast<char*>(p), size);
            return nullptr;
        }
        return p;
    }
    void* n = Allocate(size, align);
    if (!n)
        return nullptr;
    memcpy(n, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return n;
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
