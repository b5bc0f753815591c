#pragma once
// The block store serialized files are read through: the file in blocks of
// the cache size, two blocks in memory at a time, filled through the
// asynchronous read manager. With read-ahead on, locking a block queues the
// read of the next one into the other slot, so sequential reading overlaps
// the file reads with the caller.

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    enum { kSlotCount = 2 };

    // The path is made absolute; the file's length is taken once, here.
    FileCacherRead(MemLabelId label, const core::string& path, UInt64 cacheSize, bool readAhead);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    // Reads synchronously into the destination. A range that does not lie
    // inside the file, or a read that fails, is logged and leaves zeros.
    void DirectRead(void* destination, UInt64 position, UInt64 size) override;
    // A block at or past the end of the file, or one whose read failed
    // (logged), gives null pointers.
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override;
    void UnlockCacheBlock(int block) override;
    UInt64 GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    UInt64 GetFileLength() const override { return m_FileSize; }

    // For inspection: the block a slot holds (-1 none) and the number of
    // block reads started (immediate or queued).
    SInt32 GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    UInt32 GetBlockReadCount() const { return m_BlockReadCount; }

private:
    struct Slot
    {
        UInt8* data;
        SInt32 block;
        SInt32 locked;
        bool queued; // filled by a read-ahead rather than on the caller's thread
    };

    int ChooseSlot(int block);
    bool FillSlot(int slot, int block);
    void StartReadAhead(int slot, int block);
    // Sets the request up for the block; false when the block does not
    // start inside the file.
    bool PrepareBlockRequest(AsyncReadCommand& request, UInt8* buffer, int block) const;
    bool IsInProgress(int slot) const;

    MemLabelId m_Label;
    UInt64 m_CacheSize;
    UInt64 m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_Requests[kSlotCount];
    AsyncReadCommand m_DirectRequest;
    UInt32 m_BlockReadCount;
};
