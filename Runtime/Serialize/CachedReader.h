#pragma once
// Read cursor over a CacheReaderBase. It pins one block and copies straight
// out of it; accesses that leave the block go through the slow path, which
// switches blocks. The cursor keeps the window of the stream that belongs to
// the object being read: every pinned block is cut at the window's end, and
// any access outside the window or past the store's end is refused once,
// loudly: the corrupted-file message is logged, the reader's out-of-bounds
// mark is set, and from then on every read yields zeros and every position
// change is ignored, so a damaged object reads to its end without touching
// memory outside the store.

#include <cstring>

#include "Runtime/Serialize/CacheReaderBase.h"

class ResourceImage;

class CachedReader
{
public:
    CachedReader();
    ~CachedReader();

    void InitRead(CacheReaderBase& cacher, UInt64 position, UInt64 size);
    // Returns where reading stopped and unpins the block.
    UInt64 End();

    void SetPosition(UInt64 position);
    UInt64 GetPosition() const { return m_BlockPosition + static_cast<UInt64>(m_Current - m_CacheStart); }
    UInt64 GetMinimumPosition() const { return m_MinimumPosition; }
    UInt64 GetMaximumPosition() const { return m_MaximumPosition; }
    // Bytes between the position and the end of the object's window.
    UInt64 GetBytesLeft() const
    {
        UInt64 p = GetPosition();
        return p < m_MaximumPosition ? m_MaximumPosition - p : 0;
    }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    template<class T>
    void Read(T& data)
    {
        if (Available() >= sizeof(T))
        {
            memcpy(&data, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            ReadSlow(&data, sizeof(T));
        }
    }
    void Read(void* data, size_t size)
    {
        if (Available() >= size)
        {
            if (size)
                memcpy(data, m_Current, size);
            m_Current += size;
        }
        else
        {
            ReadSlow(data, size);
        }
    }
    void ReadByte(UInt8& data) { Read(data); }
    // Large runs: whole blocks are copied straight from the store.
    void ReadBulk(void* data, size_t size);
    void Skip(size_t size);
    // Rounds the stream position up to a multiple of 4.
    void Align();

    // Reads at an absolute stream position; the cursor ends after the value.
    UInt8 ReadByteAt(UInt64 position) { return ReadAt<UInt8>(position); }
    UInt16 ReadUInt16At(UInt64 position) { return ReadAt<UInt16>(position); }
    SInt32 ReadSInt32At(UInt64 position) { return ReadAt<SInt32>(position); }
    UInt32 ReadUInt32At(UInt64 position) { return ReadAt<UInt32>(position); }
    float ReadFloatAt(UInt64 position) { return ReadAt<float>(position); }
    SInt64 ReadSInt64At(UInt64 position) { return ReadAt<SInt64>(position); }
    UInt64 ReadUInt64At(UInt64 position) { return ReadAt<UInt64>(position); }
    void ReadAt(UInt64 position, void* data, size_t size);

    template<class T>
    T ReadAt(UInt64 position)
    {
        T value;
        if (position >= m_BlockPosition && position - m_BlockPosition <= static_cast<UInt64>(m_CacheEnd - m_CacheStart) &&
            static_cast<UInt64>(m_CacheEnd - m_CacheStart) - (position - m_BlockPosition) >= sizeof(T))
        {
            m_Current = m_CacheStart + (position - m_BlockPosition);
            memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            ReadAt(position, &value, sizeof(T));
        }
        return value;
    }

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Refuses the rest of the object: logs the corrupted-file message once and
    // makes every later read yield zeros. Used when stored counts or sizes do
    // not fit the object's data.
    void ReportCorruptedData();

    void SetActiveResourceImages(ResourceImage* images[3]);
    ResourceImage* GetActiveResourceImage(int group) const { return group >= 0 && group < 3 ? m_ActiveResourceImages[group] : nullptr; }

private:
    // Bytes left in the pinned block (alignment may leave the cursor past it).
    size_t Available() const { return m_Current < m_CacheEnd ? static_cast<size_t>(m_CacheEnd - m_Current) : 0; }
    void ReadSlow(void* data, size_t size);
    bool CheckBounds(UInt64 position, UInt64 size);
    void LockBlock(int block);
    void UnlockCurrentBlock();
    void ReadBlocksInPieces(UInt8* data, UInt64 position, size_t size);

    const UInt8* m_Current;
    const UInt8* m_CacheStart;
    const UInt8* m_CacheEnd;
    CacheReaderBase* m_Cacher;
    int m_Block;
    UInt64 m_CacheSize;
    // Stream position of m_CacheStart.
    UInt64 m_BlockPosition;
    UInt64 m_MinimumPosition;
    UInt64 m_MaximumPosition;
    bool m_OutOfBounds;
    ResourceImage* m_ActiveResourceImages[3];
};
