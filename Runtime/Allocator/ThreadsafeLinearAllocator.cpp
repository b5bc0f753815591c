/*
 * Serves short-lived allocations from many threads by advancing a fill mark in shared blocks with
 * one atomic addition. A block's usage word packs its live count in the upper half and its used
 * bytes in the lower; a block is reused as a whole once its live count is zero. The mutex guards
 * changes of the current block, not ordinary allocation. Requests that do not fit, or arrive when
 * no block is available, go to the kMemTempOverflow allocator. A header before each result records
 * its origin, so Deallocate can undo either kind.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const uint64_t kMarkerLive = 0xD06F00D;
const uint64_t kMarkerFreed = 0xDCDCDCD;
const uint64_t kOverflowFlag = uint64_t(1) << 8;
// Added to or taken from a usage word, this changes the live count and leaves the used bytes below
// it alone.
const uint64_t kLiveOne = uint64_t(1) << 32;
// Overflow blocks are looked up for alignments up to 4096.
const uintptr_t kMaxOverflowProbe = 4096 + 16;

struct AllocationHeader
{
    uint64_t size;
    // bits 0-7 block index, 8 overflow, 9-31 distance from the raw start,
    // 32-59 marker, 60-63 frame index
    uint64_t tag;
};

AllocationHeader* HeaderOf(const void* p) { return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(p))) - 1; }
uint64_t MarkerOf(uint64_t tag) { return (tag >> 32) & 0xFFFFFFF; }
uint32_t DistanceOf(uint64_t tag) { return uint32_t((tag >> 9) & 0x7FFFFF); }
int BlockOf(uint64_t tag) { return int(tag & 0xFF); }
int FrameOf(uint64_t tag) { return int(tag >> 60); }
// Place unpoisons the payload but not the header, so header access needs the attribute.
VELMO_NO_SANITIZE_ADDRESS uint64_t HeaderTag(const void* p) { return HeaderOf(p)->tag; }
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlockIndex(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlocks < 1 ? 1 : (maxBlocks > 256 ? 256 : maxBlocks)) // the tag holds 8 bits of block index
    , m_FrameIndex(0)
    , m_FrameAllocationCounts{}
{
    m_Blocks = static_cast<Block*>(malloc(sizeof(Block) * size_t(m_MaxBlocks)));
    // With no block table, Allocate sends its requests to the overflow allocator.
    if (!m_Blocks)
        return;
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}};
    Mutex::AutoLock lock(m_Mutex);
    // No blocks exist yet, so this creates the first one. If that fails, the current index stays
    // at -1.
    SwitchBlockLocked(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Blocks)
        return;
    for (int i = 0; i < m_BlockCount.load(); ++i)
    {
        UnpoisonAllocatorMemory(m_Blocks[i].memory, size_t(m_BlockSize));
        free(m_Blocks[i].memory);
    }
    free(m_Blocks);
    m_Blocks = nullptr;
}

bool ThreadsafeLinearAllocator::TryResetBlock(Block& block)
{
    uint64_t usage = block.usage.load(std::memory_order_acquire);
    while (LiveOf(usage) == 0)
    {
        // Resets usage only if it is unchanged since it was seen with no live allocations. A
        // thread claiming space at the same moment raises the live count, the exchange fails, and
        // the reloaded value ends the loop.
        if (block.usage.compare_exchange_weak(usage, 0, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

// Makes an empty existing block, or a new one, current. Called under the mutex.
bool ThreadsafeLinearAllocator::SwitchBlockLocked(int current)
{
    int count = m_BlockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        // Skips the block that has just refused a request; the constructor passes -1, which
        // excludes none.
        if (i != current && TryResetBlock(m_Blocks[i]))
        {
            m_CurrentBlockIndex.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(malloc(size_t(m_BlockSize)));
    if (!memory)
        return false;
    PoisonAllocatorMemory(memory, size_t(m_BlockSize));
    m_Blocks[count].memory = memory;
    m_Blocks[count].usage.store(0, std::memory_order_relaxed);
    // Memory and usage are filled in before the count is released, so a reader that acquires the
    // count finds valid entries below it.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlockIndex.store(count, std::memory_order_release);
    return true;
}

VELMO_NO_SANITIZE_ADDRESS void* ThreadsafeLinearAllocator::Place(char* raw, size_t size, int align, uint64_t blockOrOverflow)
{
    uintptr_t a = uintptr_t(align);
    // Lands 16 to align + 15 bytes after raw, which leaves room for the header. For raw 1000,
    // align 16 and 100 bytes, (1000 + 31) & ~15 is 1024: the header starts at 1008 and the data
    // ends at 1124, within the 131 bytes reserved.
    char* result = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + a + 15) & ~(a - 1));
    AllocationHeader* h = HeaderOf(result);
    int frame = m_FrameIndex.load(std::memory_order_relaxed);
    h->size = size;
    // The distance back to raw is kept because the overflow allocator needs its own pointer
    // returned.
    h->tag = blockOrOverflow | (uint64_t(result - raw) << 9) | (kMarkerLive << 32) | (uint64_t(frame) << 60);
    m_FrameAllocationCounts[frame].fetch_add(1, std::memory_order_relaxed);
    UnpoisonAllocatorMemory(result, size);
    return result;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, int align, size_t needed)
{
    // Counted before the allocation, so Contains does not skip its overflow search for a pointer
    // already handed out. A failed attempt takes the count back.
    m_OverflowCount.fetch_add(1, std::memory_order_relaxed);
    BaseAllocator* overflow = MemoryManager::GetAllocatorForLabel(kMemTempOverflow);
    char* raw = overflow ? static_cast<char*>(overflow->Allocate(needed, 16)) : nullptr;
    if (!raw)
    {
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    PoisonAllocatorMemory(raw, needed);
    return Place(raw, size, align, kOverflowFlag);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int align)
{
    if (align < 16)
        align = 16;
    size_t needed = size + size_t(align) + 15;
    // A wrapped sum means an impossible size and fails outright, without trying the overflow
    // allocator.
    if (needed < size || !m_Blocks)
        return needed < size ? nullptr : AllocateOverflow(size, align, needed);
    if (needed < size_t(m_BlockSize))
    {
        for (;;)
        {
            int index = m_CurrentBlockIndex.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // Claims bytes and a live reference in one step, so TryResetBlock cannot recycle the
            // block between the two. The added result marks the end of this thread's range, which
            // therefore starts at used - needed.
            uint64_t usage = block.usage.fetch_add(kLiveOne + needed, std::memory_order_acq_rel) + kLiveOne + needed;
            uint32_t used = UsedOf(usage);
            if (used <= uint32_t(m_BlockSize) && used >= needed)
                return Place(block.memory + used - needed, size, align, uint64_t(index));
            // Only the live reference is returned; the bytes stay counted. With 900 of 1024 used,
            // a request needing 200 leaves 1100, and the block refuses further requests until it
            // is reset.
            block.usage.fetch_sub(kLiveOne, std::memory_order_acq_rel);
            Mutex::AutoLock lock(m_Mutex);
            // Another thread may have switched blocks while this one waited for the mutex; then
            // the loop simply retries with the new block.
            if (m_CurrentBlockIndex.load(std::memory_order_acquire) == index && !SwitchBlockLocked(index))
            {
                // -1 sends later requests straight to overflow until Deallocate empties a block
                // and makes it current.
                m_CurrentBlockIndex.compare_exchange_strong(index, -1);
                break;
            }
        }
    }
    return AllocateOverflow(size, align, needed);
}

VELMO_NO_SANITIZE_ADDRESS void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    AllocationHeader* h = HeaderOf(p);
    uint64_t tag = h->tag;
    if (MarkerOf(tag) != kMarkerLive)
    {
        LogMessage("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", __LINE__, kLogModeError, 0, 0, nullptr);
        return;
    }
    // A repeated free then fails the marker test and is reported, as long as the header has not
    // been overwritten.
    h->tag = (tag & ~(uint64_t(0xFFFFFFF) << 32)) | (kMarkerFreed << 32);
    // Uses the frame stored at allocation, not the current one, so the matching counter goes down.
    m_FrameAllocationCounts[FrameOf(tag)].fetch_sub(1, std::memory_order_relaxed);
    size_t size = size_t(h->size);
    PoisonAllocatorMemory(p, size);
    if (tag & kOverflowFlag)
    {
        char* raw = static_cast<char*>(p) - DistanceOf(tag);
        if (BaseAllocator* overflow = MemoryManager::GetAllocatorForLabel(kMemTempOverflow))
        {
            // The overflow allocator gets its memory back readable from raw to the end of the
            // data, including header and padding.
            UnpoisonAllocatorMemory(raw, size + DistanceOf(tag));
            overflow->Deallocate(raw);
        }
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    int index = BlockOf(tag);
    Block& block = m_Blocks[index];
    // Last use of the allocation: once the count drops, another thread may reset the block and
    // overwrite the header, so size and tag were read before.
    uint64_t usage = block.usage.fetch_sub(kLiveOne, std::memory_order_acq_rel) - kLiveOne;
    if (LiveOf(usage) == 0 && m_CurrentBlockIndex.load(std::memory_order_acquire) < 0)
    {
        // Every block was full: the block that just emptied becomes current.
        Mutex::AutoLock lock(m_Mutex);
        // Both conditions are tested again under the mutex, because another thread may have
        // installed a block or claimed space meanwhile.
        if (m_CurrentBlockIndex.load(std::memory_order_acquire) < 0 && TryResetBlock(block))
            m_CurrentBlockIndex.store(index, std::memory_order_release);
    }
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (align < 16)
        align = 16;
    if (MarkerOf(HeaderTag(p)) != kMarkerLive)
    {
        LogMessage("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!", 0, "", __LINE__, kLogModeError, 0, 0, nullptr);
        return nullptr;
    }
    size_t oldSize = GetPtrSize(p);
    // A block that is large enough and suitably aligned is kept as it is. Its header is not
    // changed, so GetPtrSize goes on reporting the old size.
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & uintptr_t(align - 1)) == 0)
        return p;
    void* n = Allocate(size, align);
    // p is still allocated and its contents are intact when no new memory is found.
    if (!n)
        return nullptr;
    memcpy(n, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return n;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // A range test alone; the header is not read, so space already freed inside a block also
        // counts as contained.
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (!p || m_OverflowCount.load(std::memory_order_relaxed) <= 0)
        return false;
    BaseAllocator* overflow = MemoryManager::GetAllocatorForLabel(kMemTempOverflow);
    if (!overflow)
        return false;
    // The overflow allocator knows the raw start, which lies 16 to
    // alignment + 15 bytes before p. Its header is only read once a block of
    // the overflow allocator is known to cover it.
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    // Raw starts are requested at 16-byte alignment and results are aligned to at least 16, so the
    // distance is a multiple of 16.
    for (uintptr_t distance = 16; distance <= kMaxOverflowProbe && distance <= address; distance += 16)
    {
        const void* raw = reinterpret_cast<const void*>(address - distance);
        if (!overflow->Contains(raw))
            continue;
        // The block found ends before p, so p cannot belong to it.
        if (overflow->GetPtrSize(raw) < distance)
            return false;
        uint64_t tag = HeaderTag(p);
        return (tag & kOverflowFlag) && MarkerOf(tag) == kMarkerLive && DistanceOf(tag) == distance;
    }
    return false;
}

VELMO_NO_SANITIZE_ADDRESS size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return p ? size_t(HeaderOf(p)->size) : 0;
}

size_t ThreadsafeLinearAllocator::GetAllocatedBytes() const
{
    size_t sum = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t usage = m_Blocks[i].usage.load(std::memory_order_relaxed);
        if (LiveOf(usage) > 0)
        {
            uint32_t used = UsedOf(usage);
            // Refused requests can push the count past the block size, hence the cap. The sum
            // includes padding and freed space in blocks that still have live allocations, but no
            // overflow memory.
            sum += used < uint32_t(m_BlockSize) ? used : uint32_t(m_BlockSize);
        }
    }
    return sum;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return size_t(m_BlockSize) * size_t(m_BlockCount.load(std::memory_order_acquire));
}

void ThreadsafeLinearAllocator::OnFrameEnd(bool cleanup)
{
    // Four counters are used in turn. An allocation made under index 1 sees the index go to 2, 3
    // and 0; the fourth call returns to 1, and a count still above zero there triggers the
    // warning. The counter is cleared before the index moves on to it.
    int next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) & 3;
    if (m_FrameAllocationCounts[next].exchange(0, std::memory_order_acq_rel) > 0)
        LogMessage("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", 0, "", __LINE__, kLogModeWarning, 0, 0, nullptr);
    m_FrameIndex.store(next, std::memory_order_relaxed);
    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveOf(m_Blocks[i].usage.load(std::memory_order_relaxed)) > 0)
        {
            LogMessage("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", 0, "", __LINE__, kLogModeWarning, 0, 0, nullptr);
            // One message per call is enough, however many blocks still have live allocations.
            break;
        }
    }
}
