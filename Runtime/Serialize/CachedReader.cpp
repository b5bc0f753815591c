/*
 * Serves one object's bytes from a block store through a pinned block that is cut to the object's
 * range. InitRead attaches a store and a range, reads and moves follow, and End returns the
 * position and releases the block. LockBlock sets the window pointers, SetPosition picks the
 * block, and reads advance m_Current, from which GetPosition derives the stream position. A failed
 * CheckBounds collapses the window, which sends later reads into the zero-filling branches.
 */
#include "Runtime/Serialize/CachedReader.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Stand-in for a block the store cannot give (past its end): an empty window.
const UInt8 s_EmptyBlock[4] = { 0, 0, 0, 0 };
}

// All three pointers start on the same address, so Available is 0 and a non-empty read before
// InitRead lands in ReadSlow, where the missing store makes it yield zeros.
CachedReader::CachedReader()
    : m_Current(s_EmptyBlock), m_CacheStart(s_EmptyBlock), m_CacheEnd(s_EmptyBlock), m_Cacher(nullptr), m_Block(-1),
      m_CacheSize(0), m_BlockPosition(0), m_MinimumPosition(0), m_MaximumPosition(0), m_OutOfBounds(false)
{
    for (int i = 0; i < 3; ++i)
        m_ActiveResourceImages[i] = nullptr;
}

CachedReader::~CachedReader()
{
    UnlockCurrentBlock();
}

// -1 marks that no block is pinned, which makes a second call do nothing. The window pointers stay
// as they are, so reading again after End needs a new InitRead.
void CachedReader::UnlockCurrentBlock()
{
    if (m_Block != -1 && m_Cacher)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
}

// Pins a block and cuts it to the object's window, so that no read served
// from the pinned block can leave the object's bytes.
void CachedReader::LockBlock(int block)
{
    UInt8* start = nullptr;
    UInt8* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    // Recorded even when the store returns null, so the later unlock still matches this lock.
    m_Block = block;
    UInt64 begin = static_cast<UInt64>(block) * m_CacheSize;
    if (!start)
    {
        // Nothing to read here: an empty window at the position asked for.
        m_BlockPosition = begin > m_MinimumPosition ? begin : m_MinimumPosition;
        m_CacheStart = m_CacheEnd = m_Current = s_EmptyBlock;
        return;
    }
    UInt64 length = static_cast<UInt64>(end - start);
    // With 256-byte blocks and an object at [300, 400), block 1 covers [256, 512): windowBegin is
    // 300 and windowEnd 400, so the pointers become start + 44 and start + 144.
    UInt64 windowBegin = begin;
    if (windowBegin < m_MinimumPosition)
        windowBegin = m_MinimumPosition < begin + length ? m_MinimumPosition : begin + length;
    UInt64 windowEnd = begin + length;
    if (windowEnd > m_MaximumPosition)
        windowEnd = m_MaximumPosition > windowBegin ? m_MaximumPosition : windowBegin;
    // GetPosition adds the cursor's offset to this, so it has to be the stream position of the cut
    // start, not of the block.
    m_BlockPosition = windowBegin;
    m_CacheStart = start + (windowBegin - begin);
    m_CacheEnd = start + (windowEnd - begin);
    m_Current = m_CacheStart;
}

void CachedReader::InitRead(CacheReaderBase& cacher, UInt64 position, UInt64 size)
{
    // Has to come before m_Cacher changes, or the old block would be unlocked on the new store.
    UnlockCurrentBlock();
    m_Cacher = &cacher;
    // Block size and limits must be set before LockBlock, which cuts the block by them.
    m_CacheSize = cacher.GetCacheSize();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    int block = m_CacheSize ? static_cast<int>(position / m_CacheSize) : 0;
    LockBlock(block);
    SetPosition(position);
}

UInt64 CachedReader::End()
{
    UInt64 position = GetPosition();
    if (m_Cacher)
        CheckBounds(position, 0);
    UnlockCurrentBlock();
    return position;
}

bool CachedReader::CheckBounds(UInt64 position, UInt64 size)
{
    if (m_OutOfBounds)
        return false;
    if (!m_Cacher)
    {
        m_OutOfBounds = true;
        return false;
    }
    // Each violated limit logs its own message: with a window ending at 400 in a 400-byte store,
    // 16 bytes at 390 end at 406 and are reported twice.
    int failures = 0;
    if (m_Cacher->GetFileLength() < position + size)
        ++failures;
    if (m_MaximumPosition < position + size)
        ++failures;
    if (position < m_MinimumPosition)
        ++failures;
    if (failures == 0)
        return true;
    core::string message = core::string("The file '") + m_Cacher->GetPathName() +
                           "' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";
    for (int i = 0; i < failures; ++i)
        LogMessage(message.c_str(), 0, "", __LINE__, kLogModeConsistency, 0, 0, nullptr);
    // Every later read of this object yields zeros: the window becomes empty.
    m_OutOfBounds = true;
    // Taken before the pointers collapse, because GetPosition needs the old m_CacheStart; the
    // position then survives the refusal.
    m_BlockPosition = GetPosition();
    m_CacheStart = m_CacheEnd = m_Current;
    return false;
}

