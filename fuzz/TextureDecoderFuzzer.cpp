// Compressed texture levels of any bytes and size: the decompression
// dispatcher into exactly sized destinations of every output format, and
// rectangle reads with random rectangles through region decoding.

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// The input's first byte modulo the table length picks an entry, so adding, removing or reordering
// formats changes what a saved input tests.
const TextureFormat kSources[] = {
    kTexFormatETC_RGB4, kTexFormatETC2_RGB, kTexFormatETC2_RGBA1, kTexFormatETC2_RGBA8, kTexFormatEAC_R,
    kTexFormatEAC_RG, kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4,
    kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_5x5, kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGBA_8x8,
    kTexFormatASTC_RGB_10x10, kTexFormatASTC_RGBA_12x12, kTexFormatETC_RGB4Crunched, kTexFormatETC2_RGBA8Crunched,
    kTexFormatDXT5, kTexFormatEAC_R_SIGNED,
};
const TextureFormat kDestinations[] = {kTexFormatRGBA32, kTexFormatRGB565, kTexFormatRGBA4444, kTexFormatR8,
                                       kTexFormatRG16, kTexFormatARGB32, kTexFormatRGBAHalf, kTexFormatAlpha8};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Eight bytes hold the parameters; an input of exactly eight gives a level of zero bytes.
    if (size < 8)
        return 0;
    const TextureFormat source = kSources[data[0] % (sizeof(kSources) / sizeof(kSources[0]))];
    // The top bit of this byte also selects rounding. With eight entries it does not affect the
    // index: 0x83 picks entry 3, rounded.
    const TextureFormat destination = kDestinations[data[1] % (sizeof(kDestinations) / sizeof(kDestinations[0]))];
    // Sizes run from 1 to 48, never zero, and are not tied to the level's length, which may be too
    // short or too long for them.
    const int width = 1 + data[2] % 48;
    const int height = 1 + data[3] % 48;
    // Destinations of the image's own size, or rounded up to whole blocks.
    const bool rounded = (data[1] & 0x80) != 0;
    // Rounds up to a multiple of 12: 13 becomes 24, while 12 stays 12.
    const int dstWidth = rounded ? (width + 11) / 12 * 12 : width;
    const int dstHeight = rounded ? (height + 11) / 12 * 12 : height;
    const uint8_t* level = data + 8;
    const size_t levelSize = size - 8;

    // Allocated to the exact size, with no slack, so that a memory checker can notice a write past
    // the last row.
    std::vector<uint8_t> dst(static_cast<size_t>(dstWidth) * dstHeight * GetBytesPerPixel(destination));
    DecompressNativeTextureFormat(source, destination, width, height, level, levelSize, dstWidth, dstHeight, dst.data());

    // The start runs from -1 to the width inclusive, so a rectangle can begin outside the image or
    // run over its far edge: width 4 allows x = 4 with w = 4.
    const int x = data[4] % (width + 2) - 1;
    const int y = data[5] % (height + 2) - 1;
    const int w = data[6] % (width + 1);
    const int h = data[7] % (height + 1);
    if (w > 0 && h > 0)
    {
        std::vector<ColorRGBA32> out(static_cast<size_t>(w) * h);
        GetImagePixels32(level, levelSize, width, height, source, x, y, w, h, out.data());
    }
    // Reuses the rectangle's bytes; the coordinates run from -0.5 to 2.05, on both sides of the 0
    // to 1 range.
    GetImagePixelBilinear(level, levelSize, width, height, source, data[4] & 1, data[5] & 1, data[6] / 100.0f - 0.5f,
                          data[7] / 100.0f - 0.5f);
    return 0;
}
