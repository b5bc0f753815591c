#pragma once
// The Crunch decoder kit: a container of our own holding block-compressed
// texture data (DXT, ETC) as one deflate stream per mip level, with the four
// decoding operations the texture code calls and the writer the data tool
// uses. Every operation checks the container against the bytes it is given,
// keeps no state outside its context and may run on several threads at once.
//
// Container, little-endian:
//   header (48 bytes): magic "VCRN", version (u16, 1), header size (u16, 48),
//     Crunch format code (u8), level count (u8), face count (u8, 1 or 6),
//     flags (u8, 0), width (u32), height (u32), user data 0 and 1 (u32 each;
//     data written by this version carries 1 in user data 0), total size
//     (u32), CRC-32 of everything after the header (u32), two reserved words
//     (u32, 0), CRC-32 of the header's first 44 bytes (u32);
//   level table: per level {offset, packed size, unpacked size} (u32 each);
//   per level one deflate stream of its faces' blocks, face after face, each
//     face's blocks row by row (ceil(w/4) per row, ceil(h/4) rows).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace crunch
{
enum Format : uint32_t
{
    kFormatDXT1 = 0,
    kFormatDXT3 = 1,
    kFormatDXT5 = 2,
    kFormatETC1 = 10,
    kFormatETC2 = 11,
    kFormatETC2A = 12,
    kFormatCount = 13
};

enum
{
    kHeaderSize = 48,
    kLevelEntrySize = 12,
    kMaxDimension = 16384
};

struct TextureInfo
{
    uint32_t structSize; // set to sizeof(TextureInfo) (40) by the caller
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0;
    uint32_t userData1;
    uint32_t format;
    uint32_t reserved;
};
static_assert(sizeof(TextureInfo) == 40, "the info record is 40 bytes");

// 8 for formats 0, 9, 10 and 11; 16 for 1 to 8 and 12; 0 for unknown codes.
uint32_t GetBytesPerBlock(uint32_t format);

// False unless data holds a valid container of size bytes (info.structSize
// must be 40).
bool GetTextureInfo(const void* data, uint32_t size, TextureInfo* info);

struct UnpackContext;
// A decode context over the caller's data (kept alive by the caller until
// UnpackEnd), or null for invalid data.
UnpackContext* UnpackBegin(const void* data, uint32_t size);
// Writes level `level` of every face into destinations[face]: block rows
// rowPitch bytes apart, each destination destinationSize bytes long. False
// (nothing promised about the destinations) when the pitch is below the
// level's tight pitch, a destination is too small for its rows, or the
// stream does not inflate to exactly the level's size.
bool UnpackLevel(UnpackContext* context, void* const* destinations, uint32_t destinationSize, uint32_t rowPitch,
                 uint32_t level);
// True when the context was valid; it is released either way.
bool UnpackEnd(UnpackContext* context);

// Builds a container from faces of tightly packed block levels: face after
// face, each with levels 0 to levels - 1 of ceil(w/4) x ceil(h/4) blocks.
// False (out untouched) for an unknown format, bad sizes or too little input.
bool WriteContainer(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                    const void* blocks, size_t blocksSize, std::vector<uint8_t>& out, uint32_t userData0 = 1,
                    uint32_t userData1 = 0);
// Bytes of one face's tightly packed levels 0 to levels - 1.
uint64_t GetTightChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);
}