void CachedReader::ReportCorruptedData()
{
    if (m_OutOfBounds)
        return;
    core::string message = core::string("The file '") + (m_Cacher ? m_Cacher->GetPathName() : core::string()) +
                           "' is corrupted! Remove it and launch velmo again!\n[Position out of bounds!]";
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeConsistency, 0, 0, nullptr);
    m_OutOfBounds = true;
    m_BlockPosition = GetPosition();
    m_CacheStart = m_CacheEnd = m_Current;
}

void CachedReader::SetPosition(UInt64 position)
{
    // Size 0 lets the cursor stand exactly at the end of the window.
    if (!CheckBounds(position, 0))
        return;
    int block = m_CacheSize ? static_cast<int>(position / m_CacheSize) : 0;
    if (block != m_Block)
    {
        UnlockCurrentBlock();
        LockBlock(block);
    }
    m_Current = m_CacheStart + (position - m_BlockPosition);
}

// Copies [position, position + size) block by block; the range was checked.
void CachedReader::ReadBlocksInPieces(UInt8* data, UInt64 position, size_t size)
{
    while (size)
    {
        SetPosition(position);
        size_t n = Available();
        // Without progress the loop would not end, so the rest is zero-filled.
        if (m_OutOfBounds || n == 0)
        {
            memset(data, 0, size);
            return;
        }
        if (n > size)
            n = size;
        memcpy(data, m_Current, n);
        m_Current += n;
        data += n;
        position += n;
        size -= n;
    }
}

void CachedReader::ReadSlow(void* data, size_t size)
{
    UInt64 position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(data, 0, size);
        return;
    }
    if (m_CacheSize && size > m_CacheSize)
    {
        ReadBulk(data, size);
        return;
    }
    ReadBlocksInPieces(static_cast<UInt8*>(data), position, size);
}

// Copies the head up to a block boundary, whole blocks through DirectRead and the tail through the
// pinned block. With 256-byte blocks, 1000 bytes at 200 split into 56, three blocks (768) and 176.
void CachedReader::ReadBulk(void* data, size_t size)
{
    if (Available() >= size)
    {
        if (size)
            memcpy(data, m_Current, size);
        m_Current += size;
        return;
    }
    UInt64 position = GetPosition();
    if (!CheckBounds(position, size))
    {
        memset(data, 0, size);
        return;
    }
    UInt8* out = static_cast<UInt8*>(data);
    SetPosition(position);
    if (m_CacheSize && position % m_CacheSize != 0)
    {
        size_t n = Available();
        if (n > size)
            n = size;
        memcpy(out, m_Current, n);
        m_Current += n;
        out += n;
        position += n;
        size -= n;
    }
    if (m_CacheSize && size)
    {
        UInt64 length = m_Cacher->GetFileLength();
        UInt64 limit = position + size < length ? position + size : length;
        UInt64 blocks = limit > position ? (limit - position) / m_CacheSize : 0;
        if (blocks)
        {
            UInt64 bytes = blocks * m_CacheSize;
            m_Cacher->DirectRead(out, position, bytes);
            out += bytes;
            position += bytes;
            size -= static_cast<size_t>(bytes);
            // DirectRead leaves the cursor alone, so it is moved past the copied bytes here.
            SetPosition(position);
        }
    }
    ReadBlocksInPieces(out, position, size);
}

void CachedReader::Skip(size_t size)
{
    if (Available() >= size)
        m_Current += size;
    else
        SetPosition(GetPosition() + size);
}

// Position 5 becomes 8. The cursor may pass m_CacheEnd here; Available then gives 0 and the next
// read takes the slow path from the aligned position.
void CachedReader::Align()
{
    UInt64 position = GetPosition();
    UInt64 aligned = (position + 3) & ~static_cast<UInt64>(3);
    m_Current += aligned - position;
}

void CachedReader::ReadAt(UInt64 position, void* data, size_t size)
{
    SetPosition(position);
    Read(data, size);
}

void CachedReader::SetActiveResourceImages(ResourceImage* images[3])
{
    for (int i = 0; i < 3; ++i)
        m_ActiveResourceImages[i] = images ? images[i] : nullptr;
}
