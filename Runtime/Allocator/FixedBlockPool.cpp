/*
 * Keeps unused blocks on a singly linked list whose links sit in the blocks' own first bytes.
 * Allocate pops the head and calls Grow when the list is empty; Deallocate pushes the block back,
 * and memory returns to the memory manager only through Clear or the destructor. A separate
 * process-wide list records registered pools between runtime start-up and clean-up.
 */
#include "Runtime/Allocator/FixedBlockPool.h"

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kBubbleGranule = 4096;

// A 5000-byte bubble for 100-byte blocks becomes 8192 bytes, which holds 81 blocks and leaves 92
// bytes unused. The sum is done in 64 bits so it can't wrap, and the result is capped at the
// largest multiple of 4096 that fits 32 bits.
uint32_t RoundBubbleSize(uint32_t bubbleSize, uint32_t blockSize)
{
    // A bubble always holds at least one block: a smaller one would be taken
    // on every allocation and yield nothing.
    uint64_t size = bubbleSize < blockSize ? blockSize : bubbleSize;
    size = (size + kBubbleGranule - 1) / kBubbleGranule * kBubbleGranule;
    return size > UINT32_MAX ? UINT32_MAX / kBubbleGranule * kBubbleGranule : uint32_t(size);
}

// Free blocks are poisoned, so link access is exempt from the sanitizer; memcpy also copes with
// block sizes that leave a link unaligned.
VELMO_NO_SANITIZE_ADDRESS void* ReadLink(void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

VELMO_NO_SANITIZE_ADDRESS void WriteLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}

// The pool list and its storage live under "PoolAlloc".
template<class T>
struct PoolAllocLabelAllocator
{
    typedef T value_type;
    PoolAllocLabelAllocator() = default;
    template<class U> PoolAllocLabelAllocator(const PoolAllocLabelAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = AllocateWithLabel(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemPoolAlloc, kAllocateOptionNone, "", __LINE__);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemPoolAlloc); }
    template<class U> bool operator==(const PoolAllocLabelAllocator<U>&) const { return true; }
    template<class U> bool operator!=(const PoolAllocLabelAllocator<U>&) const { return false; }
};
typedef std::vector<FixedBlockPool*, PoolAllocLabelAllocator<FixedBlockPool*>> PoolList;
PoolList* s_PoolList = nullptr;

void CreatePoolList(void*)
{
    if (!s_PoolList)
        s_PoolList = VELMO_NEW(PoolList, kMemPoolAlloc);
}

void DestroyPoolList(void*)
{
    VELMO_DELETE(s_PoolList, kMemPoolAlloc);
    s_PoolList = nullptr;
}

// Before every pool that registers at start-up (some start at negative orders).
RegisterRuntimeInitializeAndCleanup s_PoolListRegistration(&CreatePoolList, &DestroyPoolList, -1000, nullptr);
} // namespace

// The sizes are derived from one another, so the members must stay declared in this order. Blocks
// have at least 8 bytes to hold a link.
FixedBlockPool::FixedBlockPool(MemLabelId label, bool, const char*, uint32_t blockSize, uint32_t bubbleSize, int alignment)
    : m_BlockSize(blockSize < 8 ? 8 : blockSize)
    , m_BubbleSize(RoundBubbleSize(bubbleSize, m_BlockSize))
    , m_BlocksPerBubble(m_BubbleSize / m_BlockSize)
    , m_Bubbles(label)
    , m_MayGrow(true)
    , m_Alignment(alignment)
    , m_Label(label)
    , m_FreeList(nullptr)
{
}

FixedBlockPool::~FixedBlockPool()
{
    Clear();
    m_Bubbles.clear_dealloc();
}

void FixedBlockPool::Grow()
{
    if (!m_MayGrow || m_BlocksPerBubble == 0)
        return;
    // The alignment applies to the bubble's start. Later blocks share it only if the block size is
    // a multiple of it: with 24-byte blocks at alignment 16, the second is aligned to 8.
    char* bubble = static_cast<char*>(AllocateWithLabel(m_BubbleSize, size_t(m_Alignment > 0 ? m_Alignment : 16), m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (!bubble)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    PoisonAllocatorMemory(bubble, m_BubbleSize);
    // Links the blocks in address order; the last one then points to the previous free list, so
    // nothing already free is lost.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        WriteLink(bubble + size_t(i) * m_BlockSize, bubble + size_t(i + 1) * m_BlockSize);
    WriteLink(bubble + size_t(m_BlocksPerBubble - 1) * m_BlockSize, m_FreeList);
    m_FreeList = bubble;
}

void* FixedBlockPool::Allocate(uint32_t requestedSize)
{
    if (requestedSize > m_BlockSize)
    {
        core::string message = FormatString("requested larger amount than block size! requested: %d, blocksize: %d", int(requestedSize), int(m_BlockSize));
        ErrorString(message.c_str());
        return nullptr;
    }
    if (!m_FreeList)
        Grow();
    // Still empty when growth is switched off or the allocation failed.
    if (!m_FreeList)
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = ReadLink(block);
    UnpoisonAllocatorMemory(block, m_BlockSize);
    return block;
}

// p must come from this pool and be freed once; a second push would make the list loop.
void FixedBlockPool::Deallocate(void* p)
{
    if (!p)
        return;
    PoisonAllocatorMemory(p, m_BlockSize);
    WriteLink(p, m_FreeList);
    m_FreeList = p;
}

void FixedBlockPool::Clear()
{
    for (void* bubble : m_Bubbles)
    {
        UnpoisonAllocatorMemory(bubble, m_BubbleSize);
        FreeWithLabel(bubble, m_Label);
    }
    m_Bubbles.clear();
    // The old links point into freed bubbles. Blocks still in use are invalid now, but the pool
    // can grow again.
    m_FreeList = nullptr;
}

bool RegisterFixedBlockPool(FixedBlockPool* pool)
{
    if (!s_PoolList)
    {
        ErrorString("RegisterFixedBlockPool: the pool list exists only while the runtime is initialised.");
        return false;
    }
    // Only the pointer is kept: the list does not own the pool, and registering twice counts
    // twice.
    s_PoolList->push_back(pool);
    return true;
}

int GetRegisteredFixedBlockPoolCount()
{
    return s_PoolList ? int(s_PoolList->size()) : 0;
}
