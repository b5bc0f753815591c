/*
 * Moves image data between texture records of different size or format, rebuilds mip chains and
 * unpacks Crunch data. A level copy finds its target memory in the destination record, then either
 * copies padded blocks or goes through the converting extraction. Extraction first turns a Crunch
 * record into a temporary plain one and calls itself on that. The functions keep no state between
 * calls; results go into the records, views and buffers passed in.
 */
#include "Runtime/Graphics/TextureConversion.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageMipmaps.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int LevelSize(int size, int mip) { return std::max(1, size >> mip); }
}

// Returns silently, leaving dst unchanged, when src has no area, dst has no such level, or either
// side yields no pixels.
void CopyTextureLevelInto(SharedTextureData& src, SharedTextureData& dst, int image, int mip, bool pad, bool scale)
{
    if (src.width == 0 || src.height == 0 || mip >= dst.mipCount)
        return;
    uint8_t* target = GetSharedTextureLevel(dst, image, mip);
    if (!target)
        return;
    const int dstW = LevelSize(dst.width, mip);
    const int dstH = LevelSize(dst.height, mip);
    if (pad && IsCompressedTextureFormat(dst.format))
    {
        // The source level is picked by the size of the destination level, not by its number, so
        // records of different sizes can be paired. The max keeps the index at 0 when mipCount is
        // 0.
        const int last = std::max(0, src.mipCount - 1);
        const int level = std::min(last, ChooseMipLevelForSize(src.width, src.height, dstW, dstH));
        const uint8_t* source = GetSharedTextureLevel(src, image, level);
        if (!source)
            return;
        const uint64_t available = src.data.size() - (uint64_t)(source - src.data.data());
        CopyBlockImagePadded(dst.format, source, std::min(available, GetSharedTextureLevelSize(src, level)),
                             LevelSize(src.width, level), LevelSize(src.height, level), target, dstW, dstH, true);
        return;
    }
    ImageReference view = MakeImageView(dstW, dstH, ComputeRowBytes(dstW, dst.format), dst.format, target);
    ExtractTextureImageConverted(src, view, scale ? kImageBlitBilinearScale : kImageBlitNoScale, true, image);
}

bool ExtractTextureImageConverted(SharedTextureData& src, ImageReference& destination, int blitMode, bool chooseMip,
                                  int image)
{
    if (IsCrunchedTextureFormat(src.format))
    {
        // The recursion relies on the decoded record carrying a format that is no longer a Crunch
        // one.
        SharedTextureData plain(kMemTempAlloc);
        return DecrunchTextureData(plain, src) && ExtractTextureImageConverted(plain, destination, blitMode, chooseMip, image);
    }
    int level = 0;
    if (chooseMip)
        level = std::min(std::max(0, src.mipCount - 1),
                         ChooseMipLevelForSize(src.width, src.height, destination.width, destination.height));
    const int w = LevelSize(src.width, level);
    const int h = LevelSize(src.height, level);
    uint8_t* pixels = GetSharedTextureLevel(src, image, level);
    if (!pixels)
        return false;
    // Bytes left from this level to the end of the record, used to cap the size claimed for a
    // truncated level.
    const uint64_t available = src.data.size() - (uint64_t)(pixels - src.data.data());
    const uint64_t levelSize = std::min(available, CalculateImageSize(w, h, src.format));
    return ExtractImageLevelConverted(pixels, (size_t)levelSize, w, h, (TextureFormat)src.format, destination,
                                      blitMode, false);
}

void GenerateTextureMipMaps(uint8_t* pixels, int width, int height, int format, int mipCount)
{
    if (!pixels || mipCount <= 1)
        return;
    // A chain that reaches the smallest level is left to the general generator, which takes no
    // level count and so must not be used for a shorter chain.
    if (mipCount >= CalculateMipMapCount(width, height, 1))
    {
        GenerateMipMaps(pixels, width, height, 1, format);
        return;
    }
    // A partial chain: level by level, never past its last level.
    for (int level = 1; level < mipCount; ++level)
    {
        // Each level is filtered from the one before it, so the order must ascend. For 16 x 8 with
        // mipCount 3, level 1 (8 x 4) is made from level 0, then level 2 (4 x 2) from level 1.
        const int sw = LevelSize(width, level - 1), sh = LevelSize(height, level - 1);
        const int dw = LevelSize(width, level), dh = LevelSize(height, level);
        uint8_t* source = pixels + CalculateMipMapChainSize(width, height, format, level - 1);
        uint8_t* target = pixels + CalculateMipMapChainSize(width, height, format, level);
        BlitImageView(MakeImageView(dw, dh, ComputeRowBytes(dw, format), format, target),
                      MakeImageView(sw, sh, ComputeRowBytes(sw, format), format, source), kImageBlitBilinearScale);
    }
}

void GenerateTextureMipMaps3D(uint8_t* pixels, int width, int height, int depth, int format, int mipCount)
{
    // Volumes hold one level or the whole chain.
    if (pixels && mipCount > 1 && mipCount == CalculateMipMapCount(width, height, depth))
        GenerateMipMaps(pixels, width, height, depth, format);
}

bool DecrunchTextureData(SharedTextureData& dst, const SharedTextureData& src)
{
    dst.width = src.width;
    dst.height = src.height;
    dst.format = src.format;
    dst.mipCount = src.mipCount;
    dst.imageCount = src.imageCount;
    // Decoding goes to a separate buffer, so dst.data is replaced only on success; the size and
    // count fields are already set by then.
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    int format = src.format;
    if (!DecompressCrunchData(src.data.data(), src.data.size(), src.width, src.height, src.mipCount,
                              std::max(1, src.imageCount), decoded, format))
    {
        ErrorString("Decrunching failed.");
        return false;
    }
    dst.format = format;
    // Bytes per image, assuming equal images: 6 images in 6000 decoded bytes give 1000. A count of
    // 0 decodes as one image but records a size of 0.
    dst.imageSize = src.imageCount > 0 ? decoded.size() / (uint64_t)src.imageCount : 0;
    dst.data.swap(decoded);
    return true;
}

bool DecompressCrunchData(const uint8_t* data, uint64_t size, int width, int height, int mipCount, int imageCount,
                          dynamic_array<uint8_t>& out, int& format)
{
    if (!data || size == 0)
        return false;
    // Goes in as the compressed size and comes back as the decoded size, which the copy below
    // depends on.
    uint64_t decodedSize = size;
    TextureFormat decodedFormat = (TextureFormat)format;
    uint8_t* decoded = DecompressCrunch(data, decodedSize, decodedFormat, mipCount, width, height, imageCount, kMemTempAlloc);
    if (!decoded)
        return false;
    // The decoder's block belongs to this function, so it is copied out and then freed with the
    // same memory label it was allocated under.
    out.assign(decoded, decoded + decodedSize);
    VELMO_FREE(kMemTempAlloc, decoded);
    format = decodedFormat;
    return true;
}

