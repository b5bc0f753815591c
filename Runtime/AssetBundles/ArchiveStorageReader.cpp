/*
 * Turns the blocks of an archive into one continuous payload that can be read at an offset.
 * ReadHeader must succeed first: it opens the file and builds the start tables that ReadAt uses to
 * find the block for an offset. From there uncompressed blocks are read straight from the file,
 * runs of whole LZ4 blocks are decoded into the caller's buffer, and the rest goes through cache
 * entries that hold a whole block or a moving window of a streamed one. One mutex guards the file,
 * another the cache list, and decoding runs outside the cache lock. Reads also feed the directory
 * parser until a directory stored inside the payload is complete.
 */
#include "Runtime/AssetBundles/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

// One decoded buffer, plus the decoder position when the block is streamed. For a whole block,
// busy is held during filling and users counts its concurrent readers. For a streamed block, busy
// is held for the whole read, because reading moves the window and so cannot be shared.
struct ArchiveStorageReader::CacheEntry
{
    uint32_t block = kNoBlock;
    // Payload offset within the block of data[0]. It stays 0 for a whole block and moves forward
    // for a streamed one.
    uint32_t windowStart = kNoBlock;
    uint8_t* data = nullptr;
    uint64_t dataLength = 0;
    uint64_t dataCapacity = 0;
    // Raised under the cache mutex. An entry with users is neither reassigned nor freed, even when
    // busy is 0.
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{0};
    // Value of m_UseStamp at the last use; the idle entry with the lowest stamp is reused first.
    int32_t stamp = 0;
    void* streamState = nullptr;
    int streamType = 0;
    // Stored bytes read but perhaps not yet decoded: input[consumed, inputLength) is still pending
    // and carries over from one window to the next.
    uint8_t* input = nullptr;
    uint64_t inputLength = 0;
    uint64_t inputCapacity = 0;
    uint64_t consumed = 0;
    // How many of the block's stored bytes have been fetched from the file so far, whether decoded
    // or not.
    uint64_t storedRead = 0;
};

namespace
{
const useconds_t kBusyPollMicroseconds = 10000;

int BlockType(const ArchiveStorageBlock& b) { return b.flags & kArchiveBlockCompressionTypeMask; }
bool BlockStreamed(const ArchiveStorageBlock& b) { return (b.flags & kArchiveBlockStreamed) != 0; }

// Whole LZ4 blocks are decoded straight into the reader's buffer.
bool IsDirectDecodeBlock(const ArchiveStorageBlock& b)
{
    // Equal stored and uncompressed sizes mark a block kept as plain bytes, which the LZ4 decoder
    // must not be given; DecompressWhole handles those.
    int type = BlockType(b);
    return !BlockStreamed(b) && (type == kCompressionLz4 || type == kCompressionLz4HC) && b.compressedSize != b.uncompressedSize &&
           b.uncompressedSize > 0;
}

// Stored bytes read at once for a run of such blocks.
const uint64_t kMaxDirectRunStored = 4 << 20;

// Grows a buffer to at least `size` bytes; false (buffer kept) when the
// memory is not there.
bool EnsureCapacity(uint8_t*& buffer, uint64_t& capacity, uint64_t size)
{
    // The contents are not carried over when the buffer grows, so callers grow it only while
    // nothing in it is needed.
    if (capacity >= size && buffer)
        return true;
    uint64_t want = size ? size : 1;
    // The new buffer is obtained before the old one is freed, which is what leaves the old one
    // intact on failure.
    void* p = AllocateWithLabel(want, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (!p)
        return false;
    if (buffer)
        FreeWithLabel(buffer, kMemFile);
    buffer = static_cast<uint8_t*>(p);
    capacity = want;
    return true;
}
} // namespace

// The object starts with one reference, owned by its creator. A file position of UINT64_MAX means
// unknown and makes the next read seek.
ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : m_RefCount(1), m_Label(label), m_Blocks(kMemFile), m_Nodes(kMemFile), m_PayloadStarts(kMemFile), m_StoredStarts(kMemFile),
      m_DirectoryAccumulator(nullptr), m_DirectoryComplete(false), m_FileOpen(false), m_FilePosition(UINT64_MAX), m_CloseAllowed(true), m_DataStart(0), m_OpenCount(0),
      m_LzmaAloneSkip(false), m_Cache(kMemFile), m_UseStamp(0), m_TruncationReported(false), m_ShortStreamReported(false)
{
    for (IDecompressor*& d : m_Decompressors)
        d = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    VELMO_DELETE(m_DirectoryAccumulator, kMemFile);
    // Entries go before the decompressors, since FreeEntry needs the matching decompressor to
    // destroy a stream state.
    for (CacheEntry* e : m_Cache)
        FreeEntry(e);
    m_Cache.clear_dealloc();
    for (IDecompressor*& d : m_Decompressors)
    {
        VELMO_DELETE(d, kMemFile);
        d = nullptr;
    }
    if (m_FileOpen)
        m_File.Close();
}

void ArchiveStorageReader::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is copied out first because it is a member of the object being destroyed.
        MemLabelId label = m_Label;
        VELMO_DELETE(this, label);
    }
}

