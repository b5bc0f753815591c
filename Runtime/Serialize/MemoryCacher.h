/*
 * Defines two readers and two writers that offer memory through the block-store interface. The
 * readers borrow their bytes, MemoryCacheWriter fills a caller's array, and BlockMemoryCacheWriter
 * owns its blocks. Once writing is complete, the block list, length and block size of
 * BlockMemoryCacheWriter can be given to MemoryCacherReadBlocks to read the data back, as long as
 * the writer lives.
 */
#pragma once
// Memory-backed block stores: over one contiguous byte array (state copies)
// and over a list of 256-byte blocks (object duplication).

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheReaderBase.h"

enum { kMemoryCacheBlockSize = 256 };

// Reader over a caller's contiguous bytes {data, size}.
class MemoryCacheReader : public CacheReaderBase
{
public:
    // Null data makes an empty store whatever size says; the bytes are not copied.
    MemoryCacheReader(const void* data, UInt64 size);
    explicit MemoryCacheReader(const dynamic_array<UInt8>& data);
    ~MemoryCacheReader() override;

    void DirectRead(void* destination, UInt64 position, UInt64 size) override;
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override;
    void UnlockCacheBlock(int block) override;
    UInt64 GetCacheSize() const override { return kMemoryCacheBlockSize; }
    core::string GetPathName() const override;
    UInt64 GetFileLength() const override { return m_Size; }
    void* GetAddressOfMemory() override { return const_cast<UInt8*>(m_Data); }

    // Locks minus unlocks; 0 when no block is pinned.
    int GetLockCount() const { return m_LockCount; }

private:
    const UInt8* m_Data;
    UInt64 m_Size;
    int m_LockCount;
};

// Writer over a caller's growable byte array.
class MemoryCacheWriter : public CacheWriterBase
{
public:
    explicit MemoryCacheWriter(dynamic_array<UInt8>& data);
    ~MemoryCacheWriter() override;

    bool CompleteWriting(UInt64 size) override;
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override;
    void UnlockCacheBlock(int block) override;
    UInt64 GetCacheSize() const override { return kMemoryCacheBlockSize; }
    core::string GetPathName() const override;
    // Valid until a later lock or CompleteWriting resizes the array.
    void* GetAddressOfMemory() override { return m_Data.data(); }

    int GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<UInt8>& m_Data;
    int m_LockCount;
};

// Reader over an array of memory blocks it does not own.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks needs a pointer for each started block: 600 bytes in 256-byte blocks need 3.
    MemoryCacherReadBlocks(UInt8* const* blocks, UInt64 totalLength, UInt64 blockSize);

    void DirectRead(void* destination, UInt64 position, UInt64 size) override;
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override;
    // Locking keeps no count here, so there is nothing to undo.
    void UnlockCacheBlock(int block) override {}
    UInt64 GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override;
    UInt64 GetFileLength() const override { return m_TotalLength; }
    void* GetAddressOfMemory() override;

private:
    UInt8* const* m_Blocks;
    UInt64 m_TotalLength;
    UInt64 m_BlockSize;
};

// Growable writer in 256-byte blocks; growth never copies written data.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(UInt64 size) override;
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override;
    void UnlockCacheBlock(int block) override;
    UInt64 GetCacheSize() const override { return kMemoryCacheBlockSize; }
    core::string GetPathName() const override;
    // Stays 0 until CompleteWriting; locking blocks does not change it.
    UInt64 GetFileLength() const { return m_WrittenLength; }

    // The blocks stay in place, but this pointer array can move when the list grows, so fetch it
    // after writing.
    UInt8* const* GetCacheBlocks() const { return m_Blocks.data(); }
    size_t GetCacheBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    UInt64 m_WrittenLength;
    int m_LockCount;
    // Blocks are freed with the label they were allocated with, so it must not change in between.
    MemLabelId m_Label;
    dynamic_array<UInt8*> m_Blocks;
};
