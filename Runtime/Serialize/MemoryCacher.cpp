/*
 * Implements block stores in memory, for reading and writing, over a contiguous array or a list of
 * separate blocks. A cursor locks a block by index, works between the returned start and end, and
 * unlocks it; readers answer a block past their end with null pointers, while writers grow to hold
 * it. CompleteWriting then sets the final length. ReadFileCache builds a plain positioned read out
 * of the same lock and unlock calls.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

// Fallback for stores that do not override it; it logs an error and returns null.
void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void ReadFileCache(CacheReaderBase& reader, void* destination, UInt64 position, UInt64 size)
{
    // Without this, position + size - 1 would wrap for an empty read at 0.
    if (size == 0)
        return;
    UInt8* out = static_cast<UInt8*>(destination);
    UInt64 blockSize = reader.GetCacheSize();
    if (blockSize == 0)
    {
        memset(out, 0, size);
        return;
    }
    UInt64 first = position / blockSize;
    UInt64 last = (position + size - 1) / blockSize;
    // With 256-byte blocks, 20 bytes at 250 touch blocks 0 and 1: 6 bytes come from [250, 256) and
    // 14 from [256, 270).
    for (UInt64 block = first; block <= last; ++block)
    {
        UInt64 blockBegin = block * blockSize;
        UInt64 from = position > blockBegin ? position : blockBegin;
        UInt64 to = position + size < blockBegin + blockSize ? position + size : blockBegin + blockSize;
        UInt8* start = nullptr;
        UInt8* end = nullptr;
        reader.LockCacheBlock(static_cast<int>(block), &start, &end);
        UInt64 available = start ? static_cast<UInt64>(end - start) : 0;
        // The part of [from, to) the block holds; what it lacks reads as zeros.
        UInt64 copyEnd = blockBegin + available < to ? blockBegin + available : to;
        // If the block's data ends before from, copyEnd is pulled back to from so that the zero
        // fill covers the whole piece.
        if (copyEnd > from)
            memcpy(out + (from - position), start + (from - blockBegin), copyEnd - from);
        else
            copyEnd = from;
        if (copyEnd < to)
            memset(out + (copyEnd - position), 0, to - copyEnd);
        reader.UnlockCacheBlock(static_cast<int>(block));
    }
}

// ---------------------------------------------------------------------------
// MemoryCacheReader

MemoryCacheReader::MemoryCacheReader(const void* data, UInt64 size)
    : m_Data(static_cast<const UInt8*>(data)), m_Size(data ? size : 0), m_LockCount(0)
{
}

// Keeps the array's address and size as they are now, so the array must not be resized or freed
// while the reader is in use.
MemoryCacheReader::MemoryCacheReader(const dynamic_array<UInt8>& data) : MemoryCacheReader(data.data(), data.size())
{
}

MemoryCacheReader::~MemoryCacheReader()
{
}

void MemoryCacheReader::DirectRead(void* destination, UInt64 position, UInt64 size)
{
    UInt8* out = static_cast<UInt8*>(destination);
    // A position past the end gives 0 here instead of wrapping; a 40-byte read at 280 of 300 bytes
    // copies 20 and zeroes 20.
    UInt64 available = position < m_Size ? m_Size - position : 0;
    UInt64 n = size < available ? size : available;
    if (n)
        memcpy(out, m_Data + position, n);
    if (n < size)
        memset(out + n, 0, size - n);
}

void MemoryCacheReader::LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd)
{
    UInt64 begin = static_cast<UInt64>(block) * kMemoryCacheBlockSize;
    if (block < 0 || begin >= m_Size)
    {
        *blockStart = nullptr;
        *blockEnd = nullptr;
    }
    else
    {
        // The last block may be short: of 600 bytes, block 2 holds 88, and block 3 would begin at
        // 768 and yields null.
        UInt64 left = m_Size - begin;
        *blockStart = const_cast<UInt8*>(m_Data) + begin;
        *blockEnd = *blockStart + (left < UInt64(kMemoryCacheBlockSize) ? left : UInt64(kMemoryCacheBlockSize));
    }
    // Counted for null blocks too, so callers unlock after each lock.
    ++m_LockCount;
}

void MemoryCacheReader::UnlockCacheBlock(int)
{
    --m_LockCount;
}

core::string MemoryCacheReader::GetPathName() const
{
    return core::string("MemoryStream");
}

// ---------------------------------------------------------------------------
// MemoryCacheWriter

MemoryCacheWriter::MemoryCacheWriter(dynamic_array<UInt8>& data) : m_Data(data), m_LockCount(0)
{
}

MemoryCacheWriter::~MemoryCacheWriter()
{
}

bool MemoryCacheWriter::CompleteWriting(UInt64 size)
{
    // Locking grew the array by whole blocks; 300 written bytes leave 512, cut here to 300.
    m_Data.resize_uninitialized(static_cast<size_t>(size));
    m_Data.shrink_to_fit();
    return true;
}

// Growing may move the array, so pointers from an earlier lock must not be used once a higher
// block is locked. Added bytes are uninitialized.
void MemoryCacheWriter::LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd)
{
    size_t needed = (static_cast<size_t>(block) + 1) * kMemoryCacheBlockSize;
    if (m_Data.size() < needed)
    {
        if (m_Data.capacity() < needed)
        {
            // Doubling keeps repeated growth cheap: at capacity 512, block 2 needs 768 bytes and
            // 1024 are reserved.
            size_t doubled = m_Data.capacity() * 2;
            m_Data.reserve(needed > doubled ? needed : doubled);
        }
        m_Data.resize_uninitialized(needed);
    }
    *blockStart = m_Data.data() + static_cast<size_t>(block) * kMemoryCacheBlockSize;
    *blockEnd = *blockStart + kMemoryCacheBlockSize;
    ++m_LockCount;
}

void MemoryCacheWriter::UnlockCacheBlock(int)
{
    --m_LockCount;
}

core::string MemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}

// ---------------------------------------------------------------------------
// MemoryCacherReadBlocks

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8* const* blocks, UInt64 totalLength, UInt64 blockSize)
    : m_Blocks(blocks), m_TotalLength(blocks ? totalLength : 0), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::DirectRead(void* destination, UInt64 position, UInt64 size)
{
    // The blocks need not be adjacent, so the copy goes block by block.
    ReadFileCache(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd)
{
    UInt64 begin = static_cast<UInt64>(block) * m_BlockSize;
    if (block < 0 || m_BlockSize == 0 || begin >= m_TotalLength)
    {
        *blockStart = nullptr;
        *blockEnd = nullptr;
        return;
    }
    UInt64 left = m_TotalLength - begin;
    *blockStart = m_Blocks[block];
    *blockEnd = *blockStart + (left < m_BlockSize ? left : m_BlockSize);
}

core::string MemoryCacherReadBlocks::GetPathName() const
{
    return core::string("none");
}

void* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    // Gives the first block only; later blocks may lie elsewhere.
    return m_Blocks ? m_Blocks[0] : nullptr;
}

// ---------------------------------------------------------------------------
// BlockMemoryCacheWriter

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_WrittenLength(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    // Blocks are freed while their pointers are still in the list; the resize below then drops
    // them.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i], m_Label);
    if (count < m_Blocks.size())
    {
        m_Blocks.resize_uninitialized(count);
        return;
    }
    if (m_Blocks.capacity() < count)
    {
        size_t doubled = m_Blocks.capacity() * 2;
        m_Blocks.reserve(count > doubled ? count : doubled);
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<UInt8*>(AllocateWithLabel(kMemoryCacheBlockSize, 16, m_Label, kAllocateOptionNone, "", __LINE__)));
}

bool BlockMemoryCacheWriter::CompleteWriting(UInt64 size)
{
    m_WrittenLength = size;
    // One block more than the full ones: 600 bytes keep 3 blocks, 512 also keep 3, and an empty
    // stream keeps 1.
    ResizeBlocks(static_cast<size_t>(size / kMemoryCacheBlockSize) + 1);
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd)
{
    // Growth adds blocks without moving existing ones, so pointers from earlier locks stay valid.
    if (m_Blocks.size() < static_cast<size_t>(block) + 1)
        ResizeBlocks(static_cast<size_t>(block) + 1);
    *blockStart = m_Blocks[block];
    *blockEnd = *blockStart + kMemoryCacheBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int)
{
    --m_LockCount;
}

core::string BlockMemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