int ArchiveStorageReader::ReadHeader(const char* path, uint64_t archiveStart, bool closeAllowed)
{
    m_ArchivePath = FileEntryData(path);
    m_CloseAllowed = closeAllowed;
    if (!Open())
    {
        // Open counts an attempt even when it fails, so this Close balances it.
        Close();
        return kArchiveNotAnArchive;
    }
    ArchiveStorageLayout layout;
    // The lock is limited to this scope because the Close calls below take the same mutex.
    ArchiveReadResult result;
    {
        Mutex::AutoLock lock(m_FileMutex);
        result = ReadArchiveStorageLayout(m_File, archiveStart, path, layout);
        // The layout reader moves the file position, so the remembered one no longer holds.
        m_FilePosition = UINT64_MAX;
    }
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveNotAnArchive)
            ErrorString(FormatString("Unable to read header from archive file: %s", path).c_str());
        Close();
        return result;
    }
    m_Header = layout.header;
    m_Blocks.swap(layout.blocks);
    m_Nodes.swap(layout.nodes);
    m_DirectoryComplete.store(layout.directoryComplete, std::memory_order_release);
    // From here on stored offsets count from the first data byte; this is where that byte sits in
    // the file, not in the archive.
    m_DataStart = archiveStart + layout.dataOffset;
    m_LzmaAloneSkip = layout.lzmaAloneSkip;

    // Running sums with one extra element, so block i spans [i] to [i + 1] and the last element is
    // the total. Uncompressed sizes 100, 50 and 200 give starts 0, 100, 150 and 350.
    m_PayloadStarts.resize_uninitialized(m_Blocks.size() + 1);
    m_StoredStarts.resize_uninitialized(m_Blocks.size() + 1);
    m_PayloadStarts[0] = 0;
    m_StoredStarts[0] = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        m_PayloadStarts[i + 1] = m_PayloadStarts[i] + m_Blocks[i].uncompressedSize;
        m_StoredStarts[i + 1] = m_StoredStarts[i] + m_Blocks[i].compressedSize;
    }
    return kArchiveReadOk;
}

bool ArchiveStorageReader::Open()
{
    Mutex::AutoLock lock(m_FileMutex);
    // Each call needs a matching Close, including one that returns false; the file itself is
    // opened once and shared.
    ++m_OpenCount;
    if (m_FileOpen)
        return true;
    if (!m_File.Open(m_ArchivePath, kFileRead))
    {
        m_File.Close();
        ErrorString(FormatString("Unable to open archive file: %s", m_ArchivePath.path).c_str());
        return false;
    }
    m_FileOpen = true;
    m_FilePosition = UINT64_MAX;
    return true;
}

// Closes the file when the last opener leaves, then drops idle cache entries. When closing is not
// allowed it does nothing, and the file stays open until the destructor.
void ArchiveStorageReader::Close()
{
    if (!m_CloseAllowed)
        return;
    {
        Mutex::AutoLock lock(m_FileMutex);
        if (m_OpenCount > 0)
            --m_OpenCount;
        if (m_OpenCount > 0)
            return;
        if (m_FileOpen)
            m_File.Close();
        m_FileOpen = false;
    }
    // Done after the file mutex is released, so the file and cache mutexes are not held together
    // here.
    FreeIdleEntries();
}

