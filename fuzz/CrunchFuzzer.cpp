// Crunch containers of any bytes: the kit's info, begin, level unpacking
// with random pitches and destination sizes, and the decrunching of texture
// data. The header and data CRCs of an input with the container's magic are
// made right first, so that mutations reach the level table and streams.

#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Byte order is little-endian whatever the host, the same order Get32() reads.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is widened before its shift because p[3] promotes to int, and a value of 0x80 or
// more shifted by 24 would not fit there.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The order matters: the data CRC is stored at offset 32, inside the 44 bytes the header CRC
// covers, so the header CRC has to be computed last.
void RepairChecksums(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < crunch::kHeaderSize || memcmp(bytes.data(), "VCRN", 4) != 0)
        return;
    // The stored total is cut to the bytes present, so the CRC never runs past the vector; a total
    // below the header size skips the data CRC, as the subtraction would wrap.
    const uint64_t total = std::min<uint64_t>(Get32(bytes.data() + 28), bytes.size());
    if (total >= crunch::kHeaderSize)
        Put32(bytes.data() + 32, static_cast<uint32_t>(crc32(0, bytes.data() + crunch::kHeaderSize,
                                                             static_cast<uInt>(total - crunch::kHeaderSize))));
    Put32(bytes.data() + 44, static_cast<uint32_t>(crc32(0, bytes.data(), 44)));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Bits 0-1 add 0 to 24 bytes of pitch, bit 2 takes 8 away, bit 3 shortens the destination by
    // one byte, and bits 4-7 choose the mip count. With 0x0D, a 10x10 level of 8-byte blocks gets
    // pitch 24 + 8 - 8 = 24 and 3 * 24 - 1 = 71 bytes.
    const uint8_t knobs = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    RepairChecksums(bytes);
    const uint32_t length = static_cast<uint32_t>(bytes.size());

    crunch::TextureInfo info = {};
    info.structSize = sizeof(info);
    // Even a container whose info is refused goes to DecompressCrunch(), with a made-up 8x8
    // single-face size.
    if (!crunch::GetTextureInfo(bytes.data(), length, &info))
    {
        uint64_t dataSize = bytes.size();
        TextureFormat format = kTexFormatDXT1Crunched;
        if (uint8_t* out = DecompressCrunch(bytes.data(), dataSize, format, 1, 8, 8, 1, kMemTempAlloc))
            VELMO_FREE(kMemTempAlloc, out);
        return 0;
    }
    // Levels unpacked with pitches and sizes around the right ones.
    crunch::UnpackContext* context = crunch::UnpackBegin(bytes.data(), length);
    if (context != nullptr)
    {
        // The bound is inclusive, so one level past the last is asked for too.
        for (uint32_t level = 0; level <= info.levels; ++level)
        {
            const uint32_t w = std::max(info.width >> level, 1u), h = std::max(info.height >> level, 1u);
            const int64_t pitch = static_cast<int64_t>((w + 3) / 4) * info.bytesPerBlock + (knobs & 3) * 8 -
                                  ((knobs >> 2) & 1) * 8;
            const int64_t rows = (h + 3) / 4;
            // The clamp matters for small levels: one 8-byte block with knobs 0x0C has pitch 0 and
            // would get size -1.
            const int64_t destinationSize = std::max<int64_t>(rows * pitch - ((knobs >> 3) & 1), 0);
            if (destinationSize > (64 << 20))
                break;
            // The extra byte keeps data() on real storage when destinationSize is 0; the size
            // passed on leaves it out.
            std::vector<std::vector<uint8_t>> faces(info.faces, std::vector<uint8_t>(destinationSize + 1));
            std::vector<void*> destinations;
            for (auto& f : faces)
                destinations.push_back(f.data());
            crunch::UnpackLevel(context, destinations.data(), static_cast<uint32_t>(destinationSize), static_cast<uint32_t>(pitch), level);
        }
        crunch::UnpackEnd(context);
    }
    uint64_t dataSize = bytes.size();
    TextureFormat format = kTexFormatETC2_RGBA8Crunched;
    // The modulo reaches from 0 to one more than the container holds: 3 levels give 0 to 4.
    const int mips = (knobs >> 4) % (info.levels + 2);
    // Widening the first factor keeps the texel count from wrapping in 32 bits before it is
    // compared with the limit.
    if (static_cast<uint64_t>(info.width) * info.height * info.faces <= (4u << 20))
        if (uint8_t* out = DecompressCrunch(bytes.data(), dataSize, format, mips, static_cast<int>(info.width),
                                            static_cast<int>(info.height), static_cast<int>(info.faces), kMemTempAlloc))
            VELMO_FREE(kMemTempAlloc, out);
    return 0;
}
