/*
 * Converts image data between formats in software: compressed blocks are decoded, other pixels go
 * through the image blit or a 16-to-8-bit narrowing. DecompressNativeTextureFormat is the centre
 * of the compressed side: a decoder writes the destination directly where it can, otherwise the
 * image is decoded into an RGBA32 scratch and narrowed from there. ConvertFormatImages chooses
 * between that path and the uncompressed ones, and ExtractImageLevelConverted brings one level
 * into an image supplied by the caller. No state is kept between calls, and scratch images live
 * only as long as the call that needs them.
 */
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/ASTCDecoder.h"
#include "Runtime/Graphics/Image/ETCDecoder.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/PVRTCDecoder.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Arguments are destination, source, source size, image width and height, destination width and
// height. Nothing is returned, so callers report success as soon as a decoder was found and run.
typedef void (*ETCEntry)(void*, const void*, size_t, int, int, int, int);

// The decoder's own output for a destination format, or null when the
// destination needs the RGBA32 scratch.
ETCEntry ETCDecoderFor(TextureFormat source, TextureFormat destination)
{
    // The opaque colour formats can be written straight to RGB565 and those with alpha to
    // RGBA4444, which saves the scratch image. Each source handled here also has an RGBA32
    // decoder, so null for that destination means the source is not an ETC or EAC format;
    // HasDecoder relies on this.
    switch (source)
    {
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
            return destination == kTexFormatRGB565 ? &DecodeETCToRGB565
                                                   : (destination == kTexFormatRGBA32 ? &DecodeETCToRGBA32 : nullptr);
        case kTexFormatETC2_RGBA1:
            return destination == kTexFormatRGBA4444 ? &DecodeETC2RGBA1ToRGBA4444
                                                     : (destination == kTexFormatRGBA32 ? &DecodeETC2RGBA1ToRGBA32 : nullptr);
        case kTexFormatETC2_RGBA8:
            return destination == kTexFormatRGBA4444 ? &DecodeETC2RGBA8ToRGBA4444
                                                     : (destination == kTexFormatRGBA32 ? &DecodeETC2RGBA8ToRGBA32 : nullptr);
        case kTexFormatEAC_R: return destination == kTexFormatRGBA32 ? &DecodeEACRToRGBA32 : nullptr;
        case kTexFormatEAC_RG: return destination == kTexFormatRGBA32 ? &DecodeEACRGToRGBA32 : nullptr;
        default: return nullptr;
    }
}

ETCEntry ETCDecoderToRGBA32(TextureFormat source) { return ETCDecoderFor(source, kTexFormatRGBA32); }

int ASTCBlockEdge(TextureFormat format)
{
    // The formats come in runs of six with the same order of block sizes, so the remainder finds
    // the edge: the formats 3 and 9 places after the first both use 8 x 8 blocks. Other formats
    // give 0, which must not reach RoundUp as a divisor.
    static const int kEdges[6] = {4, 5, 6, 8, 10, 12};
    return IsASTCTextureFormat(format) ? kEdges[(format - kTexFormatASTC_RGB_4x4) % 6] : 0;
}

bool HasDecoder(TextureFormat format)
{
    return IsPVRTCTextureFormat(format) || IsASTCTextureFormat(format) || ETCDecoderToRGBA32(format) != nullptr;
}

// Decodes into RGBA32 at dst (rows dstWidth apart).
bool DecodeToRGBA32(TextureFormat format, int width, int height, const void* src, size_t srcSize, int dstWidth,
                    int dstHeight, void* dst)
{
    if (IsPVRTCTextureFormat(format))
    {
        // Only the bit rate matters to the decoder; the RGB and RGBA variants of a rate are
        // decoded alike, with alpha taken from the blocks.
        const bool twoBpp = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
        return DecodePVRTC(static_cast<const uint8_t*>(src), srcSize, width, height, twoBpp, static_cast<uint8_t*>(dst),
                           dstWidth, dstHeight);
    }
    if (IsASTCTextureFormat(format))
        return DecodeASTC(static_cast<const uint8_t*>(src), srcSize, width, height, ASTCBlockEdge(format),
                          static_cast<uint8_t*>(dst), dstWidth, dstHeight);
    if (ETCEntry decode = ETCDecoderToRGBA32(format))
    {
        decode(dst, src, srcSize, width, height, dstWidth, dstHeight);
        return true;
    }
    return false;
}