size_t ArchiveStorageReader::GetCacheEntryCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

void ArchiveStorageReader::ReportOnce(std::atomic<bool>& reported, const char* format)
{
    bool expected = false;
    // The exchange succeeds for a single thread, so a damaged archive read many times, or by
    // several threads at once, logs the message once per flag.
    if (reported.compare_exchange_strong(expected, true))
        ErrorString(FormatString(format, m_ArchivePath.path).c_str());
}

void ArchiveStorageReader::ReportTruncated()
{
    ReportOnce(m_TruncationReported, "Archive file %s is truncated or cannot be read: a block ends before its stored size");
}

void ArchiveStorageReader::ReportShortStream()
{
    ReportOnce(m_ShortStreamReported, "Archive file %s is corrupted: a streamed block ends before its size");
}

// ---------------------------------------------------------------------------
// Stored bytes

// Blocks are mostly read in order: a read that starts where the last one
// ended needs no seek.
bool ArchiveStorageReader::ReadFileAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    // The caller holds m_FileMutex, which keeps the remembered position in step with the file.
    // After a failure the position is unknown and the next read seeks.
    bool ok = position == m_FilePosition ? m_File.Read(count, buffer, bytesRead) : m_File.ReadAt(position, count, buffer, bytesRead);
    m_FilePosition = ok ? position + *bytesRead : UINT64_MAX;
    return ok;
}

// Reads stored bytes relative to the data start. False means the file is not open; a read error or
// the end of the file gives true with a smaller bytesRead, so callers must compare it with the
// count they asked for.
bool ArchiveStorageReader::ReadStored(uint64_t offset, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Mutex::AutoLock lock(m_FileMutex);
    if (!m_FileOpen)
        return false;
    uint64_t total = 0;
    if (m_LzmaAloneSkip)
    {
        // The 5 property bytes, then everything after the 8-byte length.
        if (offset <= 4)
        {
            // A read of 10 bytes at offset 3 takes 2 property bytes here, leaving 8 bytes at
            // offset 5, which the shift below turns into file offset 13.
            uint64_t head = std::min<uint64_t>(count, 5 - offset);
            uint64_t got = 0;
            ReadFileAt(m_DataStart + offset, head, out, &got);
            total += got;
            if (got < head)
            {
                *bytesRead = total;
                return true;
            }
            out += got;
            count -= got;
            offset += got;
        }
        // Past the properties, each stream offset lies 8 bytes further on in the file.
        offset += 8;
    }
    while (count > 0)
    {
        uint64_t got = 0;
        bool ok = ReadFileAt(m_DataStart + offset, count, out, &got);
        // Keeps the subtraction from count below from wrapping around.
        if (got > count)
            got = count;
        total += got;
        if (!ok || got == 0)
            break;
        out += got;
        count -= got;
        offset += got;
    }
    *bytesRead = total;
    return true;
}

// ---------------------------------------------------------------------------
// Payload reads

