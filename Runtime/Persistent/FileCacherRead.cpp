/*
 * Serves a file in fixed-size blocks from two slots, each with one buffer and one request that is
 * reused for every block it takes. Locking looks for the block in the slots, otherwise reads it
 * into a free one, waits for any pending read, pins the slot, and may then queue the following
 * block into the other slot. A pinned slot is not refilled until its block is unlocked, so callers
 * must pair the two calls. Direct reads bypass the slots with a request of their own.
 */
#include "Runtime/Persistent/FileCacherRead.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Status of a request that has never been used.
const uint32_t kRequestUnused = 3;

void ReportFailedRead(const core::string& path, UInt64 offset, UInt64 size)
{
    ErrorString(FormatString("Could not read %llu bytes at offset %llu of the file '%s'.", static_cast<unsigned long long>(size),
                             static_cast<unsigned long long>(offset), path.c_str()).c_str());
}
}

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, UInt64 cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_Path(kMemString), m_ReadAhead(readAhead), m_BlockReadCount(0)
{
    m_Path.assign(ResolveAbsolutePath(path));
    m_FileSize = ::GetFileLength(m_Path);
    for (int i = 0; i < kSlotCount; ++i)
    {
        // A cache size of zero leaves both buffers null; every block request is then refused and
        // only direct reads work.
        m_Slots[i].data = m_CacheSize ? static_cast<UInt8*>(VELMO_MALLOC_ALIGNED(label, static_cast<size_t>(m_CacheSize), 16)) : nullptr;
        m_Slots[i].block = -1;
        m_Slots[i].locked = 0;
        m_Slots[i].queued = false;
        m_Requests[i].fileName.assign(m_Path);
        m_Requests[i].status = kRequestUnused;
    }
    m_DirectRequest.fileName.assign(m_Path);
    m_DirectRequest.status = kRequestUnused;
}

FileCacherRead::~FileCacherRead()
{
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    for (int i = 0; i < kSlotCount; ++i)
    {
        // A read still under way would write into the buffer, so it must finish before the memory
        // is freed and the file is closed.
        if (manager)
            manager->SyncRequest(m_Requests[i]);
        if (m_Slots[i].data)
            VELMO_FREE(m_Label, m_Slots[i].data);
    }
    if (manager)
        manager->CloseCachedFile(m_Path);
}

// Only a queued request counts; unused, completed and failed ones leave the slot free to be
// refilled.
bool FileCacherRead::IsInProgress(int slot) const
{
    return m_Requests[slot].status.load() == AsyncReadCommand::kQueued;
}

bool FileCacherRead::PrepareBlockRequest(AsyncReadCommand& request, UInt8* buffer, int block) const
{
    if (block < 0 || m_CacheSize == 0 || buffer == nullptr)
        return false;
    // The block number is widened before the multiplication so that large offsets do not overflow.
    // With a file of 2500 bytes and blocks of 1000, block 2 starts at 2000 and is cut to 500
    // bytes, while block 3 would start at 3000 and is refused. All tests come before the request
    // is touched, so a refusal leaves it as it was.
    const UInt64 start = static_cast<UInt64>(block) * m_CacheSize;
    if (start >= m_FileSize)
        return false;
    request.buffer = buffer;
    request.offset = start;
    request.size = m_FileSize - start < m_CacheSize ? m_FileSize - start : m_CacheSize;
    request.cancelled = 0;
    return true;
}

// The slot a block that no slot holds is read into: the last slot that is
// neither pinned nor being filled by a read-ahead, else the first unpinned
// one once its read-ahead is done. -1 when both are pinned: refilling one
// would change bytes a cursor is reading.
int FileCacherRead::ChooseSlot(int block)
{
    for (int i = kSlotCount - 1; i >= 0; --i)
        if (!m_Slots[i].locked && !IsInProgress(i))
            return i;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Slots[i].locked)
        {
            if (AsyncReadManager* manager = GetAsyncReadManagerPtr())
                manager->SyncRequest(m_Requests[i]);
            return i;
        }
    }
    ErrorString(FormatString("Block %d of the file '%s' cannot be read while two other blocks are locked.", block, m_Path.c_str()).c_str());
    return -1;
}

