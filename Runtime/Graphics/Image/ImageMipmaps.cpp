/*
 * Fills every level after the first inside one caller-owned buffer, where levels and slices lie
 * back to back with no row padding. A level with one slice becomes the next through a single blit.
 * A level with more slices shrinks two neighbouring slices, one straight into place and one into a
 * scratch slice, and then merges the scratch into place. Each level is the source of the next, so
 * the order from large to small cannot change.
 */
#include "Runtime/Graphics/Image/ImageMipmaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Averages other into dst in place. The arithmetic follows the format because a byte-wise mean of
// float data would mix exponent and mantissa bits. Byte means round down: 10 and 13 give 11.
void AverageSlices(uint8_t* dst, const uint8_t* other, size_t bytes, TextureFormat format)
{
    if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            memcpy(&a, dst + i, 4);
            memcpy(&b, other + i, 4);
            const float v = (a + b) * 0.5f;
            memcpy(dst + i, &v, 4);
        }
    }
    else if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t a, b;
            memcpy(&a, dst + i, 2);
            memcpy(&b, other + i, 2);
            const uint16_t v = FloatToHalfRounded((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            memcpy(dst + i, &v, 2);
        }
    }
    else
    {
        // Packed 16-bit formats too, byte by byte across their fields.
        for (size_t i = 0; i < bytes; ++i)
            dst[i] = static_cast<uint8_t>((dst[i] + other[i]) >> 1);
    }
}
} // namespace

void GenerateMipMaps(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        char message[128];
        snprintf(message, sizeof(message), "Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        WarningString(message);
        return;
    }
    // The count includes level 0, so a count of one leaves nothing to fill.
    const int count = CalculateMipMapCount(width, height, depth);
    if (count < 2 || pixels == nullptr)
        return;
    const int bpp = GetBytesPerPixel(format);
    uint8_t* scratch = nullptr;
    uint8_t* level = pixels;
    int w = width, h = height, d = std::max(depth, 1);
    for (int step = 1; step < count; ++step)
    {
        // Halving rounds down but stops at 1, so a 5x1 level is followed by 2x1.
        const int w2 = std::max(1, w / 2), h2 = std::max(1, h / 2), d2 = std::max(1, d / 2);
        const size_t sliceBytes = static_cast<size_t>(w) * h * bpp;
        const size_t nextSliceBytes = static_cast<size_t>(w2) * h2 * bpp;
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
        {
            BlitImageView(MakeImageView(w2, h2, w2 * bpp, format, next), MakeImageView(w, h, w * bpp, format, level),
                          kImageBlitBilinearScale);
        }
        else
        {
            // Allocated at the first volume step and reused, since later slices are never larger.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, nextSliceBytes + static_cast<size_t>(std::max(bpp, 1)), 1));
            for (int j = 0; j < d2; ++j)
            {
                const ImageReference destination = MakeImageView(w2, h2, w2 * bpp, format, next + nextSliceBytes * j);
                const ImageReference extra = MakeImageView(w2, h2, w2 * bpp, format, scratch);
                if (!destination.HasPixels())
                    continue;
                // Target slice j merges source slices 2j and 2j + 1: with d = 4, slice 1 comes
                // from slices 2 and 3. As d2 is half of d rounded down, 2j + 1 stays below d.
                BlitImageView(destination, MakeImageView(w, h, w * bpp, format, level + sliceBytes * (2 * j)),
                              kImageBlitBilinearScale);
                BlitImageView(extra, MakeImageView(w, h, w * bpp, format, level + sliceBytes * (2 * j + 1)),
                              kImageBlitBilinearScale);
                // Formats the blit cannot scale keep the level's old contents.
                if (IsBlitConvertibleFormat(format))
                    AverageSlices(destination.pixels, scratch, nextSliceBytes, format);
            }
        }
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
    if (scratch != nullptr)
        VELMO_FREE(kMemTempAlloc, scratch);
}
