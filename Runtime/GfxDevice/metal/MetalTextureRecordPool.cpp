/*
 * Hands out texture records from fixed-size blocks, so that a record's address stays valid until
 * it is freed. Each block threads its free records into a list through their first bytes, and the
 * blocks form a list that Allocate() searches for space and BlockOf() searches by address. Emptied
 * blocks are kept for reuse until the pool is destroyed. Nothing here locks, so calls must not
 * overlap.
 */
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"

#include <new>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

struct MetalTextureRecordPool::Block
{
    // A free record's first byte holds the index of the next free one.
    alignas(TextureMetal) unsigned char records[kRecordsPerBlock][sizeof(TextureMetal)];
    Block* next;
    // Indices are stored in single bytes, so kRecordsPerBlock must not exceed 255.
    uint8_t firstFree;
    uint8_t freeCount;
};

MetalTextureRecordPool::~MetalTextureRecordPool()
{
    while (m_Head != nullptr)
    {
        Block* next = m_Head->next;
        delete m_Head;
        m_Head = next;
    }
}

TextureMetal* MetalTextureRecordPool::Allocate()
{
    Block* block = m_Head;
    Block* last = nullptr;
    // last ends up as the tail when no block has room, which is where the new block is linked.
    for (; block != nullptr && block->freeCount == 0; block = block->next)
        last = block;
    if (block == nullptr)
    {
        block = new Block;
        for (int i = 0; i < kRecordsPerBlock; ++i)
            block->records[i][0] = static_cast<unsigned char>(i + 1);
        block->next = nullptr;
        block->firstFree = 0;
        block->freeCount = kRecordsPerBlock;
        (last != nullptr ? last->next : m_Head) = block;
    }
    unsigned char* slot = block->records[block->firstFree];
    // The link must be read before the constructor overwrites it. In a new block the first call
    // takes record 0 and leaves firstFree at 1. The last record's link points past the end, but
    // freeCount is then 0 and it is not followed.
    block->firstFree = slot[0];
    --block->freeCount;
    return new (slot) TextureMetal();
}

bool MetalTextureRecordPool::Free(TextureMetal* record)
{
    size_t index = 0;
    Block* block = record != nullptr ? BlockOf(record, index) : nullptr;
    if (block == nullptr)
        return false;
    record->~TextureMetal();
    // Written after the destructor, as the byte belongs to the record until then. The freed record
    // is the next one handed out from this block.
    block->records[index][0] = block->firstFree;
    block->firstFree = static_cast<uint8_t>(index);
    ++block->freeCount;
    return true;
}

MetalTextureRecordPool::Block* MetalTextureRecordPool::BlockOf(const TextureMetal* record, size_t& index) const
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    for (Block* block = m_Head; block != nullptr; block = block->next)
    {
        const unsigned char* first = block->records[0];
        if (bytes < first || bytes >= first + sizeof(block->records))
            continue;
        const size_t offset = static_cast<size_t>(bytes - first);
        // An address inside a block but not at the start of a record is refused, so Free() returns
        // false for it.
        if (offset % sizeof(TextureMetal) != 0)
            return nullptr;
        index = offset / sizeof(TextureMetal);
        return block;
    }
    return nullptr;
}

size_t MetalTextureRecordPool::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t MetalTextureRecordPool::GetFreeCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        count += block->freeCount;
    return count;
}

// Blocks come from the C++ heap, not the engine's allocators: the pool lives
// until the process exits, after the engine's memory manager.
MetalTextureRecordPool& GetMetalTextureRecordPool()
{
    static MetalTextureRecordPool pool;
    return pool;
}
