/*
 * Parses the headers of the archive forms, told apart by their signature text, into one
 * ArchiveStorageLayout: header fields, block records, directory nodes and the offset where block
 * data starts. ReadArchiveStorageLayout reads the signature, then hands the same ArchiveByteSource
 * to the reader for that form, which goes on from the source's current position, so the order of
 * the reads is the format itself. Block sizes and node ranges are then checked against the file
 * and the payload. The "VelmoWeb" form proper leaves its directory unread, and
 * ParseLegacyWebDirectory parses such a directory as a separate step. A failed read can leave the
 * layout partly filled.
 */
#include "Runtime/AssetBundles/ArchiveStorageFormat.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

namespace
{
// These bytes are only stepped over; no reader here compares them with anything.
const uint64_t kHashSize = 16;
// Smallest encodings, used to bound counts by the bytes that hold them.
const uint64_t kBlockRecordSize = 10; // u32, u32, u16
// The empty text still costs its zero byte: 8 + 8 + 4 + 1.
const uint64_t kNodeRecordMinSize = 21; // u64, u64, u32, empty text
const uint64_t kRawNodeRecordMinSize = 9; // empty text, u32, u32
const uint64_t kSizePairSize = 8;
// The two parts are not adjacent in the file: all payload offsets come first, then all stored
// records. The sum serves only to bound the count.
const uint64_t kArchiveBlockRecordSize = 8 + 16; // u64 payload offset; u64, u32, u32 stored record
// A block decompressed whole is held in memory at once.
const uint64_t kMaxWholeBlockSize = 2147483646;
const uint64_t kLz4MaxRatio = 255;
// Packed block tables up to this many bytes are read into a stack buffer, larger ones into a heap
// allocation.
const int kStackBufferLimit = 1999;

// Buffered big-endian reads over a file accessor; every read past the end
// fails.
class ArchiveByteSource
{
public:
    // The accessor is held by reference and must outlive the source. Its size is taken once, here.
    // A buffer length of zero makes the first Read fill the buffer.
    explicit ArchiveByteSource(FileAccessor& file) : m_File(file), m_Length(file.Size()), m_Position(0), m_BufferStart(0), m_BufferLength(0) {}

    uint64_t Length() const { return m_Length; }
    uint64_t Position() const { return m_Position; }
    uint64_t Remaining() const { return m_Position < m_Length ? m_Length - m_Position : 0; }

    // The end itself is a valid position, from which only reads of zero bytes succeed. The buffer
    // is kept, so a short jump back, as after peeking at a version, costs no new file read.
    bool Seek(uint64_t position)
    {
        if (position > m_Length)
            return false;
        m_Position = position;
        return true;
    }

    // A request larger than what remains fails before anything moves. If the file itself fails
    // midway, the position has already advanced over the bytes copied so far, so callers give up
    // instead of retrying.
    bool Read(void* out, uint64_t count)
    {
        if (count > Remaining())
            return false;
        uint8_t* dst = static_cast<uint8_t*>(out);
        while (count > 0)
        {
            // The buffer covers [m_BufferStart, m_BufferStart + m_BufferLength). Seek and Skip
            // move the position without touching the buffer, so it can lie on either side of that
            // range.
            if (m_Position < m_BufferStart || m_Position >= m_BufferStart + m_BufferLength)
            {
                if (!Fill())
                    return false;
            }
            uint64_t within = m_Position - m_BufferStart;
            uint64_t n = m_BufferLength - within;
            if (n > count)
                n = count;
            memcpy(dst, m_Buffer + within, n);
            dst += n;
            count -= n;
            m_Position += n;
        }
        return true;
    }

    bool Skip(uint64_t count)
    {
        if (count > Remaining())
            return false;
        m_Position += count;
        return true;
    }

    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        v = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }

    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        // Each byte is widened to unsigned before the shift; a byte of 0x80 or more shifted left
        // by 24 as an int would run into the sign bit.
        v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        return true;
    }

    bool U64(uint64_t& v)
    {
        uint32_t hi, lo;
        // The high half comes first in the file, and || guarantees that order of reading. Bytes 00
        // 00 00 01 00 00 00 02 give 0x100000002.
        if (!U32(hi) || !U32(lo))
            return false;
        v = (uint64_t(hi) << 32) | lo;
        return true;
    }

    // Bytes up to a zero byte; the end of the data before it is a failure.
    bool Text(core::string& out)
    {
        out.clear();
        for (;;)
        {
            char c;
            if (!Read(&c, 1))
                return false;
            if (c == 0)
                return true;
            out.push_back(c);
        }
    }