bool ArchiveStorageReader::ReadAt(uint64_t offset, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    // Without blocks the start table may be empty too, so this test comes before back().
    if (m_Blocks.empty())
        return false;
    uint64_t payloadLength = m_PayloadStarts.back();
    if (offset >= payloadLength)
        return false;
    // The block holding the offset: the one before the first start past it.
    const uint64_t* starts = m_PayloadStarts.data();
    // With starts 0, 100 and 250, offset 100 gives the element 250 at index 2, hence block 1.
    // Empty blocks repeat a start, and the last of the equal ones is chosen, which is the block
    // that really holds the byte.
    size_t b = static_cast<size_t>(std::upper_bound(starts, starts + m_PayloadStarts.size(), offset) - starts) - 1;
    uint64_t within = offset - starts[b];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    // A read that runs past the payload end stops after the last block and returns true with the
    // smaller count.
    while (total < count && b < m_Blocks.size())
    {
        uint64_t blockSize = m_Blocks[b].uncompressedSize;
        uint64_t want = std::min<uint64_t>(count - total, blockSize - within);
        // Only an empty block gives 0 here, as total is below count and within is below the size
        // of a non-empty block.
        if (want == 0)
        {
            ++b;
            within = 0;
            continue;
        }
        if (within == 0 && want == blockSize && IsDirectDecodeBlock(m_Blocks[b]))
        {
            // Whole LZ4 blocks: copying them out of the cache would cost as
            // much as decoding them, so a run of them is read with one file
            // read and decoded straight into the caller's buffer (uncached;
            // decoding them again is cheap).
            size_t end = b;
            uint64_t runStored = 0, runSize = 0;
            // The run takes blocks that fit whole in the remaining count; a partly wanted last
            // block is left to the cache. The first block is exempt from the stored limit, so a
            // larger one still makes progress. With stored sizes of 3, 0.5 and 1 MiB the run holds
            // two blocks, as the third would bring it to 4.5 MiB.
            while (end < m_Blocks.size() && IsDirectDecodeBlock(m_Blocks[end]) && runSize + m_Blocks[end].uncompressedSize <= count - total &&
                   (end == b || runStored + m_Blocks[end].compressedSize <= kMaxDirectRunStored))
            {
                runStored += m_Blocks[end].compressedSize;
                runSize += m_Blocks[end].uncompressedSize;
                ++end;
            }
            if (DecompressRunInto(b, end, out + total) < 0)
            {
                *bytesRead = total;
                return false;
            }
            total += runSize;
            b = end;
            continue;
        }
        uint32_t got = 0;
        if (!ReadBlock(static_cast<uint32_t>(b), static_cast<uint32_t>(within), static_cast<uint32_t>(want), out + total, &got))
        {
            *bytesRead = total;
            return false;
        }
        total += got;
        // The next block's bytes belong after the whole of this one.
        if (got < want)
            break;
        ++b;
        within = 0;
    }
    // Runs after the block reads have released m_FileMutex, which FeedDirectory takes itself.
    if (total > 0 && !IsDirectoryComplete())
        FeedDirectory(offset, out, total);
    *bytesRead = total;
    return true;
}

// Copies part of one block. The range must lie inside the block, which ReadAt ensures by clipping
// it to the block size.
bool ArchiveStorageReader::ReadBlock(uint32_t block, uint32_t offset, uint32_t count, uint8_t* buffer, uint32_t* bytesRead)
{
    *bytesRead = 0;
    const ArchiveStorageBlock& b = m_Blocks[block];
    bool streamed = BlockStreamed(b);
    // Plain blocks skip the cache, since any offset in them can be read directly from the file.
    if (BlockType(b) == kCompressionNone)
    {
        uint64_t got = 0;
        if (!ReadStored(m_StoredStarts[block] + offset, count, buffer, &got))
            return false;
        *bytesRead = static_cast<uint32_t>(got);
        if (got < count)
        {
            ReportTruncated();
            return false;
        }
        return true;
    }

    int status = 0;
    // On a hit or a fill the entry comes back held, and for a streamed block also busy, so each
    // path from here must reach ReleaseEntry.
    CacheEntry* entry = FindCachedEntry(block, offset);
    if (!entry)
    {
        entry = AcquireAndFill(block, &status);
        if (!entry)
            return status >= 0;
    }
    uint32_t got = 0;
    while (got < count)
    {
        uint64_t want = uint64_t(offset) + got;
        uint64_t windowEnd = uint64_t(entry->windowStart) + entry->dataLength;
        // The wanted bytes may span several windows; each pass copies the overlap. With a window
        // of 100 to 150, a read of 30 bytes at 140 copies 10, then waits for the next window to
        // supply 20.
        if (want >= entry->windowStart && want < windowEnd)
        {
            uint64_t n = std::min<uint64_t>(count - got, windowEnd - want);
            memcpy(buffer + got, entry->data + (want - entry->windowStart), n);
            got += static_cast<uint32_t>(n);
            continue;
        }
        if (!streamed)
            break;
        // A stream can only be decoded forwards, so windows before the wanted offset are decoded
        // and overwritten on the way to it.
        status = DecompressWindow(entry);
        if (status != 0)
            break;
    }
    ReleaseEntry(entry, streamed);
    *bytesRead = got;
    if (status == 1 && got < count)
    {
        // The stream ran out before the block's size: the block is damaged.
        ReportShortStream();
        return false;
    }
    return status >= 0;
}

