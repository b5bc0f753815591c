#pragma once
// A block-chain allocator: every block of an animation clip's compiled data
// comes from it, nothing is freed singly, and Reset frees all blocks at once.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/BlobAllocator.h"

namespace orvane
{
namespace memory
{
class ChainedAllocator : public Allocator
{
public:
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        size_t capacity;
    };

    ChainedAllocator(size_t blockSize, MemLabelId label) : m_First(nullptr), m_Current(nullptr), m_Position(nullptr), m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null when the engine allocator gives no memory.
    void* Allocate(size_t size, size_t alignment) override;
    // Memory returns only through Reset.
    void Deallocate(void*) override {}
    // Starts a new block big enough for size bytes.
    void Reserve(size_t size);
    void Reset();

    const Block* GetFirstBlock() const { return m_First; }
    const Block* GetCurrentBlock() const { return m_Current; }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    Block* NewBlock(size_t capacity, size_t alignment);

    Block* m_First;
    Block* m_Current;
    uint8_t* m_Position;
    size_t m_BlockSize;
    MemLabelId m_Label;
};
} // namespace memory
} // namespace orvane
