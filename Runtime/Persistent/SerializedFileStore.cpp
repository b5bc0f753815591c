// The block store serialized files are read through: the file in blocks of
// the cache size, two blocks in memory at a time, filled by synchronous reads
// through the file system.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
class SerializedFileBlockStore : public CacheReaderBase
{
public:
    SerializedFileBlockStore(MemLabelId label, const core::string& path, UInt64 cacheSize)
        : m_Label(label), m_CacheSize(cacheSize ? cacheSize : kSerializedFileCacheBlockSize), m_FileSize(0), m_Path(path)
    {
        for (Slot& slot : m_Slots)
        {
            slot.data = static_cast<UInt8*>(VELMO_MALLOC_ALIGNED(label, static_cast<size_t>(m_CacheSize), 16));
            slot.block = -1;
            slot.size = 0;
            slot.locked = false;
        }
    }
    ~SerializedFileBlockStore() override
    {
        m_File.Close();
        for (Slot& slot : m_Slots)
            VELMO_FREE(m_Label, slot.data);
    }

    bool Open()
    {
        if (!m_File.Open(m_Path, kFileRead))
            return false;
        m_FileSize = m_File.GetFileLength();
        return true;
    }

    void DirectRead(void* destination, UInt64 position, UInt64 size) override
    {
        if (m_FileSize < position || m_FileSize - position < size)
            ErrorString("m_FileSize - position < size");
        UInt64 got = m_File.ReadAt(position, destination, size);
        if (got < size)
            memset(static_cast<UInt8*>(destination) + got, 0, static_cast<size_t>(size - got));
    }
    void LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd) override
    {
        Slot* slot = nullptr;
        for (Slot& s : m_Slots)
            if (s.block == block)
                slot = &s;
        if (!slot)
        {
            slot = m_Slots[1].locked ? &m_Slots[0] : &m_Slots[1];
            if (slot->locked)
                slot = &m_Slots[0];
            Fill(*slot, block);
        }
        slot->locked = true;
        *blockStart = slot->data;
        *blockEnd = slot->data + slot->size;
    }
    void UnlockCacheBlock(int block) override
    {
        for (Slot& s : m_Slots)
            if (s.block == block)
                s.locked = false;
    }
    UInt64 GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    UInt64 GetFileLength() const override { return m_FileSize; }

private:
    struct Slot
    {
        UInt8* data;
        int block;
        size_t size;
        bool locked;
    };

    void Fill(Slot& slot, int block)
    {
        slot.block = block;
        const UInt64 start = static_cast<UInt64>(block) * m_CacheSize;
        if (block < 0 || start >= m_FileSize)
        {
            slot.size = 0;
            return;
        }
        const UInt64 size = m_FileSize - start < m_CacheSize ? m_FileSize - start : m_CacheSize;
        slot.size = static_cast<size_t>(m_File.ReadAt(start, slot.data, size));
    }

    MemLabelId m_Label;
    UInt64 m_CacheSize;
    UInt64 m_FileSize;
    core::string m_Path;
    File m_File;
    Slot m_Slots[2];
};
}

CacheReaderBase* CreateSerializedFileStore(MemLabelId label, const core::string& path, UInt64 cacheSize, int readerFlag)
{
    SerializedFileBlockStore* store = VELMO_NEW(SerializedFileBlockStore, label, label, path, cacheSize);
    if (!store->Open())
    {
        VELMO_DELETE(store, label);
        return nullptr;
    }
    return store;
}
