/*
 * Packs texture blocks into a container and unpacks them level by level, with zlib doing both the
 * compression and the checksums. Reading goes through ParseContainer, which checks the header and
 * then each level's table entry before any stream is inflated. UnpackBegin does that check once
 * and keeps the decoded header in the context, and UnpackLevel inflates one level through a small
 * stack buffer, scattering the bytes over the faces' destinations. WriteContainer produces the
 * same layout, so a change to an offset or a checksum range has to be made on both sides.
 */
#include "Platform/Crunch/Crunch.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace crunch
{
namespace
{
const uint32_t kMagic = 0x4E524356u; // "VCRN"
const uint16_t kVersion = 1;

// The header fields as decoded values, with the byte-sized codes and counts widened to 32 bits. It
// doesn't match the stored 48-byte layout, so it must be filled field by field and not copied from
// the bytes.
struct Header
{
    uint32_t format;
    uint32_t levels;
    uint32_t faces;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t userData0;
    uint32_t userData1;
    uint32_t totalSize;
};

// One row of the level table. The offset counts from the container's first byte, and both sizes
// cover all faces of the level together.
struct LevelEntry
{
    uint32_t offset;
    uint32_t packedSize;
    uint32_t unpackedSize;
};

// Assembling from single bytes works at any alignment and on any host byte order. The top byte is
// cast first because as a promoted int a value of 128 or more would be shifted into the sign bit.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Write32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Write16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// zlib takes a 32-bit length, so longer input is fed in pieces of at most 1 GiB. Carrying the
// running value along gives the same result as a single call.
uint32_t Crc(const uint8_t* p, size_t n)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n > 0)
    {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
        crc = crc32(crc, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Length of a full chain down to 1x1, which is the number of bits in the longer edge: 256x64 gives
// 9, and 0x0 gives 0.
uint32_t MipCount(uint32_t width, uint32_t height)
{
    uint32_t v = std::max(width, height);
    uint32_t count = 0;
    while (v != 0)
    {
        v >>= 1;
        ++count;
    }
    return count;
}

// Edges stop at 1, so the short side of a long texture stays valid in its last levels. The shift
// needs a level below 32.
uint32_t LevelEdge(uint32_t size, uint32_t level) { return std::max(size >> level, 1u); }
// Rounds up to whole 4-pixel blocks: a width of 10 at level 1 is 5 pixels and takes 2 blocks.
uint64_t BlocksAcross(uint32_t size, uint32_t level) { return (LevelEdge(size, level) + 3) / 4; }

uint64_t LevelFaceSize(const Header& h, uint32_t level)
{
    return BlocksAcross(h.width, level) * BlocksAcross(h.height, level) * GetBytesPerBlock(h.format);
}

// Every check of a container against its bytes.
bool ParseHeader(const uint8_t* data, uint32_t size, Header& h)
{
    // The fixed offsets below are read only once the buffer is known to hold a whole header.
    if (data == nullptr || size < kHeaderSize)
        return false;
    if (Read32(data) != kMagic || Read16(data + 4) != kVersion || Read16(data + 6) != kHeaderSize)
        return false;
    // The header checksum covers bytes 0 to 43, so it also protects the stored checksum of the
    // body at offset 32.
    if (Read32(data + 44) != Crc(data, 44) || Read32(data + 36) != 0 || Read32(data + 40) != 0)
        return false;
    h.format = data[8];
    h.levels = data[9];
    h.faces = data[10];
    h.flags = data[11];
    h.width = Read32(data + 12);
    h.height = Read32(data + 16);
    h.userData0 = Read32(data + 20);
    h.userData1 = Read32(data + 24);
    h.totalSize = Read32(data + 28);
    if (GetBytesPerBlock(h.format) == 0 || (h.faces != 1 && h.faces != 6) || h.flags != 0)
        return false;
    if (h.width < 1 || h.height < 1 || h.width > kMaxDimension || h.height > kMaxDimension)
        return false;
    if (h.levels < 1 || h.levels > MipCount(h.width, h.height))
        return false;
    const uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(h.levels) * kLevelEntrySize;
    // The buffer may be longer than the container. From here on totalSize, not size, is the bound
    // for everything that is read.
    if (h.totalSize > size || h.totalSize < tableEnd)
        return false;
    // This runs last because its length comes from the header and has only now been shown to lie
    // inside the buffer.
    return Read32(data + 32) == Crc(data + kHeaderSize, h.totalSize - kHeaderSize);
}

bool ReadLevel(const uint8_t* data, const Header& h, uint32_t level, LevelEntry& entry)
{
    if (level >= h.levels)
        return false;
    const uint8_t* p = data + kHeaderSize + level * kLevelEntrySize;
    entry.offset = Read32(p);
    entry.packedSize = Read32(p + 4);
    entry.unpackedSize = Read32(p + 8);
    const uint64_t tableEnd = kHeaderSize + static_cast<uint64_t>(h.levels) * kLevelEntrySize;
    // The sum is made in 64 bits, since two large 32-bit values could wrap round and pass. A
    // stream may not begin inside the header or the table.
    if (entry.offset < tableEnd || static_cast<uint64_t>(entry.offset) + entry.packedSize > h.totalSize)
        return false;
    // The stored size must match the one computed from the dimensions. UnpackLevel relies on this
    // to keep the face index below the face count.
    return entry.unpackedSize == LevelFaceSize(h, level) * h.faces;
}

bool ValidateLevels(const uint8_t* data, const Header& h)
{
    LevelEntry entry;
    for (uint32_t level = 0; level < h.levels; ++level)
        if (!ReadLevel(data, h, level, entry))
            return false;
    return true;
}

// The order matters: the table may be read only after ParseHeader has shown that it fits in the
// buffer.
bool ParseContainer(const void* data, uint32_t size, Header& h)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return ParseHeader(bytes, size, h) && ValidateLevels(bytes, h);
}

// Inflates exactly `size` bytes from the stream, handing each filled chunk
// to the sink; false on a broken stream or one of another length.
template<class Sink>
bool InflateExactly(const uint8_t* packed, uint32_t packedSize, uint64_t size, Sink&& sink)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = packedSize;
    uint8_t chunk[16384];
    uint64_t produced = 0;
    int result = Z_OK;
    bool ok = true;
    while (ok && result != Z_STREAM_END)
    {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        // inflate reports Z_BUF_ERROR when it can make no progress, so a stream cut off early also
        // ends here instead of looping.
        if (result != Z_OK && result != Z_STREAM_END)
        {
            ok = false;
            break;
        }
        const uint32_t got = static_cast<uint32_t>(sizeof(chunk) - stream.avail_out);
        // Checked before the sink runs, so the sink doesn't see a byte past the expected size and
        // needs no bounds check of its own.
        if (produced + got > size)
            ok = false;
        else if (got > 0)
            sink(chunk, got, produced);
        produced += got;
        if (result == Z_OK && got == 0 && stream.avail_in == 0)
            ok = false; // truncated stream
    }
    inflateEnd(&stream);
    // A stream that ends properly but too early fails here, after its bytes have already reached
    // the sink.
    return ok && produced == size;
}
} // namespace

