/*
 * Unpacks a Crunch container level by level into one buffer that holds a full mip chain for each
 * image. DecompressCrunch opens the container, checks its header against the texture the caller
 * expects, and only then allocates and unpacks. ScopedUnpack closes the container on early
 * returns, while the success path closes it by hand to learn the result.
 */
#include "Runtime/Graphics/Image/CrunchDecompression.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Ends the context on every path that began it.
struct ScopedUnpack
{
    crunch::UnpackContext* context;
    explicit ScopedUnpack(crunch::UnpackContext* c) : context(c) {}
    ~ScopedUnpack()
    {
        if (context != nullptr)
            crunch::UnpackEnd(context);
    }
    // Gives up the context before ending it, so the destructor can't end it a second time.
    bool End()
    {
        crunch::UnpackContext* c = context;
        context = nullptr;
        return crunch::UnpackEnd(c);
    }
};
} // namespace

TextureFormat CrunchFormatToTextureFormat(uint32_t crunchFormat)
{
    switch (crunchFormat)
    {
        case crunch::kFormatDXT1: return kTexFormatDXT1;
        case crunch::kFormatDXT3: return kTexFormatDXT3;
        case crunch::kFormatDXT5: return kTexFormatDXT5;
        case crunch::kFormatETC1: return kTexFormatETC_RGB4;
        case crunch::kFormatETC2A: return kTexFormatETC2_RGBA8;
        default: return 0;
    }
}

uint8_t* DecompressCrunch(const void* data, uint64_t& size, TextureFormat& format, int mipCount, int width, int height,
                          int imageCount, MemLabelId label)
{
    // The codec takes a 32-bit size, so larger inputs are capped, not wrapped.
    const uint32_t dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
    ScopedUnpack unpack(crunch::UnpackBegin(data, dataSize));
    crunch::TextureInfo info;
    memset(&info, 0, sizeof(info));
    info.structSize = sizeof(info);
    // Clamp the mips to the chain; the container must match the texture.
    mipCount = std::min(mipCount, CalculateMipMapCount(width, height, 1));
    // A failed header query gives 0, the same value as a format without an equivalent, so one test
    // below catches both.
    const TextureFormat decoded = crunch::GetTextureInfo(data, dataSize, &info) ? CrunchFormatToTextureFormat(info.format) : 0;
    if (unpack.context == nullptr || decoded == 0 || info.width != static_cast<uint32_t>(width) ||
        info.height != static_cast<uint32_t>(height) || info.faces != static_cast<uint32_t>(imageCount) ||
        static_cast<int>(info.levels) < mipCount)
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    if (info.userData0 != 1)
    {
        ErrorString("The texture could not be loaded because it has been encoded with an older version of Crunch. "
                    "This can happen when loading AssetBundles containing Crunch-compressed textures built with Velmo "
                    "version prior to 3042.7");
        return nullptr;
    }
    // Image i starts at i * imageSize. The stride is that of the full chain even when mipCount
    // asks for fewer levels.
    const uint64_t imageSize = CalculateFullMipMapChainSize(width, height, decoded);
    const uint64_t total = imageSize * static_cast<uint64_t>(imageCount);
    uint8_t* buffer = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(label, std::max<uint64_t>(total, 1), 16));
    std::vector<void*> destinations(imageCount);
    uint64_t levelOffset = 0;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        const uint64_t levelSize = CalculateImageSize(w, h, decoded);
        for (int i = 0; i < imageCount; ++i)
            destinations[i] = buffer + static_cast<uint64_t>(i) * imageSize + levelOffset;
        // Bytes in one row of blocks: a level 10 pixels wide has (10 + 3) / 4 = 3 blocks.
        const uint32_t pitch = static_cast<uint32_t>((w + 3) / 4) * crunch::GetBytesPerBlock(info.format);
        if (!crunch::UnpackLevel(unpack.context, destinations.data(), static_cast<uint32_t>(levelSize), pitch, level))
        {
            VELMO_FREE(label, buffer);
            ErrorString("Failed unpacking crunch mip level.");
            return nullptr;
        }
        // Next level's place within each image; sides halve but stop at 1, as in 8x2, 4x1, 2x1,
        // 1x1.
        levelOffset += levelSize;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (!unpack.End())
    {
        VELMO_FREE(label, buffer);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    // The outputs are written only after everything succeeded, so a failure leaves the caller's
    // size and format as they were.
    size = total;
    format = decoded;
    return buffer;
}