// Reads the block into the slot on the calling thread. False when the block
// does not start inside the file or nothing can read it.
bool FileCacherRead::FillSlot(int slot, int block)
{
    Slot& s = m_Slots[slot];
    AsyncReadCommand& request = m_Requests[slot];
    // The old block is forgotten first, so a failure cannot leave the slot claiming bytes it may
    // no longer hold.
    s.block = -1;
    s.queued = false;
    if (!PrepareBlockRequest(request, s.data, block))
        return false;
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (!manager)
    {
        ErrorString(FormatString("The file '%s' cannot be read: the asynchronous read manager is not running.", m_Path.c_str()).c_str());
        request.status = AsyncReadCommand::kFailed;
        return false;
    }
    ++m_BlockReadCount;
    manager->ReadImmediately(request);
    // Set whatever the outcome of the read; the locking method checks the status and clears the
    // block again on failure.
    s.block = block;
    return true;
}

// Gives up quietly when the slot is pinned, busy or already holds the block. Past the end of the
// file the request is refused before the slot changes, so its earlier block stays usable.
void FileCacherRead::StartReadAhead(int slot, int block)
{
    Slot& s = m_Slots[slot];
    if (s.locked || s.block == block || IsInProgress(slot))
        return;
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (!manager || !PrepareBlockRequest(m_Requests[slot], s.data, block))
        return;
    // The slot is labelled before its bytes arrive, so a lock can find the block while it loads
    // and must wait for the request before using the buffer.
    s.block = block;
    s.queued = true;
    ++m_BlockReadCount;
    manager->Request(m_Requests[slot]);
}

void FileCacherRead::LockCacheBlock(int block, UInt8** blockStart, UInt8** blockEnd)
{
    *blockStart = nullptr;
    *blockEnd = nullptr;
    int slot = -1;
    // Empty slots hold -1, so without the sign test a lock of block -1 would match one of them.
    for (int i = 0; i < kSlotCount; ++i)
        if (block >= 0 && m_Slots[i].block == block)
            slot = i;
    if (slot < 0)
    {
        slot = ChooseSlot(block);
        if (slot < 0 || !FillSlot(slot, block))
            return;
    }
    AsyncReadCommand& request = m_Requests[slot];
    if (AsyncReadManager* manager = GetAsyncReadManagerPtr())
        manager->SyncRequest(request);
    // A read-ahead that failed (the manager stopped, say) is read again here;
    // a block that cannot be read is given to nobody.
    if (request.status.load() != AsyncReadCommand::kCompleted && m_Slots[slot].queued && !FillSlot(slot, block))
        return;
    if (request.status.load() != AsyncReadCommand::kCompleted)
    {
        ReportFailedRead(m_Path, request.offset, request.size);
        // Forgetting the block makes the next lock read it again instead of finding the failed
        // slot.
        m_Slots[slot].block = -1;
        return;
    }
    m_Slots[slot].locked = 1;
    *blockStart = m_Slots[slot].data;
    *blockEnd = m_Slots[slot].data + request.size;
    // One minus the slot is the other slot: with block 4 locked in slot 0, block 5 is queued into
    // slot 1.
    if (m_ReadAhead)
        StartReadAhead(1 - slot, block + 1);
}

// The pin is a flag, not a count, so one unlock releases the block however often it was locked.
// The bytes stay in the slot, and locking the block again needs no read until the slot is
// refilled.
void FileCacherRead::UnlockCacheBlock(int block)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].block == block)
            m_Slots[i].locked = 0;
}

void FileCacherRead::DirectRead(void* destination, UInt64 position, UInt64 size)
{
    if (size == 0)
        return;
    // Testing the position first keeps the subtraction from wrapping, and no sum of position and
    // size is formed that could overflow. In a file of 100 bytes, 20 bytes at 90 are refused as a
    // whole because only 10 remain.
    if (position > m_FileSize || m_FileSize - position < size)
    {
        LogMessage("m_FileSize - position < size", 0, "", __LINE__, kLogModeConsistency, 0, 0, nullptr);
        memset(destination, 0, static_cast<size_t>(size));
        return;
    }
    AsyncReadManager* manager = GetAsyncReadManagerPtr();
    if (manager)
    {
        // The one request is reused by every direct read, so each must finish before the next
        // starts; the immediate read leaves its status ready for the test below.
        m_DirectRequest.buffer = destination;
        m_DirectRequest.offset = position;
        m_DirectRequest.size = size;
        m_DirectRequest.cancelled = 0;
        manager->ReadImmediately(m_DirectRequest);
    }
    if (!manager || m_DirectRequest.status.load() != AsyncReadCommand::kCompleted)
    {
        ReportFailedRead(m_Path, position, size);
        memset(destination, 0, static_cast<size_t>(size));
    }
}