// RGBA32 pixels into a destination format the decoders do not write.
bool NarrowRGBA32(const uint8_t* rgba, int width, int height, TextureFormat format, uint8_t* dst)
{
    // Source and destination are walked as one run of pixels, so both must have packed rows
    // without padding.
    const size_t count = static_cast<size_t>(width) * height;
    if (format == kTexFormatR8)
    {
        // Keeps red and drops the other channels, one byte per pixel.
        for (size_t i = 0; i < count; ++i)
            dst[i] = rgba[i * 4];
        return true;
    }
    if (format == kTexFormatRG16)
    {
        for (size_t i = 0; i < count; ++i)
        {
            dst[i * 2] = rgba[i * 4];
            dst[i * 2 + 1] = rgba[i * 4 + 1];
        }
        return true;
    }
    if (!IsBlitConvertibleFormat(format) || !IsPixelAddressableFormat(format))
        return false;
    const ImageReference source = MakeImageView(width, height, width * 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba));
    BlitImageView(MakeImageView(width, height, ComputeRowBytes(width, format), format, dst), source, kImageBlitNoScale);
    return true;
}

bool CanNarrowInto(TextureFormat format)
{
    // Has to accept exactly the formats NarrowRGBA32 handles. It is asked before decoding, so that
    // an impossible destination costs neither a scratch image nor a decode.
    return format == kTexFormatR8 || format == kTexFormatRG16 ||
           (IsBlitConvertibleFormat(format) && IsPixelAddressableFormat(format));
}

const char* CompressedFamilyName(TextureFormat format)
{
    // The ranges do not overlap, so their order is free. They are literal TextureFormat values and
    // have to follow that enum if it changes; a format outside them returns null and is reported
    // by number.
    if (format >= 10 && format <= 12) return "DXT";
    if (format >= 30 && format <= 33) return "PVRTC";
    if (format == 34 || format == 64) return "ETC";
    if (format == 35 || format == 36) return "ATC";
    if (format >= 41 && format <= 44) return "EAC";
    if ((format >= 45 && format <= 47) || format == 65) return "ETC2";
    if (format >= 48 && format <= 59) return "ASTC";
    if (format == 24 || format == 25) return "BC6H/BC7";
    if (format == 26 || format == 27) return "BC4/BC5";
    if (format == 28 || format == 29) return "Crunch";
    return nullptr;
}

// For v of 0 or more and a positive multiple: 10 with 4 gives 13 / 4 * 4 = 12, and 12 stays 12.
int RoundUp(int v, int multiple) { return (v + multiple - 1) / multiple * multiple; }

// A 16-bit unsigned normalized format and the 8-bit one of the same channels
// (Alpha16 falls back to Alpha8): the blit converts no 16-bit format.
bool IsUNorm16To8(const GfxFormatDesc& src, const GfxFormatDesc& dst)
{
    // The flags must equal this pair exactly, so a format carrying any further flag is refused.
    // Four channels match as 8 bytes against 4; requiring a destination size above 0 keeps two
    // empty descriptions from matching as 0 = 2 * 0.
    const uint32_t unorm = kFormatFlagNormalized | kFormatFlagUnsigned;
    return src.flags == unorm && dst.flags == unorm && src.blockWidth == 1 && src.blockHeight == 1 &&
           dst.blockWidth == 1 && dst.blockHeight == 1 && dst.blockSize > 0 && src.blockSize == 2 * dst.blockSize &&
           src.colorComponents == dst.colorComponents && src.alphaComponents == dst.alphaComponents &&
           std::equal(src.swizzle, src.swizzle + 4, dst.swizzle);
}

// Each 16-bit component to the nearest 8-bit value.
void NarrowUNorm16Image(const uint8_t* src, int srcRowBytes, uint8_t* dst, int dstRowBytes, int components,
                        int height)
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = src + static_cast<size_t>(y) * srcRowBytes;
        uint8_t* d = dst + static_cast<size_t>(y) * dstRowBytes;
        for (int i = 0; i < components; ++i)
        {
            uint16_t v;
            // Copied bytewise because a source row need not be aligned for 16-bit reads.
            memcpy(&v, s + i * 2, 2);
            // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, 129 gives
            // 65662 / 65535 = 1, and 65535 gives 255. The largest sum, 16744192, fits easily in 32
            // bits.
            d[i] = static_cast<uint8_t>((v * 255u + 32767u) / 65535u);
        }
    }
}

