#pragma once
// The records behind the Metal device's texture ids. Textures come and go
// all the time (render textures, font pages, uploads), so their records come
// from blocks of 255 that keep their free records in a list threaded through
// the records themselves: no allocation per texture, and a freed record is
// the next one handed out.

#include <cstddef>
#include <cstdint>

struct TextureMetal;

class MetalTextureRecordPool
{
public:
    enum { kRecordsPerBlock = 255 };

    MetalTextureRecordPool() : m_Head(nullptr) {}
    ~MetalTextureRecordPool();
    MetalTextureRecordPool(const MetalTextureRecordPool&) = delete;
    MetalTextureRecordPool& operator=(const MetalTextureRecordPool&) = delete;

    // A new record (no textures, zero sampler key); a block is appended when
    // every block is full.
    TextureMetal* Allocate();
    // Puts a record of this pool back at the head of its block's free list;
    // false (nothing done) for a pointer that is no record of the pool.
    bool Free(TextureMetal* record);

    size_t GetBlockCount() const;
    size_t GetFreeCount() const;

private:
    struct Block;
    Block* BlockOf(const TextureMetal* record, size_t& index) const;

    Block* m_Head;
};

// The process's pool, made at first use and destroyed at exit.
MetalTextureRecordPool& GetMetalTextureRecordPool();