private:
    // Refills from the current position with up to 4096 bytes, fewer near the end of the file.
    // Read calls it only while bytes remain, so the subtraction below cannot wrap.
    bool Fill()
    {
        m_BufferStart = m_Position;
        m_BufferLength = 0;
        uint64_t want = sizeof(m_Buffer);
        if (want > m_Length - m_Position)
            want = m_Length - m_Position;
        while (m_BufferLength < want)
        {
            uint64_t got = 0;
            // A read may deliver less than asked, so the loop goes on after what it got. Stopping
            // at zero bytes keeps a file that ends early from looping forever; whatever arrived
            // before that is still used.
            if (!m_File.ReadAt(m_Position + m_BufferLength, want - m_BufferLength, m_Buffer + m_BufferLength, &got) || got == 0)
                break;
            m_BufferLength += got;
        }
        return m_BufferLength > 0;
    }

    FileAccessor& m_File;
    uint64_t m_Length;
    uint64_t m_Position;
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
    uint8_t m_Buffer[4096];
};

void LogBadHeader(const char* path)
{
    ErrorString(FormatString("Unable to read header from archive file: %s", path).c_str());
}

// A table's record count, refused (logged under the path, when there is one)
// when that many records of at least the size cannot follow in the data.
bool ReadRecordCount(ArchiveByteSource& src, const char* path, uint64_t minRecordSize, uint32_t& count)
{
    if (!src.U32(count))
        return false;
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one. With 100 bytes
    // left, 10 block records of 10 bytes pass and 11 are refused, before the caller sizes its
    // array by the count.
    if (uint64_t(count) * minRecordSize > src.Remaining())
    {
        if (path)
            LogBadHeader(path);
        return false;
    }
    return true;
}

bool ReadBlockRecords(ArchiveByteSource& src, const char* path, dynamic_array<ArchiveStorageBlock>& blocks)
{
    uint32_t count;
    if (!ReadRecordCount(src, path, kBlockRecordSize, count))
        return false;
    // The entries start out uninitialised and the loop fills them in turn. After a failure the
    // rest hold garbage, so the array must not be used then.
    blocks.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveStorageBlock& b = blocks[i];
        if (!src.U32(b.uncompressedSize) || !src.U32(b.compressedSize) || !src.U16(b.flags))
            return false;
    }
    return true;
}

bool ReadNodeRecords(ArchiveByteSource& src, const char* path, dynamic_array<ArchiveNode>& nodes)
{
    uint32_t count;
    if (!ReadRecordCount(src, path, kNodeRecordMinSize, count))
        return false;
    nodes.clear();
    // The count was bounded by the bytes that follow, so the reservation stays in proportion to
    // the file's real size.
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        if (!src.U64(node.offset) || !src.U64(node.size) || !src.U32(node.flags) || !src.Text(node.path))
            return false;
        nodes.push_back(node);
    }
    return true;
}

// Nodes of the older forms: path, u32 offset, u32 size.
bool ReadLegacyNodeRecords(ArchiveByteSource& src, const char* path, dynamic_array<ArchiveNode>& nodes)
{
    uint32_t count;
    if (!ReadRecordCount(src, path, kRawNodeRecordMinSize, count))
        return false;
    nodes.clear();
    nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        uint32_t offset, size;
        if (!src.Text(node.path) || !src.U32(offset) || !src.U32(size))
            return false;
        // The 32-bit values widen to the node's 64-bit fields. These records carry no flags, so
        // they are derived from the path.
        node.offset = offset;
        node.size = size;
        node.flags = LegacyNodeFlagsForPath(node.path);
        nodes.push_back(node);
    }
    return true;
}

