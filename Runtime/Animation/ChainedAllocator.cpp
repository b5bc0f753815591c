#include "Runtime/Animation/ChainedAllocator.h"

namespace orvane
{
namespace memory
{
namespace
{
inline uintptr_t AlignUp(uintptr_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity, size_t alignment)
{
    const size_t a = alignment > 16 ? alignment : 16;
    // The data start is aligned to the caller's alignment past the header;
    // with an alignment above 16 that can move it by up to (alignment - 16)
    // beyond the aligned header, so that slack is part of the block.
    const size_t slack = alignment > 16 ? alignment - 16 : 0;
    const size_t bytes = AlignUp(capacity, a) + AlignUp(sizeof(Block), a) + slack;
    void* memory = AllocateWithLabel(bytes, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!memory)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->capacity = capacity;
    // Never below 16, so that every block's first allocation is 16-aligned
    // whatever its own alignment.
    block->dataStart = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(block) + sizeof(Block), a));
    return block;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (!m_First)
    {
        Block* block = NewBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
        if (!block)
            return nullptr;
        m_First = m_Current = block;
        m_Position = block->dataStart;
    }
    uintptr_t r = AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment);
    if (r + size > reinterpret_cast<uintptr_t>(m_Current->dataStart) + m_Current->capacity)
    {
        Block* block = NewBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
        if (!block)
            return nullptr;
        m_Current->next = block;
        m_Current = block;
        m_Position = block->dataStart;
        r = AlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment);
    }
    m_Position = reinterpret_cast<uint8_t*>(r + size);
    return reinterpret_cast<void*>(r);
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    Block* block = NewBlock(size, 16);
    if (!block)
        return;
    if (!m_First)
        m_First = block;
    else
        m_Current->next = block;
    m_Current = block;
    m_Position = block->dataStart;
}

void ChainedAllocator::Reset()
{
    Block* block = m_First;
    while (block)
    {
        Block* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    m_First = m_Current = nullptr;
    m_Position = nullptr;
}
} // namespace memory
} // namespace orvane
