#pragma once
// Pixel format facts of the layer: sizes and block shapes of every format it
// accepts, and the conversions between stored texels and float values for the
// formats it executes (those of surfaces and render textures). Formats with
// no conversion still copy as bytes.

#include <cstddef>
#include <cstdint>

#include "Platform/Metal/MetalTypes.h"

namespace Metal
{
    enum PixelKind : uint8_t
    {
        kKindUnknown = 0,
        kKindUnorm8,
        kKindSnorm8,
        kKindUint8,
        kKindSint8,
        kKindUnorm16,
        kKindSnorm16,
        kKindUint16,
        kKindSint16,
        kKindHalf,
        kKindFloat,
        kKindUint32,
        kKindSint32,
        kKindB5G6R5,
        kKindRGB10A2,
        kKindRG11B10,
        kKindDepth16,
        kKindDepth32F,
        kKindStencil8,
        kKindDepth24Stencil8,
        kKindDepth32FStencil8,
        kKindCompressed
    };

    struct PixelFormatInfo
    {
        PixelFormat format;
        uint8_t bytesPerBlock;
        uint8_t blockWidth;
        uint8_t blockHeight;
        uint8_t channels;
        PixelKind kind;
        bool srgb;
        bool bgra;     // stored blue first
        bool alphaOnly; // A8: the one channel is alpha
    };

    // Null for a format the layer does not know.
    const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format);
    bool IsDepthFormat(PixelFormat format);
    bool IsStencilFormat(PixelFormat format);
    // Whether texels convert to and from float values (clears, resolves,
    // filtered mips and the device's programs run on these).
    bool IsExecutableFormat(PixelFormat format);

    // Bytes of one row of blocks and number of block rows of a w x h image.
    size_t RowBytes(const PixelFormatInfo& info, uint32_t width);
    uint32_t BlockRows(const PixelFormatInfo& info, uint32_t height);

    // Texel conversion for executable colour formats: rgba in linear float.
    void DecodeColor(const PixelFormatInfo& info, const uint8_t* texel, float rgba[4]);
    void EncodeColor(const PixelFormatInfo& info, const float rgba[4], uint8_t* texel);
    // The same conversions for 8-bit unorm formats (plain and sRGB) by table:
    // bit for bit what DecodeColor and EncodeColor give, without a power
    // function per channel. Resolves and the final blit run on these.
    bool IsUnorm8Format(const PixelFormatInfo& info);
    void DecodeUnorm8(const PixelFormatInfo& info, const uint8_t* texel, float rgba[4]);
    void EncodeUnorm8(const PixelFormatInfo& info, const float rgba[4], uint8_t* texel);
    // Whether every value a few units in the last place from a decoded
    // 8-bit channel encodes back to the same byte: blends of equal texels
    // then keep their bytes.
    bool Unorm8BlendsOfEqualTexelsKeepThem();

    // Depth and stencil parts of depth/stencil texels (a part the format
    // lacks is left untouched).
    void EncodeDepth(const PixelFormatInfo& info, float depth, uint8_t* texel);
    void EncodeStencil(const PixelFormatInfo& info, uint8_t stencil, uint8_t* texel);
    float DecodeDepth(const PixelFormatInfo& info, const uint8_t* texel);
    uint8_t DecodeStencil(const PixelFormatInfo& info, const uint8_t* texel);

    // Writes count copies of a texel pattern of `size` bytes.
    void FillPattern(uint8_t* destination, const uint8_t* pattern, size_t size, size_t count);

    float HalfToFloat(uint16_t half);
    uint16_t FloatToHalf(float value);
}