// Length of all blocks' uncompressed bytes laid end to end, the space in which node offsets count.
// The 64-bit sum cannot overflow, since both the sizes and the block counts are 32-bit.
uint64_t PayloadLength(const dynamic_array<ArchiveStorageBlock>& blocks)
{
    uint64_t total = 0;
    for (const ArchiveStorageBlock& b : blocks)
        total += b.uncompressedSize;
    return total;
}

bool NodesFitPayload(const dynamic_array<ArchiveNode>& nodes, uint64_t payloadLength)
{
    // The offset is tested first so that the subtraction cannot wrap, and no sum of offset and
    // size is formed that could. With a payload of 100, offset 90 allows a size up to 10; an empty
    // node at offset 100 passes.
    for (const ArchiveNode& n : nodes)
        if (n.offset > payloadLength || n.size > payloadLength - n.offset)
            return false;
    return true;
}

// Sizes a block may claim: what its codec can produce from its stored
// bytes, and no whole block larger than can be held at once.
bool BlockSizesPlausible(const ArchiveStorageBlock& b)
{
    int type = b.flags & kArchiveBlockCompressionTypeMask;
    bool streamed = (b.flags & kArchiveBlockStreamed) != 0;
    if (type == kCompressionNone)
        return b.uncompressedSize <= b.compressedSize;
    // Equal sizes pass for every codec before its own limits are looked at.
    if (b.uncompressedSize == b.compressedSize)
        return true;
    // The 64 leaves slack for tiny blocks: 10 stored bytes may claim at most 10 * 255 + 64 = 2614.
    // The other codecs have no ratio limit here, only the whole-block limit when not streamed.
    if (type == kCompressionLz4 || type == kCompressionLz4HC)
        return b.uncompressedSize <= uint64_t(b.compressedSize) * kLz4MaxRatio + 64;
    if (!streamed && b.uncompressedSize > kMaxWholeBlockSize)
        return false;
    return true;
}