// Borrows the caller's bytes and owns only the decoded header, so releasing it leaves the data
// alone.
struct UnpackContext
{
    const uint8_t* data;
    uint32_t size;
    Header header;
};

uint32_t GetBytesPerBlock(uint32_t format)
{
    if (format == 0 || format == 9 || format == 10 || format == 11)
        return 8;
    if ((format >= 1 && format <= 8) || format == 12)
        return 16;
    return 0;
}

bool GetTextureInfo(const void* data, uint32_t size, TextureInfo* info)
{
    if (info == nullptr || info->structSize != sizeof(TextureInfo))
        return false;
    Header h;
    if (!ParseContainer(data, size, h))
        return false;
    info->width = h.width;
    info->height = h.height;
    info->levels = h.levels;
    info->faces = h.faces;
    info->bytesPerBlock = GetBytesPerBlock(h.format);
    info->userData0 = h.userData0;
    info->userData1 = h.userData1;
    info->format = h.format;
    info->reserved = 0;
    return true;
}

UnpackContext* UnpackBegin(const void* data, uint32_t size)
{
    Header h;
    if (!ParseContainer(data, size, h))
        return nullptr;
    // The non-throwing form makes a failed allocation look like invalid data to the caller: both
    // give null.
    UnpackContext* context = new (std::nothrow) UnpackContext;
    if (context == nullptr)
        return nullptr;
    context->data = static_cast<const uint8_t*>(data);
    context->size = size;
    context->header = h;
    return context;
}

bool UnpackLevel(UnpackContext* context, void* const* destinations, uint32_t destinationSize, uint32_t rowPitch,
                 uint32_t level)
{
    if (context == nullptr || destinations == nullptr)
        return false;
    const Header& h = context->header;
    LevelEntry entry;
    if (!ReadLevel(context->data, h, level, entry))
        return false;
    const uint64_t tightPitch = BlocksAcross(h.width, level) * GetBytesPerBlock(h.format);
    const uint64_t rows = BlocksAcross(h.height, level);
    // The last row needs no padding after it. For a 64x64 DXT1 level with a pitch of 256, 15 * 256
    // + 128 = 3968 bytes are enough.
    if (rowPitch < tightPitch || (rows - 1) * rowPitch + tightPitch > destinationSize)
        return false;
    // All pointers are checked before inflating, so a null one fails the call with nothing
    // written.
    for (uint32_t face = 0; face < h.faces; ++face)
        if (destinations[face] == nullptr)
            return false;
    const uint64_t faceSize = tightPitch * rows;
    // Stream bytes go to (face, row, column) of the destinations.
    auto sink = [&](const uint8_t* bytes, uint32_t count, uint64_t at) {
        // An inflated chunk can span several rows or faces, so it is cut at each row end. With
        // 128-byte rows and 2048-byte faces, position 2100 is face 1, row 0, column 52, and at
        // most 76 bytes are copied before the next row. Padding between rows is not written.
        while (count > 0)
        {
            const uint64_t face = at / faceSize;
            const uint64_t inFace = at % faceSize;
            const uint64_t row = inFace / tightPitch;
            const uint64_t column = inFace % tightPitch;
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, tightPitch - column));
            memcpy(static_cast<uint8_t*>(destinations[face]) + row * rowPitch + column, bytes, n);
            bytes += n;
            count -= n;
            at += n;
        }
    };
    return InflateExactly(context->data + entry.offset, entry.packedSize, entry.unpackedSize, sink);
}