// Returns a held entry for the block, or null when the caller has to fill one. A streamed block
// may sit in several entries at different positions, so the search goes on past those that are
// busy or too far ahead.
ArchiveStorageReader::CacheEntry* ArchiveStorageReader::FindCachedEntry(uint32_t block, uint32_t offset)
{
    bool streamed = BlockStreamed(m_Blocks[block]);
    Mutex::AutoLock lock(m_CacheMutex);
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        CacheEntry* e = m_Cache[i];
        if (e->block != block)
            continue;
        if (!streamed)
        {
            // Shared once filled: hold it, then wait for the filler.
            e->users.fetch_add(1);
            if (e->busy.load() != 0)
            {
                m_CacheMutex.Unlock();
                while (e->busy.load() != 0)
                    usleep(kBusyPollMicroseconds);
                m_CacheMutex.Lock();
            }
            // A failed fill takes the block away from the entry; the waiter then lets go and tries
            // a fill of its own.
            if (e->block != block)
            {
                e->users.fetch_sub(1);
                return nullptr;
            }
            e->stamp = ++m_UseStamp;
            return e;
        }
        int32_t expected = 0;
        if (!e->busy.compare_exchange_strong(expected, 1))
            continue;
        // The end of the window counts as a match because decoding can carry on from there: a
        // window of 100 to 150 serves offset 150 through its next window. An offset before the
        // window needs a restart from the block's beginning.
        if (e->windowStart != kNoBlock && e->windowStart <= offset && offset <= uint64_t(e->windowStart) + e->dataLength)
        {
            e->users.fetch_add(1);
            e->stamp = ++m_UseStamp;
            return e;
        }
        e->busy.store(0);
    }
    return nullptr;
}

// Reuses the idle entry with the oldest stamp, or adds one when none is idle, so the cache grows
// with the number of simultaneous readers rather than with the number of blocks.
ArchiveStorageReader::CacheEntry* ArchiveStorageReader::AcquireAndFill(uint32_t block, int* status)
{
    bool streamed = BlockStreamed(m_Blocks[block]);
    CacheEntry* entry = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (CacheEntry* e : m_Cache)
        {
            int32_t expected = 0;
            if (!e->busy.compare_exchange_strong(expected, 1))
                continue;
            // Winning busy is not enough, since readers of a filled whole block hold users while
            // busy is 0.
            if (e->users.load() == 0 && (!entry || e->stamp < entry->stamp))
            {
                // The earlier candidate is given back when an older one turns up, so at most one
                // stays claimed after the scan.
                if (entry)
                    entry->busy.store(0);
                entry = e;
            }
            else
            {
                e->busy.store(0);
            }
        }
        if (!entry)
        {
            entry = VELMO_NEW(CacheEntry, kMemFile);
            if (!entry)
            {
                *status = -1;
                return nullptr;
            }
            entry->busy.store(1);
            entry->stamp = ++m_UseStamp;
            m_Cache.push_back(entry);
        }
        // The new block number is visible while busy is still set, which lets other readers of a
        // whole block wait for this fill instead of repeating it.
        Reassign(entry, block);
        entry->users.store(1);
    }
    // Decoding happens without the cache mutex, so reads of other blocks are not held up; busy
    // protects the entry meanwhile.
    int s = streamed ? DecompressWindow(entry) : DecompressWhole(entry);
    *status = s;
    // Status 1 means the stream ended early. The entry is still usable, because the bytes asked
    // for may lie in the part that was decoded.
    if (s == 0 || (s == 1 && streamed))
    {
        if (!streamed)
            entry->busy.store(0);
        return entry;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    // The block is cleared before busy, so waiters wake to a mismatch and not to unfilled data.
    // The count is lowered by one rather than zeroed, because those waiters hold the entry too.
    Reassign(entry, kNoBlock);
    entry->users.fetch_sub(1);
    entry->busy.store(0);
    return nullptr;
}