// Current form, from the format version on.
ArchiveReadResult ReadCurrentForm(ArchiveByteSource& src, uint64_t archiveStart, const char* path, ArchiveStorageLayout& out)
{
    ArchiveStorageHeader& h = out.header;
    if (!src.U32(h.version))
        return kArchiveReadFailure;
    // Newer versions, compressed tables larger than their unpacked form and unknown table codecs
    // are answered as "not an archive"; short or inconsistent data counts as a read failure.
    if (h.version > 6)
        return kArchiveNotAnArchive;
    if (!src.Text(h.bundleVersion) || !src.Text(h.engineVersion) || !src.U64(h.size) || !src.U32(h.compressedBlocksInfoSize) ||
        !src.U32(h.uncompressedBlocksInfoSize) || !src.U32(h.flags))
        return kArchiveReadFailure;
    if (h.compressedBlocksInfoSize > h.uncompressedBlocksInfoSize)
        return kArchiveNotAnArchive;

    // The header ends where its last field does (whatever the signature).
    uint64_t headerLength = src.Position() - archiveStart;
    // With this flag the measured length is replaced by 36 plus the two text lengths, so texts of
    // 5 and 10 characters give 51. Both the table position and the data offset below are built on
    // this value.
    if (h.flags & kArchiveOldWebPluginCompatibility)
        headerLength = 36 + h.bundleVersion.size() + h.engineVersion.size();

    uint64_t tablePosition;
    if (h.flags & kArchiveBlocksInfoAtTheEnd)
    {
        // The first test keeps the subtraction in the second from wrapping; the second keeps the
        // table from overlapping the header. For a size of 1000, a 100-byte table and a 50-byte
        // header, the table lies at 900 and the data at 50. Without the flag the table would lie
        // at 50 and the data at 150.
        if (h.size < h.compressedBlocksInfoSize || h.size - h.compressedBlocksInfoSize < headerLength)
            return kArchiveReadFailure;
        tablePosition = archiveStart + h.size - h.compressedBlocksInfoSize;
        out.dataOffset = headerLength;
    }
    else
    {
        tablePosition = archiveStart + headerLength;
        out.dataOffset = headerLength + h.compressedBlocksInfoSize;
    }
    if (!src.Seek(tablePosition) || src.Remaining() < h.compressedBlocksInfoSize)
        return kArchiveReadFailure;

    int tableType = h.flags & kArchiveCompressionTypeMask;
    bool withDirectory = (h.flags & kArchiveBlocksAndDirectoryInfoCombined) != 0;
    if (tableType == kCompressionNone)
    {
        // Parsed in place: the stored table is the table.
        if (h.compressedBlocksInfoSize != h.uncompressedBlocksInfoSize)
        {
            LogBadHeader(path);
            return kArchiveReadFailure;
        }
        if (!src.Skip(kHashSize) || !ReadBlockRecords(src, path, out.blocks))
            return kArchiveReadFailure;
        if (withDirectory && !ReadNodeRecords(src, path, out.nodes))
            return kArchiveReadFailure;
        // The records are read from the file directly, so a table could run on past its declared
        // size. That shows only afterwards, from the position; a table that ends short of its size
        // is accepted.
        if (src.Position() > tablePosition + h.uncompressedBlocksInfoSize)
        {
            LogBadHeader(path);
            return kArchiveReadFailure;
        }
        out.directoryComplete = true;
        return kArchiveReadOk;
    }

    // The stored uncompressed size drives an allocation: it must be one the
    // compressed bytes can produce (LZ4 expands at most 255-fold) and within
    // what any real block table needs.
    const uint64_t kMaxBlocksInfoSize = uint64_t(256) << 20;
    // LZMA is exempt from the ratio test, so only the size cap holds for it.
    if (h.uncompressedBlocksInfoSize > kMaxBlocksInfoSize ||
        (tableType != kCompressionLzma && h.uncompressedBlocksInfoSize > uint64_t(h.compressedBlocksInfoSize) * 255 + 64))
    {
        LogBadHeader(path);
        return kArchiveReadFailure;
    }
    IDecompressor* decompressor = CreateDecompressor(tableType, kMemFile);
    // Returning here needs no clean-up, because the buffers are allocated further down. Past this
    // point every path must reach the frees at the end.
    if (!decompressor)
        return kArchiveNotAnArchive;
    uint8_t stackBuffer[kStackBufferLimit];
    uint64_t packedSize = h.compressedBlocksInfoSize;
    uint8_t* packed = packedSize <= sizeof(stackBuffer) ? stackBuffer : static_cast<uint8_t*>(VELMO_MALLOC(kMemTempAlloc, packedSize));
    uint64_t tableSize = h.uncompressedBlocksInfoSize;
    // An empty table still gets one byte, so there is no zero-sized allocation.
    uint8_t* table = static_cast<uint8_t*>(VELMO_MALLOC(kMemFile, tableSize ? tableSize : 1));
    ArchiveReadResult result = kArchiveReadFailure;
    uint64_t produced = tableSize;
    uint64_t consumed = packedSize;
    // The last argument goes in as the capacity and comes back as the bytes produced. Anything but
    // the exact declared size is a failure, since the rest of the table would be uninitialised.
    if (src.Read(packed, packedSize) && decompressor->Decompress(packed, consumed, table, produced) && produced == tableSize)
    {
        // The table is read through an ordinary entry over the bytes; the
        // entry owns them from here on.
        FileEntryData entry = MakeMemoryFileEntry(kMemFile, kFileRead, table, tableSize, true);
        // Null marks that ownership has passed to the entry; otherwise the free below would
        // release the bytes a second time.
        table = nullptr;
        FileAccessor accessor;
        if (accessor.Open(entry, kFileRead))
        {
            // Record counts are now bounded by the unpacked table's length instead of the file's.
            ArchiveByteSource tableSource(accessor);
            if (tableSource.Skip(kHashSize) && ReadBlockRecords(tableSource, path, out.blocks) && (!withDirectory || ReadNodeRecords(tableSource, path, out.nodes)))
            {
                out.directoryComplete = true;
                result = kArchiveReadOk;
            }
        }
    }
    if (table)
        VELMO_FREE(kMemFile, table);
    // Only a heap buffer is freed; the pointer comparison tells it from the stack one.
    if (packed != stackBuffer)
        VELMO_FREE(kMemTempAlloc, packed);
    VELMO_DELETE(decompressor, kMemFile);
    return result;
}

