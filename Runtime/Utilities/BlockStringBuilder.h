#pragma once
// Text assembly into fixed-size blocks: appends never move what was written
// before, and the blocks are joined once at the end by ToString.

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class BlockStringBuilder
{
public:
    struct Block
    {
        char* data;
        size_t used;
        size_t capacity;
    };

    // Every new block holds blockSize bytes; the blocks, the block array and
    // the result of ToString are booked to label.
    explicit BlockStringBuilder(MemLabelId label = kMemString, size_t blockSize = 4096);
    ~BlockStringBuilder();

    BlockStringBuilder(const BlockStringBuilder&) = delete;
    BlockStringBuilder& operator=(const BlockStringBuilder&) = delete;

    // Records the used size of the last block from writtenEnd (when not
    // null), then answers the last block's write position and, in outEnd,
    // its end. A new block is started when wantMore is set and the last one
    // is full (or there is none); null when that allocation fails.
    char* GetWriteRange(char* writtenEnd, char** outEnd, bool wantMore);

    void Append(const char* bytes, size_t length);
    void AppendCString(const char* text);
    void Append(const core::string& text) { Append(text.c_str(), text.size()); }

    core::string ToString() const;

    size_t GetLength() const;
    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    size_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
    size_t m_Total; // bytes held by every block except the last
};
