#pragma once
// Hands out blocks of one fixed size from large chunks ("bubbles") taken from
// the memory manager; returned blocks go on a free list threaded through the
// blocks themselves. Not thread-safe: each pool has one user at a time.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

class FixedBlockPool
{
public:
    // The flag and the name are accepted for the callers' bookkeeping and
    // not used by the pool.
    FixedBlockPool(MemLabelId label, bool flag, const char* name, uint32_t blockSize, uint32_t bubbleSize, int alignment);
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    void* Allocate(uint32_t requestedSize);
    void* Allocate() { return Allocate(m_BlockSize); }
    void Deallocate(void* p);
    void Clear();

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    void SetMayGrow(bool mayGrow) { m_MayGrow = mayGrow; }

private:
    void Grow();

    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    bool m_MayGrow;
    int m_Alignment;
    MemLabelId m_Label;
    void* m_FreeList;
};

// The process-wide list of registered pools (label "PoolAlloc"); it exists
// between the runtime's initialisation and clean-up. False (logged) when
// there is no list.
bool RegisterFixedBlockPool(FixedBlockPool* pool);
int GetRegisteredFixedBlockPoolCount();