// Whether the blit converts (or copies) between the two formats.
bool CanBlitBetween(TextureFormat src, TextureFormat dst)
{
    // 0 stands for no texture format; without this test two such formats would pass as equal
    // below.
    if (src == 0 || dst == 0)
        return false;
    return src == dst || (IsBlitConvertibleFormat(src) && IsBlitConvertibleFormat(dst));
}
} // namespace

bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                   const void* src, size_t srcSize, int dstWidth, int dstHeight, void* dst)
{
    if (!HasDecoder(srcFormat))
        return false;
    // An empty PVRTC image succeeds even with null pointers, as in DecodePVRTC, so this has to
    // precede the argument checks. For the other formats a height of 0 fails there.
    if (height == 0 && IsPVRTCTextureFormat(srcFormat))
        return true;
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || dstWidth < 1 || dstHeight < 1)
        return false;
    // Covers the ETC and EAC sources, including RGBA32 output. PVRTC and ASTC get null here and go
    // on to the paths below.
    if (ETCEntry direct = ETCDecoderFor(srcFormat, dstFormat))
    {
        direct(dst, src, srcSize, width, height, dstWidth, dstHeight);
        return true;
    }
    if (dstFormat == kTexFormatRGBA32)
        return DecodeToRGBA32(srcFormat, width, height, src, srcSize, dstWidth, dstHeight, dst);
    if (!CanNarrowInto(dstFormat))
        return false;
    OwnedImage scratch(dstWidth, dstHeight, kTexFormatRGBA32);
    if (!scratch.HasPixels())
        return false;
    // A decoder may fill less than the scratch: a 4 x 4 PVRTC image in an 8 x 8 destination writes
    // 16 of 64 pixels. Clearing makes the rest convert from zeros instead of uninitialized memory.
    memset(scratch.pixels, 0, static_cast<size_t>(dstWidth) * dstHeight * 4);
    if (!DecodeToRGBA32(srcFormat, width, height, src, srcSize, dstWidth, dstHeight, scratch.pixels))
        return false;
    return NarrowRGBA32(scratch.pixels, dstWidth, dstHeight, dstFormat, static_cast<uint8_t*>(dst));
}