// The entry must not be touched after this: once users and busy are both 0 another thread may
// reassign or free it.
void ArchiveStorageReader::ReleaseEntry(CacheEntry* entry, bool streamed)
{
    entry->users.fetch_sub(1);
    if (streamed)
        entry->busy.store(0);
}

// Creates one decompressor per type on first use and keeps it until the destructor. Threads share
// it, so the progress of a stream lives in the cache entry. Null when the type has no decompressor
// or no slot.
IDecompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (type >= 0 && type < kDecompressorSlots && m_Decompressors[type])
        return m_Decompressors[type];
    IDecompressor* d = CreateDecompressor(type, kMemFile);
    if (!d)
        return nullptr;
    if (type < 0 || type >= kDecompressorSlots)
    {
        VELMO_DELETE(d, kMemFile);
        return nullptr;
    }
    m_Decompressors[type] = d;
    return d;
}

// Points an entry at a block, or at none, and rewinds its progress to the beginning. The caller
// holds the cache mutex and has claimed busy; the buffers are kept for reuse.
void ArchiveStorageReader::Reassign(CacheEntry* entry, uint32_t block)
{
    const ArchiveStorageBlock* b = block == kNoBlock ? nullptr : &m_Blocks[block];
    bool nextStreamed = b && BlockStreamed(*b) && BlockType(*b) != kCompressionNone;
    // A stream state belongs to the type that made it, so it is kept only for another streamed
    // block of that type. With no block, nextStreamed is false and b is not dereferenced.
    if (entry->streamState && (!nextStreamed || BlockType(*b) != entry->streamType))
    {
        if (IDecompressor* d = GetDecompressor(entry->streamType))
            d->DestroyStreamState(entry->streamState);
        entry->streamState = nullptr;
    }
    entry->block = block;
    entry->windowStart = 0;
    // Start and length of 0 make the first DecompressWindow begin at offset 0, as it continues
    // from their sum.
    entry->dataLength = 0;
    if (nextStreamed)
    {
        entry->streamType = BlockType(*b);
        if (IDecompressor* d = GetDecompressor(entry->streamType))
        {
            if (!d->CreateStreamState(entry->streamState, b->uncompressedSize))
                entry->streamState = nullptr;
        }
    }
    entry->inputLength = 0;
    entry->consumed = 0;
    entry->storedRead = 0;
    entry->stamp = ++m_UseStamp;
}

// Fills the entry with the complete block. Returns 0, -1 when memory or decoding fails, or -2 when
// the stored bytes cannot be read in full.
int ArchiveStorageReader::DecompressWhole(CacheEntry* entry)
{
    const ArchiveStorageBlock& b = m_Blocks[entry->block];
    IDecompressor* d = GetDecompressor(BlockType(b));
    if (!d)
        return -1;
    if (!EnsureCapacity(entry->data, entry->dataCapacity, b.uncompressedSize))
        return -1;
    uint64_t stored = m_StoredStarts[entry->block];
    uint64_t got = 0;
    // Equal sizes mean the block was stored as it is, so it is read straight into the data buffer
    // without a decoder.
    if (b.compressedSize == b.uncompressedSize)
    {
        if (!ReadStored(stored, b.compressedSize, entry->data, &got))
            return -2;
        if (got < b.compressedSize)
        {
            ReportTruncated();
            return -2;
        }
    }
    else
    {
        if (!EnsureCapacity(entry->input, entry->inputCapacity, b.compressedSize))
            return -1;
        if (!ReadStored(stored, b.compressedSize, entry->input, &got))
            return -2;
        if (got < b.compressedSize)
        {
            ReportTruncated();
            return -2;
        }
        uint64_t sourceSize = b.compressedSize;
        uint64_t produced = b.uncompressedSize;
        // produced goes in as the room available and comes back as the size written; anything but
        // the full block size is a failure.
        if (!d->Decompress(entry->input, sourceSize, entry->data, produced) || produced != b.uncompressedSize)
            return -1;
    }
    entry->windowStart = 0;
    entry->dataLength = b.uncompressedSize;
    return 0;
}

