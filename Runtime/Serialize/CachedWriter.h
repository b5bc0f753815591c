#pragma once
// Write cursor over a CacheWriterBase: pins one block, copies straight into
// it and switches blocks in the slow path.

#include <cstring>

#include "Runtime/Serialize/CacheReaderBase.h"

class CachedWriter
{
public:
    CachedWriter() : m_Current(nullptr), m_CacheStart(nullptr), m_CacheEnd(nullptr), m_Block(-1), m_Cacher(nullptr) {}

    void InitWrite(CacheWriterBase& cacher);
    // Unpins the block and fixes the store's length at the position.
    bool CompleteWriting();

    template<class T>
    void Write(const T& data)
    {
        if (m_Current + sizeof(T) < m_CacheEnd)
        {
            memcpy(m_Current, &data, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            Write(&data, sizeof(T));
        }
    }
    void WriteByte(UInt8 data) { Write(data); }
    // Slow path: copies across block ends.
    void Write(const void* data, size_t size);
    void WriteBulk(const void* data, size_t size);
    void SetPosition(UInt64 position);
    UInt64 GetPosition() const
    {
        return static_cast<UInt64>(m_Current - m_CacheStart) + static_cast<UInt64>(m_Block) * GetBlockSize();
    }
    void Align();
    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    UInt64 GetBlockSize() const { return m_Cacher ? m_Cacher->GetCacheSize() : 0; }
    void LockBlock(int block);

    UInt8* m_Current;
    UInt8* m_CacheStart;
    UInt8* m_CacheEnd;
    int m_Block;
    CacheWriterBase* m_Cacher;
};
