/*
 * Serves each request from one of two circular lists of TLSF pools, or from a separate system
 * block when no pool takes it. Allocate rounds the size, picks a list by the split size, then
 * tries existing pools, a new pool and AllocateLarge in that order. Freeing works back from the
 * address: pool ranges are searched first, then the large records, and a pool is given back once
 * its last block is freed. Lists, records and counters share one recursive mutex; the private
 * helpers take no lock themselves and rely on their callers for it.
 */
#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/Allocator/AllocatorConsole.h"
#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/TLSF.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
const size_t kLargeHeaderSize = 8;

// align must be a power of two. A size near the top of the range wraps to a small result, which
// Allocate detects by comparing it with the request.
size_t AlignUpSize(size_t x, size_t align) { return (x + align - 1) & ~(align - 1); }

// Writes the large-block header (size << 1, bit 0 = padding) and fills the
// padding with 0xAA, storing its length just before the header.
VELMO_NO_SANITIZE_ADDRESS void WriteLargeHeader(char* raw, char* user, size_t size)
{
    // With 16-byte alignment and raw at 0x1000, user is 0x1010 and the header starts at 0x1008,
    // leaving 8 bytes of padding. With raw at 0x1008, user is again 0x1010 and there is no
    // padding.
    size_t padding = size_t(user - kLargeHeaderSize - raw);
    uint64_t header = uint64_t(size) << 1;
    if (padding)
    {
        memset(raw, 0xAA, padding);
        int32_t len = int32_t(padding);
        memcpy(user - kLargeHeaderSize - sizeof(int32_t), &len, sizeof(len));
        header |= 1;
    }
    memcpy(user - kLargeHeaderSize, &header, sizeof(header));
}