// "VelmoWeb" (other versions than 6) and "VelmoRaw".
ArchiveReadResult ReadWebOrRawForm(ArchiveByteSource& src, bool raw, const char* path, ArchiveStorageLayout& out)
{
    ArchiveStorageHeader& h = out.header;
    if (!src.U32(h.version) || !src.Text(h.bundleVersion) || !src.Text(h.engineVersion))
        return kArchiveReadFailure;
    // From version 4 on, the hash and 4 further bytes come before the offsets.
    if (h.version >= 4 && (!src.Skip(kHashSize) || !src.Skip(4)))
        return kArchiveReadFailure;
    uint32_t ignored, dataOffset, firstCount, secondCount;
    if (!src.U32(ignored) || !src.U32(dataOffset) || !src.U32(firstCount) || !src.U32(secondCount))
        return kArchiveReadFailure;
    // At least one size pair is required, because the block below is built from the last one.
    if (firstCount > secondCount || secondCount == 0)
        return kArchiveReadFailure;
    if (uint64_t(secondCount) * kSizePairSize > src.Remaining())
    {
        LogBadHeader(path);
        return kArchiveReadFailure;
    }
    uint32_t stored = 0, uncompressed = 0;
    // Each pair overwrites the one before, so only the last counts. Pairs (100, 300) and (250,
    // 800) give one block with 250 stored and 800 uncompressed bytes.
    for (uint32_t i = 0; i < secondCount; ++i)
        if (!src.U32(stored) || !src.U32(uncompressed))
            return kArchiveReadFailure;
    // Version 1 has no size field, so its size stays 0.
    h.size = 0;
    if (h.version >= 2)
    {
        uint32_t size;
        if (!src.U32(size))
            return kArchiveReadFailure;
        h.size = size;
    }
    if (h.version >= 3 && !src.U32(ignored))
        return kArchiveReadFailure;

    ArchiveStorageBlock block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = stored;
    block.flags = static_cast<uint16_t>(raw ? kArchiveBlockStreamed : (kArchiveBlockStreamed | int(kCompressionLzma)));
    out.blocks.clear();
    out.blocks.push_back(block);
    out.dataOffset = dataOffset;
    if (!raw)
    {
        // Tells the caller that the nodes are still to be read; out.nodes is not touched on this
        // path.
        out.directoryComplete = false;
        return kArchiveReadOk;
    }
    // The directory lies at the data offset of the file itself.
    if (!src.Seek(dataOffset) || !ReadLegacyNodeRecords(src, path, out.nodes))
        return kArchiveReadFailure;
    out.directoryComplete = true;
    return kArchiveReadOk;
}

