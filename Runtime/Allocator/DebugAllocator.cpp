/*
 * Gives each block its own mapping: slack, a 16-byte header, the user bytes, then one last page
 * whose protection follows the mode. Allocate writes the header and then records the address in
 * the bitmap; Deallocate and Contains consult that record before they read a header. The bitmap
 * has its own stripe locks, while the mutex covers only the statistics.
 */
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const uint32_t kDebugMarker = 0xD09F00D;

struct DebugHeader
{
    uint64_t size;
    uint16_t offset;     // user pointer minus mapping start
    uint16_t lengthDiff; // mapping length minus size
    uint32_t marker;
};
static_assert(sizeof(DebugHeader) == 16, "header layout");

inline size_t AlignUp(size_t x, size_t a) { return (x + a - 1) & ~(a - 1); }
inline uintptr_t AlignDown(uintptr_t x, uintptr_t a) { return x & ~(a - 1); }

VELMO_NO_SANITIZE_ADDRESS DebugHeader ReadHeader(const void* p)
{
    DebugHeader h;
    memcpy(&h, static_cast<const char*>(p) - sizeof(DebugHeader), sizeof(h));
    return h;
}
} // namespace

DebugAllocator::DebugAllocator(const char* name, int protectionMode)
    : BaseAllocator(name)
    , m_PageSize(size_t(sysconf(_SC_PAGESIZE)))
    , m_Granularity(m_PageSize)
    , m_ProtectionMode(protectionMode)
    , m_NextMappingHint(0)
{
    // One throwaway page shows where the kernel currently places mappings, and hints start just
    // above it. If the probe fails the hint stays 0.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextMappingHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize);
        munmap(probe, m_PageSize);
    }
}

void* DebugAllocator::MapPages(size_t length)
{
    // fetch_add hands concurrent callers separate ranges. Each retry skips further ahead: with 4
    // KB pages the step exceeds the page-aligned length by 0, 4 KB, 12 KB and so on.
    for (int attempt = 0; attempt < 33; ++attempt)
    {
        size_t step = AlignUp(length + (m_PageSize << attempt) - m_PageSize, m_Granularity);
        uintptr_t hint = m_NextMappingHint.fetch_add(step);
        void* p = mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
        if (p == MAP_FAILED)
            continue;
        // A mapping more than one granule below its hint is given back and the next hint tried.
        if (reinterpret_cast<uintptr_t>(p) + m_Granularity >= hint)
            return p;
        munmap(p, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, int align)
{
    if (align < 16)
        align = 16;
    // With 4 KB pages, size 100 and align 16 give 12288 bytes: the guard starts at offset 8192 and
    // the user pointer at 8080, leaving 12 bytes of alignment slack before the guard.
    size_t length = AlignUp(size + size_t(align) + 2 * m_PageSize + 15, m_PageSize);
    // Both 16-bit header fields depend on this limit, as the user offset is always smaller than
    // length minus size.
    if (length < size || length - size > 0xFFFF)
    {
        ErrorString("DebugAllocator: alignment too large for a guarded block.");
        return nullptr;
    }
    char* mapping = static_cast<char*>(MapPages(length));
    if (!mapping)
        return nullptr;
    uintptr_t guard = AlignDown(reinterpret_cast<uintptr_t>(mapping) + length, m_PageSize) - m_PageSize;
    char* user = reinterpret_cast<char*>(AlignDown(guard - size, uintptr_t(align)));
    DebugHeader h{uint64_t(size), uint16_t(user - mapping), uint16_t(length - size), kDebugMarker};
    memcpy(user - sizeof(DebugHeader), &h, sizeof(h));
    if (m_ProtectionMode == kProtectNoAccess)
    {
        mprotect(reinterpret_cast<void*>(guard), m_PageSize, PROT_NONE);
        madvise(reinterpret_cast<void*>(guard), m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == kProtectReadOnly)
        mprotect(reinterpret_cast<void*>(guard), m_PageSize, PROT_READ);
    // The header must already be written, since this range covers it.
    PoisonAllocatorMemory(mapping, size_t(user - mapping));
    PoisonAllocatorMemory(user + size, size_t(reinterpret_cast<char*>(guard) - (user + size)));

    AllocationBitmap::Held held = m_Blocks.LockStripe(user);
    m_Blocks.InsertLocked(*held.stripe, user);
    AllocationBitmap::UnlockStripe(held);
    // The statistics are updated by a separate load and store, so concurrent updates need the
    // lock.
    Mutex::AutoLock lock(m_Mutex);
    AddAllocation(size, length - size, length);
    return user;
}

void DebugAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    // Clearing the record first makes foreign and already freed pointers return before their
    // header is read. It also has to precede munmap, after which another thread could get the same
    // address.
    AllocationBitmap::Held held = m_Blocks.LockStripe(p);
    bool owned = m_Blocks.RemoveLocked(*held.stripe, p);
    AllocationBitmap::UnlockStripe(held);
    if (!owned)
        return;
    DebugHeader h = ReadHeader(p);
    size_t length = size_t(h.size) + h.lengthDiff;
    {
        Mutex::AutoLock lock(m_Mutex);
        RemoveAllocation(size_t(h.size), length - size_t(h.size), length);
    }
    char* mapping = static_cast<char*>(p) - h.offset;
    UnpoisonAllocatorMemory(mapping, length);
    munmap(mapping, length);
}

void* DebugAllocator::Reallocate(void* p, size_t size, int align)
{
    // Only a block of its own has a size to copy; another's is left alone.
    if (p && !Contains(p))
        return nullptr;
    // The old block stays intact if this fails.
    void* n = Allocate(size, align);
    if (!n)
        return nullptr;
    if (p)
    {
        size_t old = GetPtrSize(p);
        memcpy(n, p, old < size ? old : size);
        Deallocate(p);
    }
    return n;
}

bool DebugAllocator::Contains(const void* p) const
{
    // The order matters: the header is read only once the bitmap knows the address.
    return p && m_Blocks.Contains(p) && ReadHeader(p).marker == kDebugMarker;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    return p ? size_t(ReadHeader(p).size) : 0;
}
