#pragma once
// Block stores that serialized data is read from and written to. A cursor
// (CachedReader, CachedWriter) pins one fixed-size block at a time.

#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeTypes.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies bytes of the store straight into the destination, bypassing the
    // block slots.
    virtual void DirectRead(void* destination, UInt64 position, UInt64 size) = 0;
    // Makes one block available and pins it until it is unlocked. A block
    // past the end of the store gives null pointers.
    virtual void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual UInt64 GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual UInt64 GetFileLength() const = 0;
    // The store's memory when it is one contiguous buffer.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // Fixes the written length.
    virtual bool CompleteWriting(UInt64 size) = 0;
    virtual void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual UInt64 GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies a byte range out of any reader block by block. Bytes the store
// cannot give (past its end) are zero-filled.
void ReadFileCache(CacheReaderBase& reader, void* destination, UInt64 position, UInt64 size);