void WarnCompressedFormatUnsupported(TextureFormat format)
{
    if (const char* family = CompressedFamilyName(format))
        ConsolePrint("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        ConsolePrint("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool ConvertFormatImages(GraphicsFormat srcFormat, const void* src, size_t srcSize, GraphicsFormat dstFormat, void* dst,
                         int dstRowBytes, int width, int height, int count)
{
    // Both values are used to look up format descriptions further down, so they are bounded first.
    if (srcFormat <= 0 || srcFormat >= kGfxFormatCount || dstFormat <= 0 || dstFormat >= kGfxFormatCount)
        return false;
    const TextureFormat srcTexture = GfxFormatToTextureFormat(srcFormat);
    const TextureFormat dstTexture = GfxFormatToTextureFormat(dstFormat);
    if (IsCompressedFormat(srcFormat))
        return DecompressNativeTextureFormat(srcTexture, dstTexture, width, height, src, srcSize, width, height, dst);
    const GfxFormatDesc& srcDesc = GetGfxFormatDesc(srcFormat);
    // A description without a block width gives 0 instead of a division by zero. For 16 pixels in
    // 4-byte blocks of width 1 the row is 64 bytes.
    const int srcRowBytes = srcDesc.blockWidth == 0 ? 0 : width * srcDesc.blockSize / srcDesc.blockWidth;
    const uint64_t srcStep = ComputeFormatImageSize(width, height, srcFormat);
    const uint64_t dstStep = ComputeFormatImageSize(width, height, dstFormat);
    // A negative count is raised to 0, since the cast would otherwise turn it into a huge unsigned
    // number. Only the source size is known here; the caller must provide enough room at dst.
    if (src == nullptr || dst == nullptr || srcStep * static_cast<uint64_t>(std::max(count, 0)) > srcSize)
        return false;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    const GfxFormatDesc& dstDesc = GetGfxFormatDesc(dstFormat);
    // Must come before the blit test, which would turn these pairs away. Components per row equal
    // the destination's bytes per row, since each one becomes a single byte.
    if (IsUNorm16To8(srcDesc, dstDesc))
    {
        for (int i = 0; i < count; ++i, s += srcStep, d += dstStep)
            NarrowUNorm16Image(s, srcRowBytes, d, dstRowBytes, width * dstDesc.blockSize, height);
        return true;
    }
    // A pair the blit cannot convert would leave the destination unwritten.
    if (!CanBlitBetween(srcTexture, dstTexture))
        return false;
    for (int i = 0; i < count; ++i, s += srcStep, d += dstStep)
        BlitImageView(MakeImageView(width, height, dstRowBytes, dstTexture, d),
                      MakeImageView(width, height, srcRowBytes, srcTexture, const_cast<uint8_t*>(s)), kImageBlitNoScale);
    return true;
}

bool ConvertFormatImagesPacked(GraphicsFormat srcFormat, const void* src, size_t srcSize, GraphicsFormat dstFormat,
                               void* dst, int width, int height, int count)
{
    // Repeats a check of ConvertFormatImages because the description is needed here before that
    // call; the source format is left for it to check.
    if (dstFormat <= 0 || dstFormat >= kGfxFormatCount)
        return false;
    const GfxFormatDesc& dstDesc = GetGfxFormatDesc(dstFormat);
    const int dstRowBytes = dstDesc.blockWidth == 0 ? 0 : width * dstDesc.blockSize / dstDesc.blockWidth;
    return ConvertFormatImages(srcFormat, src, srcSize, dstFormat, dst, dstRowBytes, width, height, count);
}

bool ExtractImageLevelConverted(const void* level, size_t levelSize, int levelWidth, int levelHeight,
                                TextureFormat format, const ImageReference& destination, int blitMode,
                                bool halfForBC6H)
{
    if (level == nullptr || levelWidth < 1 || levelHeight < 1)
        return false;
    // Declared outside the branch because source may point into its pixels until the blits below
    // are done.
    OwnedImage scratch;
    ImageReference source;
    if (IsCompressedTextureFormat(format))
    {
        const int edge = IsASTCTextureFormat(format) ? ASTCBlockEdge(format) : 4;
        const TextureFormat scratchFormat = format == kTexFormatBC6H && halfForBC6H ? kTexFormatRGBAHalf : kTexFormatRGBA32;
        // Sizes are rounded up to whole blocks: a 10 x 10 level with 6 x 6 blocks gets a 12 x 12
        // scratch. The view taken afterwards covers only the 10 x 10 level, so the padding never
        // reaches the destination.
        scratch.Reinitialize(RoundUp(levelWidth, edge), RoundUp(levelHeight, edge), scratchFormat, true);
        // The level's own size and bytes are the source; the scratch is the destination.
        if (!DecompressNativeTextureFormat(format, scratchFormat, levelWidth, levelHeight, level, levelSize, scratch.width,
                                           scratch.height, scratch.pixels))
            return false;
        source = GetSubImageView(scratch, 0, 0, levelWidth, levelHeight);
    }
    else
    {
        const int rowBytes = ComputeRowBytes(levelWidth, format);
        // Rows are taken as packed, and the product is formed in 64 bits so that a large level
        // cannot overflow the comparison.
        if (static_cast<uint64_t>(rowBytes) * levelHeight > levelSize)
            return false;
        source = MakeImageView(levelWidth, levelHeight, rowBytes, format, const_cast<void*>(level));
    }
    if (blitMode != kImageBlitNoScale)
    {
        BlitImageView(destination, source, blitMode);
        return true;
    }
    BlitImageView(destination, source, kImageBlitNoScale);
    // Without scaling, the level covers only the smaller of the two sizes, and that area is passed
    // on: a 5 x 5 level in an 8 x 8 destination gives 5 x 5, a 16 x 16 level gives 8 x 8. It runs
    // after the blit because the edges come from the pixels just copied.
    ExtendImageEdges(destination, std::min(levelWidth, destination.width), std::min(levelHeight, destination.height));
    return true;
}
