/*
 * Writes a byte stream into a store one pinned block at a time. InitWrite pins block 0, writes
 * advance m_Current and switch blocks through SetPosition, and CompleteWriting must come last,
 * because it unpins the block and passes the final length to the store.
 */
#include "Runtime/Serialize/CachedWriter.h"

void CachedWriter::LockBlock(int block)
{
    UInt8* start = nullptr;
    UInt8* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    m_Block = block;
    m_CacheStart = start;
    m_CacheEnd = end;
    m_Current = start;
}

void CachedWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    LockBlock(0);
}

bool CachedWriter::CompleteWriting()
{
    if (!m_Cacher)
        return false;
    // Read before m_Block and the pointers are cleared, since GetPosition is computed from them.
    UInt64 position = GetPosition();
    if (m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_Current = m_CacheStart = m_CacheEnd = nullptr;
    return m_Cacher->CompleteWriting(position);
}

void CachedWriter::SetPosition(UInt64 position)
{
    UInt64 blockSize = GetBlockSize();
    int block = blockSize ? static_cast<int>(position / blockSize) : 0;
    if (block != m_Block)
    {
        if (m_Block != -1)
            m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    m_Current = m_CacheStart + (position - static_cast<UInt64>(block) * blockSize);
}

// A write that fills the block exactly pins the next one at once. With 256-byte blocks, 10 bytes
// at 250 copy 6, move to position 256 and copy 4 into block 1.
void CachedWriter::Write(const void* data, size_t size)
{
    const UInt8* in = static_cast<const UInt8*>(data);
    while (size)
    {
        size_t room = m_Current < m_CacheEnd ? static_cast<size_t>(m_CacheEnd - m_Current) : 0;
        size_t n = room < size ? room : size;
        if (n)
            memcpy(m_Current, in, n);
        UInt64 position = GetPosition() + n;
        in += n;
        size -= n;
        if (m_Current + n >= m_CacheEnd)
            SetPosition(position); // the block is full: continue in the next one
        else
            m_Current += n;
        if (!m_CacheStart)
            return; // the store gave no block
    }
}

void CachedWriter::WriteBulk(const void* data, size_t size)
{
    if (m_Current + size < m_CacheEnd)
    {
        if (size)
            memcpy(m_Current, data, size);
        m_Current += size;
        return;
    }
    Write(data, size);
}

void CachedWriter::Align()
{
    // Offset 253 gets three zeros; the last one fills a 256-byte block and moves to the next,
    // where offset 0 ends the loop.
    while ((m_Current - m_CacheStart) % 4 != 0)
    {
        if (m_Current + 1 < m_CacheEnd)
            *m_Current++ = 0;
        else
            Write(static_cast<UInt8>(0));
    }
}
