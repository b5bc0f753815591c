/*
 * Sizes the texture from the decoder's header, then lets the decoder write into the view that
 * PrepareTextureForImage hands back. One scratch array, owned by DecodeImageIntoTexture, is passed
 * by reference through the helpers. Input that no decoder accepts falls through to the error image
 * instead of failing the load. The upload calls sit apart in LoadImageIntoTexture and run only
 * after the decode step returned true.
 */
#include "Runtime/ImageDecoding/ImageLoader.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ImageDecoding/JpegDecoder.h"
#include "Runtime/ImageDecoding/PngDecoder.h"

namespace
{
bool IsBlockCompressed(int format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Width x height x 4 bytes of every level fit 32 bits.
bool FitsScratch(uint32_t width, uint32_t height, bool mipMapped)
{
    if (width > 0xFFFFFFFCu || height > 0xFFFFFFFCu || uint64_t(width) * height > 0xFFFFFFFFu)
        return false;
    if (!mipMapped)
        return true;
    const int levels = CalculateMipMapCount(int(width), int(height), 1);
    // Summed in 64 bits, so the total cannot wrap before it is compared with the 32-bit limit.
    uint64_t total = 0;
    for (int i = 0; i < levels; ++i)
    {
        // A side that shifts down to 0 counts as 1: at i = 2 an 8x2 image gives w = 2 and h = 1,
        // adding 8 bytes.
        const uint64_t w = width >> i ? width >> i : 1, h = height >> i ? height >> i : 1;
        total += w * h * 4;
    }
    return total <= 0xFFFFFFFFu;
}

template<class Decoder>
bool LoadIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, int format,
                     dynamic_array<uint8_t>& scratch)
{
    Decoder decoder;
    // A header failure is not tested here. MarkFailed leaves a size of 0 x 0, so either the
    // preparation refuses it, or Decode returns at once and IsFailed stops the load.
    decoder.OpenMemory(data, size);
    ImageReference view;
    if (!PrepareTextureForImage(texture, compress ? kTexFormatDXT5 : format, decoder.GetWidth(), decoder.GetHeight(),
                                compress, view, scratch))
        return false;
    // Takes view.format, not format: with compress the texture is DXT5 while the view being
    // written is RGBA32.
    decoder.Decode(view.pixels, uint32_t(view.rowBytes), true, view.format);
    if (decoder.IsFailed())
    {
        scratch.clear_dealloc();
        return false;
    }
    return true;
}

void InitErrorImage(Texture2D& texture, bool& ok)
{
    // The flags are 0, without kTextureInitMipMaps, so no mip chain is asked for whatever the
    // texture had before.
    ok = texture.InitTexture(kErrorImageSize, kErrorImageSize, kTexFormatRGB24, 0, 1, -1, 0);
    if (!ok)
        return;
    texture.UnshareTextureData();
    ImageReference level;
    // Copied row by row through GetRowPtr, so the level's row pitch need not equal the 24 bytes of
    // a source row; row 3 is read from byte 72.
    if (texture.ExtractImage(level, 0, 0))
        for (int y = 0; y < kErrorImageSize; ++y)
            memcpy(level.GetRowPtr(y), kErrorImagePixels + y * kErrorImageSize * 3, kErrorImageSize * 3);
}
} // namespace

// Stored bottom row first: seen with the last row on top, a red "?" on white.
#define W 0xFF, 0xFF, 0xFF
// Expands to the three bytes of one RGB24 pixel, so eight macros in a line make a 24-byte row.
#define R 0xFF, 0x00, 0x00
const uint8_t kErrorImagePixels[kErrorImageSize * kErrorImageSize * 3] = {
    W, W, W, R, R, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,
};
#undef W
#undef R

bool PrepareTextureForImage(Texture2D& texture, int format, uint32_t width, uint32_t height, bool compress,
                            ImageReference& out, dynamic_array<uint8_t>& scratch)
{
    // Read before InitTexture re-makes the texture, because the setting has to be handed back to
    // it as a flag.
    const bool mipMapped = texture.IsMipMapped();
    const SharedTextureData* data = texture.GetTextureData();
    // Null data counts as a different size, and the || below then stops before data->format is
    // read.
    const bool sameSize = data && uint32_t(data->width) == width && uint32_t(data->height) == height;
    if (!sameSize || data->format != format)
    {
        const uint32_t flags = (mipMapped ? kTextureInitMipMaps : 0u) | kTextureInitNoFill;
        if (!texture.InitTexture(int(width), int(height), format, flags, 1, -1, 0))
            return false;
    }
    if (!compress)
        return texture.ExtractImage(out, 0, 0);
    if (!FitsScratch(width, height, mipMapped))
        return false;
    scratch.resize_uninitialized(size_t(mipMapped ? CalculateFullMipMapChainSize(int(width), int(height), kTexFormatRGBA32)
                                                  : CalculateImageSize(int(width), int(height), kTexFormatRGBA32)));
    // The view covers level 0 at the start of the array; for a mip-mapped texture the array has
    // room for the whole chain. The view points into scratch, so the array must not be resized or
    // freed while the view is in use.
    InitImageView(out, int(width), int(height), int(width * 4), kTexFormatRGBA32, scratch.data());
    return true;
}

bool LoadJpegIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, int format,
                         dynamic_array<uint8_t>& scratch)
{
    return LoadIntoTexture<JpegDecoder>(texture, data, size, compress, format, scratch);
}

bool LoadPngIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, int format,
                        dynamic_array<uint8_t>& scratch)
{
    return LoadIntoTexture<PngDecoder>(texture, data, size, compress, format, scratch);
}

bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable)
{
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    // No texture compressor stands behind a compress request unless the
    // device asks for one.
    const bool compressNow = compress && GetGraphicsCaps()->allowRuntimeCompression;
    texture.UnshareTextureData();
    bool decoded = false;
    // The size test also guards the read of data[0] below.
    if (data && size)
    {
        if (data[0] == 0xFF)
            decoded = LoadJpegIntoTexture(texture, data, size, compressNow, kTexFormatRGB24, scratch);
        if (!decoded && data[0] == 0x89)
            decoded = LoadPngIntoTexture(texture, data, size, compressNow, kTexFormatARGB32, scratch);
    }
    // Reached alike by null or empty data, an unknown first byte and a failed decode. The last may
    // have resized the texture or written some of its rows, which is why the error image
    // initialises it again.
    if (!decoded)
    {
        bool ok = false;
        InitErrorImage(texture, ok);
        if (!ok)
            return false;
    }
    // Tested before the flags below are set, so a refused texture keeps its readable state.
    if (IsBlockCompressed(texture.GetDataFormat()))
        return false;
    scratch.clear_dealloc();
    if (markNonReadable)
    {
        // Set before LoadImageIntoTexture makes its upload call, which therefore already sees the
        // texture marked non-readable.
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable)
{
    // On false neither upload call below is made, though the texture's own data may already have
    // been re-made.
    if (!DecodeImageIntoTexture(texture, data, size, compress, markNonReadable))
        return false;
    if (IsBlockCompressed(texture.GetDataFormat()))
        texture.UploadTexture();
    else
        texture.UpdateImageData();
    return true;
}