bool UnpackEnd(UnpackContext* context)
{
    if (context == nullptr)
        return false;
    delete context;
    return true;
}

// An 8x8 DXT1 chain of 4 levels takes 32 + 8 + 8 + 8 = 56 bytes, as even the smallest level fills
// one block. The limit of 32 levels keeps the shift in LevelEdge defined, and an unknown format
// gives 0.
uint64_t GetTightChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels)
{
    Header h = {};
    h.format = format;
    h.width = width;
    h.height = height;
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels && level < 32; ++level)
        total += LevelFaceSize(h, level);
    return total;
}

// Reorders while packing: the input holds whole chains face after face, while a stream holds one
// level of all faces.
bool WriteContainer(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                    const void* blocks, size_t blocksSize, std::vector<uint8_t>& out, uint32_t userData0,
                    uint32_t userData1)
{
    if (GetBytesPerBlock(format) == 0 || (faces != 1 && faces != 6) || width < 1 || height < 1 ||
        width > kMaxDimension || height > kMaxDimension || levels < 1 || levels > MipCount(width, height))
        return false;
    const uint64_t chainSize = GetTightChainSize(format, width, height, levels);
    if (blocks == nullptr || blocksSize < chainSize * faces)
        return false;
    Header h = {format, levels, faces, 0, width, height, userData0, userData1, 0};
    std::vector<uint8_t> container(kHeaderSize + levels * kLevelEntrySize, 0);
    const uint8_t* input = static_cast<const uint8_t*>(blocks);
    uint64_t levelOffset = 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint64_t faceSize = LevelFaceSize(h, level);
        std::vector<uint8_t> unpacked;
        unpacked.reserve(faceSize * faces);
        for (uint32_t face = 0; face < faces; ++face)
        {
            // For the 56-byte chain of an 8x8 DXT1 texture, level 1 of face 2 starts at 2 * 56 +
            // 32 = 144.
            const uint8_t* start = input + face * chainSize + levelOffset;
            unpacked.insert(unpacked.end(), start, start + faceSize);
        }
        // Starts as the worst-case size for the buffer; compress2 then replaces it with the number
        // of bytes it wrote.
        uLongf packedSize = compressBound(static_cast<uLong>(unpacked.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, unpacked.data(), static_cast<uLong>(unpacked.size()), 9) != Z_OK)
            return false;
        // This pointer lasts only until the insert below, which may move the vector's storage, so
        // the entry is filled in first. The size before that insert is the stream's offset.
        uint8_t* entry = container.data() + kHeaderSize + level * kLevelEntrySize;
        Write32(entry, static_cast<uint32_t>(container.size()));
        Write32(entry + 4, static_cast<uint32_t>(packedSize));
        Write32(entry + 8, static_cast<uint32_t>(unpacked.size()));
        container.insert(container.end(), packed.begin(), packed.begin() + packedSize);
        levelOffset += faceSize;
    }
    if (container.size() > 0xFFFFFFFFu)
        return false;
    // Taken after the last insert, when the storage no longer moves.
    uint8_t* header = container.data();
    Write32(header, kMagic);
    Write16(header + 4, kVersion);
    Write16(header + 6, kHeaderSize);
    header[8] = static_cast<uint8_t>(format);
    header[9] = static_cast<uint8_t>(levels);
    header[10] = static_cast<uint8_t>(faces);
    header[11] = 0;
    Write32(header + 12, width);
    Write32(header + 16, height);
    Write32(header + 20, userData0);
    Write32(header + 24, userData1);
    Write32(header + 28, static_cast<uint32_t>(container.size()));
    // The body's checksum has to be stored before the header's, which covers it.
    Write32(header + 32, Crc(container.data() + kHeaderSize, container.size() - kHeaderSize));
    Write32(header + 36, 0);
    Write32(header + 40, 0);
    Write32(header + 44, Crc(header, 44));
    out.swap(container);
    return true;
}
}