// "VelmoArchive": header body, directory and block offsets at file
// positions named by the header.
ArchiveReadResult ReadArchiveForm(ArchiveByteSource& src, const char* path, ArchiveStorageLayout& out)
{
    ArchiveStorageHeader& h = out.header;
    uint64_t headerPosition;
    if (!src.U64(headerPosition) || !src.Seek(headerPosition))
        return kArchiveReadFailure;
    if (!src.U32(h.version))
        return kArchiveReadFailure;
    if (h.version != 5)
        return kArchiveNotAnArchive;
    uint32_t ignored, directoryOffset, dataOffset;
    if (!src.Text(h.bundleVersion) || !src.Text(h.engineVersion) || !src.Skip(kHashSize) || !src.U32(ignored) || !src.U32(ignored) ||
        !src.U32(directoryOffset))
        return kArchiveReadFailure;
    // The directory offset counts from the header's position, not from the start of the file. The
    // data offset stands at the head of the directory, and the block count follows right after the
    // last node.
    if (!src.Seek(headerPosition + directoryOffset) || !src.U32(dataOffset) || !ReadNodeRecords(src, path, out.nodes))
        return kArchiveReadFailure;
    uint32_t blockCount;
    if (!src.U32(blockCount))
        return kArchiveReadFailure;
    out.blocks.clear();
    out.dataOffset = dataOffset;
    // Without blocks the payload length is 0, so the later range check lets through only empty
    // nodes at offset 0.
    if (blockCount == 0)
    {
        out.directoryComplete = true;
        return kArchiveReadOk;
    }
    // One more entry than blocks: a block's sizes are the distances between its offsets and the
    // next entry's. Adding in 64 bits keeps the largest count from wrapping to 0.
    uint64_t entries = uint64_t(blockCount) + 1;
    if (entries * kArchiveBlockRecordSize > src.Remaining())
    {
        LogBadHeader(path);
        return kArchiveReadFailure;
    }
    dynamic_array<uint64_t> payloadOffsets(kMemTempAlloc);
    payloadOffsets.resize_uninitialized(entries);
    for (uint64_t i = 0; i < entries; ++i)
        if (!src.U64(payloadOffsets[i]))
            return kArchiveReadFailure;
    out.blocks.resize_uninitialized(blockCount);
    uint64_t previousStored = 0;
    for (uint64_t i = 0; i < entries; ++i)
    {
        uint64_t storedOffset;
        uint32_t type, streamed;
        if (!src.U64(storedOffset) || !src.U32(type) || !src.U32(streamed))
            return kArchiveReadFailure;
        if (i > 0)
        {
            // Offsets must grow, by at most what a 32-bit size can hold.
            uint64_t payloadStep = payloadOffsets[i] - payloadOffsets[i - 1];
            // Payload offsets 0, 100, 250 with stored offsets 0, 60, 200 give blocks of 100 bytes
            // from 60 and 150 from 140. Offsets that go backwards make the unsigned steps wrap,
            // which is why the check also compares the offsets themselves. Equal offsets are
            // allowed and give an empty block.
            uint64_t storedStep = storedOffset - previousStored;
            if (payloadOffsets[i] < payloadOffsets[i - 1] || payloadStep > UINT32_MAX || storedOffset < previousStored || storedStep > UINT32_MAX)
            {
                LogBadHeader(path);
                return kArchiveReadFailure;
            }
            out.blocks[i - 1].uncompressedSize = static_cast<uint32_t>(payloadStep);
            out.blocks[i - 1].compressedSize = static_cast<uint32_t>(storedStep);
        }
        // The last entry only closes the last block; its type and streamed values are read but not
        // used.
        if (i < blockCount)
            out.blocks[i].flags = static_cast<uint16_t>((type & kArchiveBlockCompressionTypeMask) | ((streamed & 1) ? kArchiveBlockStreamed : 0));
        previousStored = storedOffset;
    }
    out.directoryComplete = true;
    return kArchiveReadOk;
}
} // namespace