// The header lies in bytes that AllocateLarge leaves poisoned, so this read is exempt from the
// address sanitizer. The shift drops the padding bit.
VELMO_NO_SANITIZE_ADDRESS size_t ReadLargeHeaderSize(const void* user)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(user) - kLargeHeaderSize, sizeof(header));
    return size_t(header >> 1);
}
} // namespace

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, BaseAllocator* smallBlockAllocator, const char* name)
    : BaseAllocator(name)
    , m_SmallBlockAllocator(smallBlockAllocator)
    , m_SplitSize(splitSize)
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
    , m_LargeAllocations(nullptr)
{
    // An empty list is a head linked to itself, so inserting and unlinking need no null checks and
    // a walk ends when it is back at the head.
    m_SmallPools = PoolElement{&m_SmallPools, &m_SmallPools, nullptr, nullptr, 0, 0};
    m_LargePools = PoolElement{&m_LargePools, &m_LargePools, nullptr, nullptr, 0, 0};
}

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->next != list)
            ReleasePool(list->next);
    }
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Lock() const
{
    if (m_UseLocking)
        m_Mutex.Lock();
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Unlock() const
{
    if (m_UseLocking)
        m_Mutex.Unlock();
}

// With locking off, a query on the main thread skips the mutex, while one on another thread still
// takes it. UnlockForQuery repeats the same test on the same thread, which keeps the two paired.
template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::LockForQuery() const
{
    if (m_UseLocking || !CurrentThreadIsMainThread())
        m_Mutex.Lock();
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::UnlockForQuery() const
{
    if (m_UseLocking || !CurrentThreadIsMainThread())
        m_Mutex.Unlock();
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::FindPoolIn(const PoolElement& list, const void* p) const
{
    const char* c = static_cast<const char*>(p);
    for (PoolElement* e = list.next; e != &list; e = e->next)
    {
        if (c >= e->memory && c < e->memory + e->size)
            return e;
    }
    return nullptr;
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::FindPoolContaining(const void* p) const
{
    PoolElement* e = FindPoolIn(m_SmallPools, p);
    return e ? e : FindPoolIn(m_LargePools, p);
}

// Matches only the exact address handed out, whereas the pool search accepts any address inside a
// pool. *prevOut is null for the first record and stays untouched on a miss.
template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::LargeAllocation* DynamicHeapAllocator<LLAlloc>::FindLarge(const void* p, LargeAllocation** prevOut) const
{
    LargeAllocation* prev = nullptr;
    for (LargeAllocation* l = m_LargeAllocations; l; prev = l, l = l->next)
    {
        if (l->user == p)
        {
            if (prevOut)
                *prevOut = prev;
            return l;
        }
    }
    return nullptr;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPool(PoolElement* pool, size_t roundedSize, size_t size, int align)
{
    // TLSF reserves the rounded size but only the requested bytes are unpoisoned, so the sanitizer
    // can still report an overrun into the rounding.
    void* p = tlsf::Memalign(pool->tlsfControl, size_t(align), roundedSize);
    if (p)
        UnpoisonAllocatorMemory(p, size);
    return p;
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::CreatePool(PoolElement& list, size_t size)
{
    size_t poolSize = m_PoolSize;
    char* memory = static_cast<char*>(LLAlloc::Malloc(poolSize));
    // Halving stops while the pool is still more than twice the request. For 1 MB and a pool size
    // of 16 MB it tries 16, 8 and 4 MB, then gives up, since 2 is not below 4 / 2.
    while (!memory && size * 2 < poolSize / 2)
    {
        poolSize /= 2;
        memory = static_cast<char*>(LLAlloc::Malloc(poolSize));
    }
    if (!memory)
        return nullptr;
    void* control = tlsf::Create(memory, poolSize);
    PoolElement* pool = control ? static_cast<PoolElement*>(LLAlloc::Malloc(sizeof(PoolElement))) : nullptr;
    if (!pool)
    {
        LLAlloc::Free(memory);
        return nullptr;
    }
    PoisonAllocatorMemory(memory, poolSize);
    pool->tlsfControl = control;
    pool->memory = memory;
    pool->size = int32_t(poolSize);
    pool->allocationCount = 0;
    pool->prev = &list;
    pool->next = list.next;
    list.next->prev = pool;
    list.next = pool;
    AddToStat(m_ReservedBytes, ptrdiff_t(poolSize));
    return pool;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolElement* pool)
{
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    AddToStat(m_ReservedBytes, -ptrdiff_t(pool->size));
    UnpoisonAllocatorMemory(pool->memory, size_t(pool->size));
    LLAlloc::Free(pool->memory);
    LLAlloc::Free(pool);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, int align)
{
    // The header takes 8 bytes and aligning skips at most align - 1 more, so the user bytes fit
    // wherever raw lies: 100 bytes at alignment 16 need 123.
    size_t rawSize = size + size_t(align) + 7;
    char* raw = static_cast<char*>(LLAlloc::Malloc(rawSize));
    // The four retries wait 50, 100, 150 and 200 ms, half a second in all, with Allocate's lock
    // still held.
    for (int attempt = 1; !raw && attempt <= 4; ++attempt)
    {
        AllocatorConsolePrint("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt, (unsigned long long)size);
        usleep(useconds_t(attempt) * 50000);
        raw = static_cast<char*>(LLAlloc::Malloc(rawSize));
    }
    if (!raw)
    {
        AllocatorConsolePrint("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
        return nullptr;
    }
    LargeAllocation* record = static_cast<LargeAllocation*>(LLAlloc::Malloc(sizeof(LargeAllocation)));
    if (!record)
    {
        LLAlloc::Free(raw);
        return nullptr;
    }
    // The system heap hands out at least 8-byte aligned blocks, so padding is
    // either 0 or a multiple of 8 and has room for its length word.
    char* user = reinterpret_cast<char*>(AlignUpSize(reinterpret_cast<uintptr_t>(raw) + kLargeHeaderSize, size_t(align)));
    WriteLargeHeader(raw, user, size);
    // Poisoning everything and then opening the user bytes leaves the header, the padding and the
    // tail guarded.
    PoisonAllocatorMemory(raw, rawSize);
    UnpoisonAllocatorMemory(user, size);

    record->raw = raw;
    record->user = user;
    record->rawSize = rawSize;
    record->size = size;
    record->next = m_LargeAllocations;
    m_LargeAllocations = record;
    AddToStat(m_AllocatedBytes, ptrdiff_t(size));
    // Reserved grows by the requested size alone and the rest of the raw block counts as overhead;
    // TryDeallocate subtracts the same split.
    AddToStat(m_ReservedBytes, ptrdiff_t(size));
    AddToStat(m_OverheadBytes, ptrdiff_t(rawSize - size));
    return user;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, int align)
{
    if (align < 16)
        align = 16;
    Lock();
    size_t rounded = AlignUpSize(size, size_t(align));
    // Rounds up to one of 32 steps per power of two, so this adds less than 1/32. A request of
    // 5000 at alignment 16 becomes 5008; its top bit is 4096, the granule is 128 and the result
    // 5120. The first test keeps the shift count from going negative, the second keeps a wrapped
    // size, possibly zero, away from __builtin_clzl.
    if (rounded > 32 && rounded >= size)
    {
        size_t granule = size_t(1) << (63 - __builtin_clzl(rounded) - 5);
        rounded = AlignUpSize(rounded, granule);
    }
    if (rounded < size)
    {
        Unlock();
        LogMessage("Size overflow in allocator.", 0, "", __LINE__, kLogModeFatal, 0, 0, nullptr);
        return nullptr;
    }
    PoolElement& list = rounded < m_SplitSize ? m_SmallPools : m_LargePools;
    void* p = nullptr;
    PoolElement* pool = nullptr;
    // The limits decide how far the search goes. With 16 MB pools, a 3 MB request tries the front
    // pool, then every pool in the list, then a new one; 6 MB tries the front pool and then a new
    // one; 10 MB tries only the front pool before it becomes a large block.
    if (size < m_PoolSize && list.next != &list)
    {
        pool = list.next;
        p = AllocateFromPool(pool, rounded, size, align);
    }
    if (!p && size < m_PoolSize / 4)
    {
        for (PoolElement* e = list.next; e != &list; e = e->next)
        {
            p = AllocateFromPool(e, rounded, size, align);
            if (p)
            {
                pool = e;
                // Moving the pool to the front makes the next request try it first. The loop must
                // stop here, since e->next now leads to the former front.
                e->prev->next = e->next;
                e->next->prev = e->prev;
                e->prev = &list;
                e->next = list.next;
                list.next->prev = e;
                list.next = e;
                break;
            }
        }
    }
    if (!p && size * 2 < m_PoolSize)
    {
        pool = CreatePool(list, size);
        if (pool)
            p = AllocateFromPool(pool, rounded, size, align);
    }
    if (p)
    {
        ++pool->allocationCount;
        // Counts the block size TLSF reports, not the request, because TryDeallocate can only look
        // up the former and the two must cancel out.
        AddToStat(m_AllocatedBytes, ptrdiff_t(tlsf::BlockSize(p)));
    }
    else
    {
        p = AllocateLarge(size, align);
        if (!p)
        {
            Unlock();
            return nullptr;
        }
    }
    UpdatePeak();
    // A separate load and store is not one atomic step: it relies on the lock or, with locking
    // off, on a single thread making changes.
    m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    Unlock();
    return p;
}

// Answers true for null and for a block it freed, false for a foreign pointer, which is left
// alone. An address inside a pool is taken to be the start of a live block.
template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::TryDeallocate(void* p)
{
    if (!p)
        return true;
    Lock();
    if (PoolElement* pool = FindPoolContaining(p))
    {
        // The size has to be read and the block poisoned before Free, after which the block
        // belongs to TLSF again.
        size_t blockSize = tlsf::BlockSize(p);
        AddToStat(m_AllocatedBytes, -ptrdiff_t(blockSize));
        m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        PoisonAllocatorMemory(p, blockSize);
        tlsf::Free(pool->tlsfControl, p);
        if (--pool->allocationCount == 0)
            ReleasePool(pool);
        Unlock();
        return true;
    }
    LargeAllocation* prev = nullptr;
    LargeAllocation* large = FindLarge(p, &prev);
    if (!large)
    {
        Unlock();
        return false;
    }
    (prev ? prev->next : m_LargeAllocations) = large->next;
    AddToStat(m_AllocatedBytes, -ptrdiff_t(large->size));
    AddToStat(m_ReservedBytes, -ptrdiff_t(large->size));
    AddToStat(m_OverheadBytes, -ptrdiff_t(large->rawSize - large->size));
    m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    UnpoisonAllocatorMemory(large->raw, large->rawSize);
    LLAlloc::Free(large->raw);
    LLAlloc::Free(large);
    Unlock();
    return true;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* p)
{
    TryDeallocate(p);
}

// The caller holds the lock. A pool block answers its TLSF size, which can exceed the request; a
// large block answers the exact request, and a foreign pointer 0.
template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::PtrSizeLocked(const void* p) const
{
    if (FindPoolContaining(p))
        return tlsf::BlockSize(p);
    return FindLarge(p, nullptr) ? ReadLargeHeaderSize(p) : 0;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (align < 16)
        align = 16;
    Mutex::AutoLock lock(m_Mutex); // recursive: the calls below re-enter it
    if (PoolElement* pool = FindPoolContaining(p))
    {
        size_t oldBlockSize = tlsf::BlockSize(p);
        // TLSF may resize in place or move the block within the same pool. When it can't, or when
        // p is a large block, the code further down allocates, copies and frees.
        void* np = tlsf::ReallocAligned(pool->tlsfControl, p, size_t(align), AlignUpSize(size, size_t(align)));
        if (np)
        {
            size_t newBlockSize = tlsf::BlockSize(np);
            // The old extent is closed first, then the new one if the block stayed put, and last
            // the requested bytes are opened, so a shrunk block gets a guarded tail.
            PoisonAllocatorMemory(p, oldBlockSize);
            if (np == p)
                PoisonAllocatorMemory(np, newBlockSize);
            UnpoisonAllocatorMemory(np, size);
            // Adding the new size before subtracting the old makes the peak count both blocks:
            // going from 1000 to 3000 bytes records 4000.
            AddToStat(m_AllocatedBytes, ptrdiff_t(newBlockSize));
            UpdatePeak();
            AddToStat(m_AllocatedBytes, -ptrdiff_t(oldBlockSize));
            return np;
        }
    }
    // Neither a pool block nor a large one: its size is unknown, so its
    // bytes cannot move; the caller keeps it.
    if (!FindPoolContaining(p) && !FindLarge(p, nullptr))
        return nullptr;
    size_t oldSize = PtrSizeLocked(p);
    void* np = Allocate(size, align);
    if (!np)
        return nullptr;
    // oldSize can include rounding bytes that were never opened, and the copy reads them too when
    // the block grows.
    UnpoisonAllocatorMemory(p, oldSize);
    memcpy(np, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return np;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Contains(const void* p) const
{
    LockForQuery();
    bool found = FindPoolContaining(p) || FindLarge(p, nullptr);
    UnlockForQuery();
    return found;
}

template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPtrSize(const void* p) const
{
    LockForQuery();
    size_t size = PtrSizeLocked(p);
    UnlockForQuery();
    return size;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* e = list->next; e != list; e = e->next)
        {
            tlsf::Check(e->tlsfControl);
            tlsf::WalkPool(e->tlsfControl, [](void*, size_t, int, void*) {}, nullptr);
        }
    }
    return true;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetPoolCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int n = 0;
    for (const PoolElement* list : {&m_SmallPools, &m_LargePools})
        for (PoolElement* e = list->next; e != list; e = e->next)
            ++n;
    return n;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetLargeAllocationCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int n = 0;
    for (LargeAllocation* l = m_LargeAllocations; l; l = l->next)
        ++n;
    return n;
}

// The member bodies are visible only here, so another LLAlloc type needs its own instantiation
// line.
template class DynamicHeapAllocator<LowLevelAllocator>;