// Decodes blocks [first, end) back to back into destination, which must hold the sum of their
// uncompressed sizes. Return values are those of DecompressWhole.
int ArchiveStorageReader::DecompressRunInto(size_t first, size_t end, uint8_t* destination)
{
    // LZ4 and LZ4HC differ in how they compress, not in the block format, so the first block's
    // decoder serves the whole run.
    IDecompressor* d = GetDecompressor(BlockType(m_Blocks[first]));
    if (!d)
        return -1;
    uint64_t storedBase = m_StoredStarts[first];
    // Valid even when end is the block count, thanks to the extra last element of the table.
    uint64_t stored = m_StoredStarts[end] - storedBase;
    uint8_t* input = static_cast<uint8_t*>(AllocateWithLabel(stored ? stored : 1, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (!input)
        return -1;
    int status = 0;
    uint64_t got = 0;
    if (!ReadStored(storedBase, stored, input, &got))
        status = -2;
    else if (got < stored)
    {
        ReportTruncated();
        status = -2;
    }
    uint64_t payloadBase = m_PayloadStarts[first];
    for (size_t i = first; status == 0 && i < end; ++i)
    {
        const ArchiveStorageBlock& b = m_Blocks[i];
        uint64_t sourceSize = b.compressedSize;
        uint64_t produced = b.uncompressedSize;
        // Subtracting the run's base turns archive-wide starts into buffer offsets: stored starts
        // 500 and 560 become input offsets 0 and 60.
        if (!d->Decompress(input + (m_StoredStarts[i] - storedBase), sourceSize, destination + (m_PayloadStarts[i] - payloadBase), produced) ||
            produced != b.uncompressedSize)
            status = -1;
    }
    FreeWithLabel(input, kMemTempAlloc);
    return status;
}

// Replaces the window with the next one in the stream. Returns 0 when it is full, 1 when the
// stream ran out first, -1 for a memory or decoder failure and -2 for a failed file read.
int ArchiveStorageReader::DecompressWindow(CacheEntry* entry)
{
    const ArchiveStorageBlock& b = m_Blocks[entry->block];
    IDecompressor* d = GetDecompressor(BlockType(b));
    if (!d)
        return -1;
    uint64_t newStart = uint64_t(entry->windowStart) + entry->dataLength;
    if (newStart > b.uncompressedSize)
        return -1;
    uint64_t windowLength = std::min<uint64_t>(b.uncompressedSize - newStart, kStreamWindowSize);
    // Growth can happen only at a block's first window, before any input is pending; later calls
    // find the capacity already there and so keep unread input.
    if (!EnsureCapacity(entry->data, entry->dataCapacity, kStreamWindowSize) ||
        !EnsureCapacity(entry->input, entry->inputCapacity, kStreamWindowSize))
        return -1;
    uint64_t produced = 0;
    int status = 0;
    while (produced < windowLength)
    {
        // More stored bytes are fetched only once the previous ones are used up, since the fetch
        // overwrites the input buffer.
        if (entry->consumed == entry->inputLength && entry->storedRead < b.compressedSize)
        {
            uint64_t n = std::min<uint64_t>(b.compressedSize - entry->storedRead, kStreamWindowSize);
            uint64_t got = 0;
            if (!ReadStored(m_StoredStarts[entry->block] + entry->storedRead, n, entry->input, &got))
                return -2;
            if (got < n)
            {
                ReportTruncated();
                return -2;
            }
            entry->inputLength = got;
            entry->consumed = 0;
            entry->storedRead += got;
        }
        uint64_t available = entry->inputLength - entry->consumed;
        uint64_t space = windowLength - produced;
        // The last chunk: every stored byte is in hand and this window ends
        // the block.
        bool end = entry->storedRead == b.compressedSize && newStart + windowLength == b.uncompressedSize;
        // All stored bytes are used up here, yet this window is not the block's last, so the
        // stream is too short.
        if (available == 0 && !end)
        {
            status = 1;
            break;
        }
        uint64_t in = available;
        uint64_t out = space;
        if (!d->DecompressStream(entry->streamState, available ? entry->input + entry->consumed : nullptr, in, entry->data + produced, out, end))
            return -1;
        // No input taken and no output made means another pass would change nothing; stopping here
        // prevents an endless loop.
        if (in == 0 && out == 0)
        {
            status = 1;
            break;
        }
        entry->consumed += in;
        produced += out;
    }
    // The cast keeps the value, as newStart is at most the block's 32-bit size.
    entry->windowStart = static_cast<uint32_t>(newStart);
    entry->dataLength = produced;
    return status;
}

void ArchiveStorageReader::FreeEntry(CacheEntry* entry)
{
    if (entry->streamState)
    {
        if (IDecompressor* d = GetDecompressor(entry->streamType))
            d->DestroyStreamState(entry->streamState);
        entry->streamState = nullptr;
    }
    if (entry->data)
        FreeWithLabel(entry->data, kMemFile);
    if (entry->input)
        FreeWithLabel(entry->input, kMemFile);
    VELMO_DELETE(entry, kMemFile);
}

void ArchiveStorageReader::FreeIdleEntries()
{
    Mutex::AutoLock lock(m_CacheMutex);
    size_t kept = 0;
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        CacheEntry* e = m_Cache[i];
        // Entries in use stay in the list, moved down over the freed ones, for their readers to
        // release.
        if (e->users.load() == 0 && e->busy.load() == 0)
            FreeEntry(e);
        else
            m_Cache[kept++] = e;
    }
    m_Cache.resize_uninitialized(kept);
    if (kept == 0)
        m_Cache.clear_dealloc();
}

// ---------------------------------------------------------------------------
// Directory found inside the payload ("VelmoWeb")

void ArchiveStorageReader::FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (IsDirectoryComplete())
        return;
    uint64_t payloadLength = GetPayloadLength();
    // A first read from the payload start often holds the whole directory, so it is parsed on its
    // own before an accumulator is set up.
    if (offset == 0 && !m_DirectoryAccumulator)
    {
        void* copy = VELMO_MALLOC(kMemTempAlloc, count);
        memcpy(copy, bytes, count);
        FileEntryData entry = MakeMemoryFileEntry(kMemTempAlloc, kFileRead, copy, count, true);
        FileAccessor accessor;
        bool parsed = accessor.Open(entry, kFileRead) && ParseLegacyWebDirectory(accessor, payloadLength, m_Nodes);
        accessor.Close();
        if (parsed)
        {
            m_DirectoryComplete.store(true, std::memory_order_release);
            return;
        }
    }
    if (!m_DirectoryAccumulator)
    {
        MultiBlocksMemoryFileData* data = VELMO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 8192);
        m_DirectoryAccumulator = VELMO_NEW(MemoryFile, kMemFile, kMemFile, data, kFileReadWrite);
        data->Release();
    }
    // Only bytes that continue the accumulated run are kept, so the
    // directory is never parsed over a gap.
    uint64_t size = m_DirectoryAccumulator->Size();
    // With 100 bytes accumulated, a read of 80 at offset 60 skips 40 and appends 40. A read
    // starting at 120 would leave a gap, and one ending by 100 brings nothing new.
    if (offset > size || offset + count <= size)
        return;
    uint64_t skip = size - offset;
    uint64_t written = 0;
    m_DirectoryAccumulator->WriteAt(size, count - skip, bytes + skip, &written);
    FileEntryData entry = MakeIFileEntry(kMemFile, m_DirectoryAccumulator, false);
    FileAccessor accessor;
    // Parsing starts again from the first byte each time; a failed attempt leaves m_Nodes
    // untouched, so it can be repeated as more arrives.
    bool parsed = accessor.Open(entry, kFileRead) && ParseLegacyWebDirectory(accessor, payloadLength, m_Nodes);
    accessor.Close();
    if (parsed)
    {
        // The accessor is closed first because it reads from this accumulator.
        VELMO_DELETE(m_DirectoryAccumulator, kMemFile);
        m_DirectoryAccumulator = nullptr;
        // Set after the nodes are filled, with release order, so a thread that sees it through an
        // acquire load also sees the finished nodes.
        m_DirectoryComplete.store(true, std::memory_order_release);
    }
}