uint32_t LegacyNodeFlagsForPath(const core::string& path)
{
    // Only the last component is searched, so a dot in a folder name does not count: "a.b/level0"
    // has no extension and is flagged as a serialized file, while "x.resource" gets 0. The
    // comparison respects letter case, and a name ending in a dot counts as having no extension.
    const char* name = LastPathComponentOf(path.c_str());
    const char* dot = strrchr(name, '.');
    const char* extension = dot ? dot + 1 : "";
    if (extension[0] == 0 || strcmp(extension, "assets") == 0 || strcmp(extension, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

// Accepts relative paths with forward slashes and no "." or ".." component. Only whole components
// are compared, so "a/../b" is refused while "a..b" and "..." pass. Empty components, as in
// "a//b", pass too.
bool IsValidArchiveNodePath(const core::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    const char* p = path.c_str();
    if (strchr(p, '\\'))
        return false;
    const char* start = p;
    for (const char* c = p;; ++c)
    {
        // The terminating zero closes a component just as a slash does, so a trailing ".." is also
        // caught.
        if (*c == '/' || *c == 0)
        {
            size_t n = static_cast<size_t>(c - start);
            if ((n == 1 && start[0] == '.') || (n == 2 && start[0] == '.' && start[1] == '.'))
                return false;
            if (*c == 0)
                break;
            start = c + 1;
        }
    }
    return true;
}

bool ParseLegacyWebDirectory(FileAccessor& file, uint64_t payloadLength, dynamic_array<ArchiveNode>& nodes)
{
    ArchiveByteSource src(file);
    dynamic_array<ArchiveNode> parsed(kMemFile);
    // Parsing goes into a local array, so on failure the caller's nodes stay as they were. The
    // null path keeps a refused count from being logged.
    if (!ReadLegacyNodeRecords(src, nullptr, parsed))
        return false;
    // Nodes outside the payload do not fail the call: it returns true with an empty list. True
    // therefore means the records could be read, not that there are entries.
    if (!NodesFitPayload(parsed, payloadLength))
    {
        ErrorString("Archive directory names entries outside the archive's data; the entries are ignored");
        parsed.clear();
    }
    nodes.swap(parsed);
    return true;
}

ArchiveReadResult ReadArchiveStorageLayout(FileAccessor& file, uint64_t archiveStart, const char* path, ArchiveStorageLayout& out)
{
    ArchiveByteSource src(file);
    if (!src.Seek(archiveStart))
        return kArchiveReadFailure;
    core::string signature;
    if (!src.Text(signature))
        return kArchiveReadFailure;

    ArchiveReadResult result;
    bool webForm = false;
    if (signature == "VelmoFS")
    {
        out.header.signature = signature;
        result = ReadCurrentForm(src, archiveStart, path, out);
    }
    else if (signature == "VelmoArchive")
    {
        out.header.signature = signature;
        result = ReadArchiveForm(src, path, out);
    }
    else if (signature == "VelmoRaw")
    {
        out.header.signature = signature;
        result = ReadWebOrRawForm(src, true, path, out);
    }
    else if (signature == "VelmoWeb")
    {
        // Version 6 under this signature has the layout of the current form, so the version is
        // peeked at and the position put back; both readers expect to read the version themselves.
        uint64_t remembered = src.Position();
        uint32_t version;
        if (!src.U32(version))
            return kArchiveReadFailure;
        src.Seek(remembered);
        if (version == 6)
        {
            // Read as the current form; from here on it counts as one.
            out.header.signature = core::string("VelmoFS");
            result = ReadCurrentForm(src, archiveStart, path, out);
        }
        else
        {
            out.header.signature = signature;
            webForm = true;
            result = ReadWebOrRawForm(src, false, path, out);
        }
    }
    else
    {
        return kArchiveNotAnArchive;
    }
    if (result != kArchiveReadOk)
        return result;

    // Everything the header claims must fit the file and the payload.
    uint64_t fileLength = src.Length();
    uint64_t payloadLength = PayloadLength(out.blocks);
    uint64_t stored = 0;
    for (const ArchiveStorageBlock& b : out.blocks)
    {
        // Summed before the web form's block is shortened below, so the check against the file
        // covers every stored byte.
        stored += b.compressedSize;
        if (!BlockSizesPlausible(b))
        {
            LogBadHeader(path);
            return kArchiveReadFailure;
        }
    }
    // Takes 8 bytes off the stored size and records that in lzmaAloneSkip for whoever reads the
    // block: 1000 becomes 992. A block of 8 bytes or fewer is left alone, so the size cannot wrap
    // or reach 0.
    if (webForm && !out.blocks.empty() && out.blocks[0].compressedSize > 8)
    {
        out.lzmaAloneSkip = true;
        out.blocks[0].compressedSize -= 8;
    }
    uint64_t dataStart = archiveStart + out.dataOffset;
    // The archive start is already known to lie within the file, so once the data offset does too,
    // their sum has not wrapped, and the last subtraction cannot wrap after the second test. In a
    // 1000-byte file with data at 200, the blocks may store at most 800 bytes.
    if (out.dataOffset > fileLength || dataStart > fileLength || stored > fileLength - dataStart)
    {
        LogBadHeader(path);
        return kArchiveReadFailure;
    }
    // Here one node out of range fails the whole layout, unlike in ParseLegacyWebDirectory, which
    // drops the entries and carries on.
    if (!NodesFitPayload(out.nodes, payloadLength))
    {
        LogBadHeader(path);
        return kArchiveReadFailure;
    }
    return kArchiveReadOk;
}
