/*
 * A table built on first use describes the known pixel formats, and the conversions here translate
 * single texels between their stored bytes and float colour, depth or stencil values. Callers look
 * up a format's info once and pass it to the conversions, which choose the bit layout by its kind
 * and then apply the sRGB, BGRA and alpha-only flags. Decoding and encoding mirror each other, so
 * a change to one layout has to be made in both. A second table, derived from the generic
 * conversions, serves the 8-bit normalised formats without evaluating the sRGB power function per
 * texel. A fill routine that repeats a byte pattern stands apart from the rest.
 */
#include "Platform/Metal/MetalPixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Metal
{
    namespace
    {
        // Uncompressed formats count as blocks of 1x1 texel, so the byte count is per texel and
        // the row arithmetic works for both families.
        PixelFormatInfo Plain(PixelFormat f, uint8_t bytes, uint8_t channels, PixelKind kind, bool srgb = false,
                              bool bgra = false)
        {
            return PixelFormatInfo{f, bytes, 1, 1, channels, kind, srgb, bgra, false};
        }
        // The channel count is 4 for every compressed format, whatever it stores; the kind keeps
        // these formats out of the per-texel conversions.
        PixelFormatInfo Block(PixelFormat f, uint8_t bytes, uint8_t bw, uint8_t bh, bool srgb = false)
        {
            return PixelFormatInfo{f, bytes, bw, bh, 4, kKindCompressed, srgb, false, false};
        }

        struct Table
        {
            // Indexed directly by the format's value, so a format of 600 or more would need larger
            // arrays and a larger bound in GetPixelFormatInfo. An entry has meaning only where
            // known is true.
            PixelFormatInfo entries[600];
            bool known[600];
            void Add(const PixelFormatInfo& info)
            {
                entries[info.format] = info;
                known[info.format] = true;
            }
            Table()
            {
                std::memset(known, 0, sizeof(known));
                // The single stored byte is alpha. The flag makes the conversions move it between
                // the first and the fourth component.
                PixelFormatInfo a8 = Plain(kPixelFormatA8Unorm, 1, 1, kKindUnorm8);
                a8.alphaOnly = true;
                Add(a8);
                Add(Plain(kPixelFormatR8Unorm, 1, 1, kKindUnorm8));
                Add(Plain(kPixelFormatR8Unorm_sRGB, 1, 1, kKindUnorm8, true));
                Add(Plain(kPixelFormatR8Snorm, 1, 1, kKindSnorm8));
                Add(Plain(kPixelFormatR8Uint, 1, 1, kKindUint8));
                Add(Plain(kPixelFormatR8Sint, 1, 1, kKindSint8));
                Add(Plain(kPixelFormatR16Unorm, 2, 1, kKindUnorm16));
                Add(Plain(kPixelFormatR16Snorm, 2, 1, kKindSnorm16));
                Add(Plain(kPixelFormatR16Uint, 2, 1, kKindUint16));
                Add(Plain(kPixelFormatR16Sint, 2, 1, kKindSint16));
                Add(Plain(kPixelFormatR16Float, 2, 1, kKindHalf));
                Add(Plain(kPixelFormatRG8Unorm, 2, 2, kKindUnorm8));
                Add(Plain(kPixelFormatRG8Unorm_sRGB, 2, 2, kKindUnorm8, true));
                Add(Plain(kPixelFormatRG8Snorm, 2, 2, kKindSnorm8));
                Add(Plain(kPixelFormatRG8Uint, 2, 2, kKindUint8));
                Add(Plain(kPixelFormatRG8Sint, 2, 2, kKindSint8));
                Add(Plain(kPixelFormatB5G6R5Unorm, 2, 3, kKindB5G6R5));
                // The unknown kind records the size for row arithmetic but has no conversion:
                // IsExecutableFormat refuses it, DecodeColor gives (0, 0, 0, 1) and EncodeColor
                // writes nothing.
                Add(Plain(kPixelFormatA1BGR5Unorm, 2, 4, kKindUnknown));
                Add(Plain(kPixelFormatABGR4Unorm, 2, 4, kKindUnknown));
                Add(Plain(kPixelFormatBGR5A1Unorm, 2, 4, kKindUnknown));
                Add(Plain(kPixelFormatR32Uint, 4, 1, kKindUint32));
                Add(Plain(kPixelFormatR32Sint, 4, 1, kKindSint32));
                Add(Plain(kPixelFormatR32Float, 4, 1, kKindFloat));
                Add(Plain(kPixelFormatRG16Unorm, 4, 2, kKindUnorm16));
                Add(Plain(kPixelFormatRG16Snorm, 4, 2, kKindSnorm16));
                Add(Plain(kPixelFormatRG16Uint, 4, 2, kKindUint16));
                Add(Plain(kPixelFormatRG16Sint, 4, 2, kKindSint16));
                Add(Plain(kPixelFormatRG16Float, 4, 2, kKindHalf));
                Add(Plain(kPixelFormatRGBA8Unorm, 4, 4, kKindUnorm8));
                Add(Plain(kPixelFormatRGBA8Unorm_sRGB, 4, 4, kKindUnorm8, true));
                Add(Plain(kPixelFormatRGBA8Snorm, 4, 4, kKindSnorm8));
                Add(Plain(kPixelFormatRGBA8Uint, 4, 4, kKindUint8));
                Add(Plain(kPixelFormatRGBA8Sint, 4, 4, kKindSint8));
                Add(Plain(kPixelFormatBGRA8Unorm, 4, 4, kKindUnorm8, false, true));
                Add(Plain(kPixelFormatBGRA8Unorm_sRGB, 4, 4, kKindUnorm8, true, true));
                Add(Plain(kPixelFormatRGB10A2Unorm, 4, 4, kKindRGB10A2));
                Add(Plain(kPixelFormatRGB10A2Uint, 4, 4, kKindUnknown));
                Add(Plain(kPixelFormatRG11B10Float, 4, 3, kKindRG11B10));
                Add(Plain(kPixelFormatRGB9E5Float, 4, 3, kKindUnknown));
                Add(Plain(kPixelFormatRG32Uint, 8, 2, kKindUint32));
                Add(Plain(kPixelFormatRG32Sint, 8, 2, kKindSint32));
                Add(Plain(kPixelFormatRG32Float, 8, 2, kKindFloat));
                Add(Plain(kPixelFormatRGBA16Unorm, 8, 4, kKindUnorm16));
                Add(Plain(kPixelFormatRGBA16Snorm, 8, 4, kKindSnorm16));
                Add(Plain(kPixelFormatRGBA16Uint, 8, 4, kKindUint16));
                Add(Plain(kPixelFormatRGBA16Sint, 8, 4, kKindSint16));
                Add(Plain(kPixelFormatRGBA16Float, 8, 4, kKindHalf));
                Add(Plain(kPixelFormatRGBA32Uint, 16, 4, kKindUint32));
                Add(Plain(kPixelFormatRGBA32Sint, 16, 4, kKindSint32));
                Add(Plain(kPixelFormatRGBA32Float, 16, 4, kKindFloat));
                for (PixelFormat f : {kPixelFormatBC1_RGBA, kPixelFormatBC4_RUnorm, kPixelFormatBC4_RSnorm})
                    Add(Block(f, 8, 4, 4));
                Add(Block(kPixelFormatBC1_RGBA_sRGB, 8, 4, 4, true));
                for (PixelFormat f : {kPixelFormatBC2_RGBA, kPixelFormatBC3_RGBA, kPixelFormatBC5_RGUnorm,
                                      kPixelFormatBC5_RGSnorm, kPixelFormatBC6H_RGBFloat, kPixelFormatBC6H_RGBUfloat,
                                      kPixelFormatBC7_RGBAUnorm})
                    Add(Block(f, 16, 4, 4));
                for (PixelFormat f : {kPixelFormatBC2_RGBA_sRGB, kPixelFormatBC3_RGBA_sRGB, kPixelFormatBC7_RGBAUnorm_sRGB})
                    Add(Block(f, 16, 4, 4, true));
                // PVRTC: 8-byte blocks of 8x4 (2 bpp) or 4x4 (4 bpp) texels.
                for (PixelFormat f = kPixelFormatPVRTC_RGB_2BPP; f <= kPixelFormatPVRTC_RGBA_4BPP_sRGB; ++f)
                {
                    // The formats come in pairs, linear on the even value and sRGB on the odd one,
                    // and the block width alternates from pair to pair. An 8-byte block is 64
                    // bits, so 8x4 texels give 2 bits per texel and 4x4 give 4.
                    bool twoBpp = f == 160 || f == 161 || f == 164 || f == 165;
                    Add(Block(f, 8, twoBpp ? 8 : 4, 4, (f & 1) != 0));
                }
                for (PixelFormat f : {kPixelFormatEAC_R11Unorm, kPixelFormatEAC_R11Snorm, kPixelFormatETC2_RGB8,
                                      kPixelFormatETC2_RGB8A1})
                    Add(Block(f, 8, 4, 4));
                Add(Block(kPixelFormatETC2_RGB8_sRGB, 8, 4, 4, true));
                Add(Block(kPixelFormatETC2_RGB8A1_sRGB, 8, 4, 4, true));
                for (PixelFormat f : {kPixelFormatEAC_RG11Unorm, kPixelFormatEAC_RG11Snorm, kPixelFormatEAC_RGBA8})
                    Add(Block(f, 16, 4, 4));
                Add(Block(kPixelFormatEAC_RGBA8_sRGB, 16, 4, 4, true));
                // ASTC block shapes in the order of both ranges.
                static const uint8_t shapes[15][2] = {{4, 4},  {5, 4},  {5, 5},  {6, 5},   {6, 6},
                                                      {8, 5},  {8, 6},  {8, 8},  {10, 5},  {10, 6},
                                                      {10, 8}, {10, 10}, {12, 10}, {12, 12}, {0, 0}};
                // The value at distance 5 is skipped in both ranges and stays unknown. Index 5
                // therefore pairs the 8x5 shape with distance 6, and the two arrays must be edited
                // together.
                static const uint8_t offsets[14] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
                for (int i = 0; i < 14; ++i)
                {
                    // ASTC blocks are 16 bytes for every shape; only the number of texels they
                    // cover changes.
                    Add(Block(kPixelFormatASTC_4x4_sRGB + offsets[i], 16, shapes[i][0], shapes[i][1], true));
                    Add(Block(kPixelFormatASTC_4x4_LDR + offsets[i], 16, shapes[i][0], shapes[i][1]));
                }
                Add(Plain(kPixelFormatDepth16Unorm, 2, 1, kKindDepth16));
                Add(Plain(kPixelFormatDepth32Float, 4, 1, kKindDepth32F));
                Add(Plain(kPixelFormatStencil8, 1, 1, kKindStencil8));
                Add(Plain(kPixelFormatDepth24Unorm_Stencil8, 4, 2, kKindDepth24Stencil8));
                Add(Plain(kPixelFormatDepth32Float_Stencil8, 8, 2, kKindDepth32FStencil8));
            }
        };
        const Table& GetTable()
        {
            // Constructed at the first call, with the thread-safe initialisation the language
            // gives local statics, so other static constructors may also use the table.
            static const Table table;
            return table;
        }

        float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
        float ToSRGB(float linear)
        {
            // Clamping first keeps negative input away from pow. As an example, 0.5 takes the
            // power branch and gives about 0.7354, which is stored as byte 188.
            linear = Clamp01(linear);
            return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
        }
        float FromSRGB(float srgb)
        {
            return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
        }
        // Rounds to the nearest step, with halves going up: 0.5 with a maximum of 255 is 127.5 and
        // becomes 128. The largest maximum used, 0xFFFFFF, is still exact as a float.
        uint32_t Unorm(float v, uint32_t maxValue) { return (uint32_t)std::lround(Clamp01(v) * (float)maxValue); }
        int32_t Snorm(float v, int32_t maxValue)
        {
            // The range is symmetric: -1 becomes -127 for 8 bits, so the most negative integer,
            // -128, is not produced.
            v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            return (int32_t)std::lround(v * (float)maxValue);
        }

        // Packed small floats of RG11B10: 5-bit exponent, 6 or 5-bit mantissa.
        uint32_t FloatToSmall(float v, int mantissaBits)
        {
            // The format has no sign bit, so negative values become 0. Writing the test as a
            // negation sends NaN the same way.
            if (!(v > 0.0f))
                return 0;
            uint16_t h = FloatToHalf(v);
            uint32_t exponent = (h >> 10) & 0x1F;
            // Half floats have the same 5-bit exponent, so the exponent is kept and the mantissa
            // just loses its low bits, without rounding. For 1.0 the half is 0x3C00, and 6
            // mantissa bits give 15 << 6 = 0x3C0.
            uint32_t mantissa = (h & 0x3FF) >> (10 - mantissaBits);
            return (exponent << mantissaBits) | mantissa;
        }
        float SmallToFloat(uint32_t bits, int mantissaBits)
        {
            uint32_t exponent = bits >> mantissaBits;
            uint32_t mantissa = bits & ((1u << mantissaBits) - 1);
            // The inverse of FloatToSmall: the missing mantissa bits become zero, so 0x3C0 with 6
            // bits turns back into 0x3C00, which is 1.0.
            return HalfToFloat((uint16_t)((exponent << 10) | (mantissa << (10 - mantissaBits))));
        }
    }

    const PixelFormatInfo* GetPixelFormatInfo(PixelFormat format)
    {
        const Table& table = GetTable();
        // The range test must come first, since it guards the index into known. Callers have to
        // handle null for formats that were not added.
        if (format >= 600 || !table.known[format])
            return nullptr;
        return &table.entries[format];
    }

    bool IsDepthFormat(PixelFormat format)
    {
        return format == kPixelFormatDepth16Unorm || format == kPixelFormatDepth32Float ||
               format == kPixelFormatDepth24Unorm_Stencil8 || format == kPixelFormatDepth32Float_Stencil8;
    }

    bool IsStencilFormat(PixelFormat format)
    {
        return format == kPixelFormatStencil8 || format == kPixelFormatDepth24Unorm_Stencil8 ||
               format == kPixelFormatDepth32Float_Stencil8;
    }

    bool IsExecutableFormat(PixelFormat format)
    {
        const PixelFormatInfo* info = GetPixelFormatInfo(format);
        // Depth and stencil formats pass as well; this asks whether single texels can be converted
        // at all, not whether they hold colour.
        return info != nullptr && info->kind != kKindUnknown && info->kind != kKindCompressed;
    }

    size_t RowBytes(const PixelFormatInfo& info, uint32_t width)
    {
        // A partly covered block takes its full bytes. With 4x4 blocks of 8 bytes, a width of 5
        // needs (5 + 3) / 4 = 2 blocks, so 16 bytes.
        return (size_t)((width + info.blockWidth - 1) / info.blockWidth) * info.bytesPerBlock;
    }

    uint32_t BlockRows(const PixelFormatInfo& info, uint32_t height)
    {
        // Counts rows of blocks, not of texels: a height of 5 with blocks 4 high gives 2. It is
        // the number of RowBytes-sized rows in an image.
        return (height + info.blockHeight - 1) / info.blockHeight;
    }

    float HalfToFloat(uint16_t half)
    {
        // Every half value fits a float exactly, so nothing is rounded here. The sign moves to bit
        // 31, the exponent bias changes from 15 to 127 and the mantissa is widened by 13 zero
        // bits.
        uint32_t sign = (uint32_t)(half >> 15) << 31;
        uint32_t exponent = (half >> 10) & 0x1F;
        uint32_t mantissa = half & 0x3FF;
        uint32_t bits;
        if (exponent == 0)
        {
            if (mantissa == 0)
                bits = sign;
            else
            {
                // Subnormal: normalise.
                int shift = 0;
                // Shifts until the implicit leading bit is in place, lowering the exponent for
                // each step. The smallest half, mantissa 1, takes 10 shifts and gets exponent 127
                // - 15 - 10 + 1 = 103, which is 2^-24. The loop ends because the mantissa is not
                // zero here.
                while ((mantissa & 0x400) == 0)
                {
                    mantissa <<= 1;
                    ++shift;
                }
                mantissa &= 0x3FF;
                bits = sign | ((uint32_t)(127 - 15 - shift + 1) << 23) | (mantissa << 13);
            }
        }
        else if (exponent == 31)
            bits = sign | 0x7F800000u | (mantissa << 13);
        else
            bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
        float result;
        std::memcpy(&result, &bits, 4);
        return result;
    }

    uint16_t FloatToHalf(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
        int32_t exponent = (int32_t)((bits >> 23) & 0xFF);
        uint32_t mantissa = bits & 0x7FFFFF;
        // Infinity stays infinity. A NaN keeps its sign but not its payload; setting 0x200 keeps
        // the mantissa nonzero, as it would otherwise read as infinity.
        if (exponent == 255)
            return (uint16_t)(sign | 0x7C00 | (mantissa != 0 ? 0x200 : 0));
        int32_t e = exponent - 127 + 15;
        // Magnitudes from 65536 up have no finite half value and become infinity.
        if (e >= 31)
            return (uint16_t)(sign | 0x7C00);
        if (e <= 0)
        {
            // Below 2^-25, half of the smallest subnormal, the value rounds to a zero that keeps
            // its sign.
            if (e < -10)
                return sign;
            // Subnormal halves have no implicit leading bit, so it is made explicit before the
            // shift. The shift runs from 14 at e = 0 to 24 at e = -10, which stays within the
            // 32-bit masks below.
            mantissa |= 0x800000;
            uint32_t shift = (uint32_t)(14 - e);
            uint32_t half = mantissa >> shift;
            uint32_t rest = mantissa & ((1u << shift) - 1);
            uint32_t halfway = 1u << (shift - 1);
            // Rounds to nearest, with ties going to the even value. A carry out of the mantissa
            // gives 0x400, which is exactly the smallest normal half.
            if (rest > halfway || (rest == halfway && (half & 1)))
                ++half;
            return (uint16_t)(sign | half);
        }
        uint32_t half = ((uint32_t)e << 10) | (mantissa >> 13);
        uint32_t rest = mantissa & 0x1FFF;
        // The same tie rule for normal values, on the 13 dropped bits. 65520 lies halfway above
        // the largest half, 0x7BFF, whose last bit is odd, so it goes up to 0x7C00.
        if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
            ++half; // may carry into the exponent, which rounds to inf correctly
        return (uint16_t)(sign | half);
    }

    void DecodeColor(const PixelFormatInfo& info, const uint8_t* texel, float rgba[4])
    {
        // Channels the format lacks keep these values: colour 0 and alpha 1.
        float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const int n = info.channels;
        switch (info.kind)
        {
            case kKindUnorm8:
                for (int i = 0; i < n; ++i)
                    c[i] = texel[i] / 255.0f;
                break;
            case kKindSnorm8:
                // Both -128 and -127 decode to -1, since -128 / 127 would fall just below the
                // range.
                for (int i = 0; i < n; ++i)
                    c[i] = std::max(-1.0f, (int8_t)texel[i] / 127.0f);
                break;
            // Integer kinds are not normalised: byte 200 decodes to 200.0.
            case kKindUint8:
                for (int i = 0; i < n; ++i)
                    c[i] = texel[i];
                break;
            case kKindSint8:
                for (int i = 0; i < n; ++i)
                    c[i] = (int8_t)texel[i];
                break;
            case kKindUnorm16:
            case kKindSnorm16:
            case kKindUint16:
            case kKindSint16:
            case kKindHalf:
                for (int i = 0; i < n; ++i)
                {
                    uint16_t v;
                    // Copied rather than read through a cast pointer, because the texel address
                    // need not be aligned for the wider type.
                    std::memcpy(&v, texel + 2 * i, 2);
                    if (info.kind == kKindUnorm16)
                        c[i] = v / 65535.0f;
                    else if (info.kind == kKindSnorm16)
                        c[i] = std::max(-1.0f, (int16_t)v / 32767.0f);
                    else if (info.kind == kKindUint16)
                        c[i] = v;
                    else if (info.kind == kKindSint16)
                        c[i] = (int16_t)v;
                    else
                        c[i] = HalfToFloat(v);
                }
                break;
            case kKindFloat:
                // Copies just the stored channels, which leaves the defaults in the others.
                std::memcpy(c, texel, 4 * n);
                break;
            case kKindUint32:
            case kKindSint32:
                for (int i = 0; i < n; ++i)
                {
                    uint32_t v;
                    std::memcpy(&v, texel + 4 * i, 4);
                    // A float holds integers exactly up to 2^24; larger ones lose their low bits
                    // here.
                    c[i] = info.kind == kKindUint32 ? (float)v : (float)(int32_t)v;
                }
                break;
            case kKindB5G6R5:
            {
                uint16_t v;
                std::memcpy(&v, texel, 2);
                // Red sits in the top five bits, so 0xF800 decodes to pure red. Green has six bits
                // and its own divisor.
                c[0] = ((v >> 11) & 31) / 31.0f;
                c[1] = ((v >> 5) & 63) / 63.0f;
                c[2] = (v & 31) / 31.0f;
                break;
            }
            case kKindRGB10A2:
            {
                uint32_t v;
                std::memcpy(&v, texel, 4);
                c[0] = (v & 1023) / 1023.0f;
                c[1] = ((v >> 10) & 1023) / 1023.0f;
                c[2] = ((v >> 20) & 1023) / 1023.0f;
                // Two bits of alpha allow four levels: 0, 1/3, 2/3 and 1.
                c[3] = (v >> 30) / 3.0f;
                break;
            }
            case kKindRG11B10:
            {
                uint32_t v;
                std::memcpy(&v, texel, 4);
                c[0] = SmallToFloat(v & 0x7FF, 6);
                c[1] = SmallToFloat((v >> 11) & 0x7FF, 6);
                // Blue is the short field, with 5 mantissa bits. The shift leaves exactly its 10
                // bits, so it needs no mask.
                c[2] = SmallToFloat(v >> 22, 5);
                break;
            }
            default:
                break;
        }
        // The loops above fill components in memory order, which for these formats puts blue
        // first.
        if (info.bgra)
            std::swap(c[0], c[2]);
        if (info.alphaOnly)
        {
            c[3] = c[0];
            c[0] = 0.0f;
        }
        // Alpha is stored linearly and is left out of the curve. Absent colour channels are 0 and
        // stay 0.
        if (info.srgb)
            for (int i = 0; i < 3; ++i)
                c[i] = FromSRGB(c[i]);
        std::memcpy(rgba, c, sizeof(c));
    }

    void EncodeColor(const PixelFormatInfo& info, const float rgba[4], uint8_t* texel)
    {
        // Works on a copy, because the steps below rearrange components. They undo the steps at
        // the end of DecodeColor, and they must come before the switch, which writes components in
        // memory order.
        float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        if (info.srgb)
            for (int i = 0; i < 3; ++i)
                c[i] = ToSRGB(c[i]);
        // The format stores one channel, so alpha has to be in the first component to be written.
        if (info.alphaOnly)
            c[0] = c[3];
        if (info.bgra)
            std::swap(c[0], c[2]);
        const int n = info.channels;
        switch (info.kind)
        {
            case kKindUnorm8:
                for (int i = 0; i < n; ++i)
                    texel[i] = (uint8_t)Unorm(c[i], 255);
                break;
            case kKindSnorm8:
                for (int i = 0; i < n; ++i)
                    texel[i] = (uint8_t)(int8_t)Snorm(c[i], 127);
                break;
            case kKindUint8:
                // Integer kinds clamp to the range of the type and then drop the fraction, so 3.9
                // is stored as 3. The normalised kinds round instead.
                for (int i = 0; i < n; ++i)
                    texel[i] = (uint8_t)std::clamp(c[i], 0.0f, 255.0f);
                break;
            case kKindSint8:
                for (int i = 0; i < n; ++i)
                    texel[i] = (uint8_t)(int8_t)std::clamp(c[i], -128.0f, 127.0f);
                break;
            case kKindUnorm16:
            case kKindSnorm16:
            case kKindUint16:
            case kKindSint16:
            case kKindHalf:
                for (int i = 0; i < n; ++i)
                {
                    uint16_t v;
                    if (info.kind == kKindUnorm16)
                        v = (uint16_t)Unorm(c[i], 65535);
                    else if (info.kind == kKindSnorm16)
                        v = (uint16_t)(int16_t)Snorm(c[i], 32767);
                    else if (info.kind == kKindUint16)
                        v = (uint16_t)std::clamp(c[i], 0.0f, 65535.0f);
                    else if (info.kind == kKindSint16)
                        v = (uint16_t)(int16_t)std::clamp(c[i], -32768.0f, 32767.0f);
                    else
                        v = FloatToHalf(c[i]);
                    std::memcpy(texel + 2 * i, &v, 2);
                }
                break;
            case kKindFloat:
                std::memcpy(texel, c, 4 * n);
                break;
            case kKindUint32:
            case kKindSint32:
                for (int i = 0; i < n; ++i)
                {
                    uint32_t v = info.kind == kKindUint32 ? (uint32_t)std::max(0.0f, c[i]) : (uint32_t)(int32_t)c[i];
                    std::memcpy(texel + 4 * i, &v, 4);
                }
                break;
            case kKindB5G6R5:
            {
                // Unorm limits each value to its field's maximum, so no field can spill into its
                // neighbour. Colour (1, 0, 0) packs to 31 << 11 = 0xF800.
                uint16_t v = (uint16_t)((Unorm(c[0], 31) << 11) | (Unorm(c[1], 63) << 5) | Unorm(c[2], 31));
                std::memcpy(texel, &v, 2);
                break;
            }
            case kKindRGB10A2:
            {
                // Red takes the lowest bits. An alpha of 0.5 becomes 1.5, rounds to level 2 and
                // decodes to 2/3.
                uint32_t v = Unorm(c[0], 1023) | (Unorm(c[1], 1023) << 10) | (Unorm(c[2], 1023) << 20) |
                             (Unorm(c[3], 3) << 30);
                std::memcpy(texel, &v, 4);
                break;
            }
            case kKindRG11B10:
            {
                // The fields are 11, 11 and 10 bits wide. White gives 0x3C0, 0x3C0 and 0x1E0,
                // which pack to 0x781E03C0. Alpha is dropped.
                uint32_t v = FloatToSmall(c[0], 6) | (FloatToSmall(c[1], 6) << 11) | (FloatToSmall(c[2], 5) << 22);
                std::memcpy(texel, &v, 4);
                break;
            }
            // Compressed, unknown, depth and stencil kinds leave the texel as it was.
            default:
                break;
        }
    }

    void EncodeDepth(const PixelFormatInfo& info, float depth, uint8_t* texel)
    {
        switch (info.kind)
        {
            case kKindDepth16:
            {
                uint16_t v = (uint16_t)Unorm(depth, 65535);
                std::memcpy(texel, &v, 2);
                break;
            }
            case kKindDepth32F:
            case kKindDepth32FStencil8:
                // Float depth is stored unclamped, unlike the normalised kinds. Just four bytes
                // are written, so a stencil value behind them survives.
                std::memcpy(texel, &depth, 4);
                break;
            case kKindDepth24Stencil8:
            {
                // Depth in the low 24 bits, stencil in the top byte.
                uint32_t v;
                // The old texel is read first so that its stencil byte is kept; depth and stencil
                // can then be written independently in either order.
                std::memcpy(&v, texel, 4);
                v = (v & 0xFF000000u) | Unorm(depth, 0xFFFFFF);
                std::memcpy(texel, &v, 4);
                break;
            }
            default:
                break;
        }
    }

    void EncodeStencil(const PixelFormatInfo& info, uint8_t stencil, uint8_t* texel)
    {
        // Writes a single byte and so leaves depth alone. Byte 3 is the top byte of the packed
        // 32-bit word in little-endian order, matching the mask in EncodeDepth; byte 4 follows the
        // 32-bit float.
        if (info.kind == kKindStencil8)
            texel[0] = stencil;
        else if (info.kind == kKindDepth24Stencil8)
            texel[3] = stencil;
        else if (info.kind == kKindDepth32FStencil8)
            texel[4] = stencil;
    }

    float DecodeDepth(const PixelFormatInfo& info, const uint8_t* texel)
    {
        switch (info.kind)
        {
            case kKindDepth16:
            {
                uint16_t v;
                std::memcpy(&v, texel, 2);
                return v / 65535.0f;
            }
            case kKindDepth32F:
            case kKindDepth32FStencil8:
            {
                float v;
                std::memcpy(&v, texel, 4);
                return v;
            }
            case kKindDepth24Stencil8:
            {
                uint32_t v;
                std::memcpy(&v, texel, 4);
                // The mask removes the stencil byte, which would otherwise dominate the value. The
                // maximum 0xFFFFFF decodes to exactly 1.
                return (v & 0xFFFFFF) / (float)0xFFFFFF;
            }
            default:
                return 0.0f;
        }
    }

    uint8_t DecodeStencil(const PixelFormatInfo& info, const uint8_t* texel)
    {
        if (info.kind == kKindStencil8)
            return texel[0];
        if (info.kind == kKindDepth24Stencil8)
            return texel[3];
        if (info.kind == kKindDepth32FStencil8)
            return texel[4];
        // Formats without stencil read as 0, as DecodeDepth does for formats without depth.
        return 0;
    }

    namespace
    {
        // Decoded values of a byte, and the least linear value that encodes
        // to each sRGB byte (step[k] for k = 1..255): both taken from the
        // generic conversions, so the table forms give the same bits.
        struct Unorm8Codec
        {
            float linear[256];
            float srgb[256];
            float srgbStep[256];
            // Stays true if every byte survives decoding and encoding, in both the linear and the
            // sRGB form, even when the decoded value is moved by up to 16 neighbouring floats
            // either way.
            bool stable = true;

            static uint8_t Encode(const PixelFormatInfo& info, float v)
            {
                // Both formats passed in have one channel, so the value goes in as red and the
                // result is the first byte.
                const float c[4] = {v, 0.0f, 0.0f, 1.0f};
                uint8_t texel[4] = {};
                EncodeColor(info, c, texel);
                return texel[0];
            }
            static float Decode(const PixelFormatInfo& info, uint8_t b)
            {
                const uint8_t texel[4] = {b, 0, 0, 255};
                float c[4];
                DecodeColor(info, texel, c);
                return c[0];
            }

            Unorm8Codec()
            {
                const PixelFormatInfo& plain = *GetPixelFormatInfo(kPixelFormatR8Unorm);
                const PixelFormatInfo& curve = *GetPixelFormatInfo(kPixelFormatR8Unorm_sRGB);
                for (int b = 0; b < 256; ++b)
                {
                    linear[b] = Decode(plain, (uint8_t)b);
                    srgb[b] = Decode(curve, (uint8_t)b);
                }
                // The encoding rises with the value: a binary search over the
                // bit patterns of [0, 1] finds each step.
                uint32_t one;
                const float oneValue = 1.0f;
                // Non-negative floats sort in the same order as their bit patterns, so the search
                // can halve an integer range instead of dividing values.
                std::memcpy(&one, &oneValue, 4);
                srgbStep[0] = 0.0f;
                for (int k = 1; k < 256; ++k)
                {
                    uint32_t lo = 0, hi = one + 1; // hi: no value up to 1 reaches k
                    // Patterns below lo encode to less than k, and hi, if it is a candidate at
                    // all, reaches k. When they meet, lo is the first pattern that reaches k,
                    // after about 30 halvings.
                    while (lo < hi)
                    {
                        uint32_t mid = lo + (hi - lo) / 2;
                        float v;
                        std::memcpy(&v, &mid, 4);
                        if (Encode(curve, v) >= k)
                            hi = mid;
                        else
                            lo = mid + 1;
                    }
                    // No value up to 1 reached this byte. Infinity keeps the step from being
                    // counted for finite input.
                    if (lo > one)
                        srgbStep[k] = INFINITY;
                    else
                        std::memcpy(&srgbStep[k], &lo, 4);
                }
                for (int b = 0; b < 256; ++b)
                    for (const PixelFormatInfo* info : {&plain, &curve})
                    {
                        float d = info->srgb ? srgb[b] : linear[b];
                        float down = d, up = d;
                        for (int i = 0; i < 16; ++i)
                        {
                            // At byte 0 this goes below zero, and at byte 255 the other direction
                            // goes above one; the encoder's clamping must bring both back to the
                            // same byte.
                            down = std::nextafter(down, -1.0f);
                            up = std::nextafter(up, 2.0f);
                            if (Encode(*info, down) != b || Encode(*info, up) != b)
                                stable = false;
                        }
                        if (Encode(*info, d) != b)
                            stable = false;
                    }
            }

            uint8_t EncodeCurve(float v) const
            {
                // Number of steps at or below v.
                int k = 0;
                // Eight comparisons settle the eight bits of the result, highest first, and the
                // index cannot exceed 128 + 64 + ... + 1 = 255. For 0.5 the steps 128, 160, 176,
                // 184 and 188 are accepted and 192, 190 and 189 refused, giving 188. Negative
                // input and NaN fail every comparison and give 0.
                for (int half = 128; half > 0; half >>= 1)
                    if (srgbStep[k + half] <= v)
                        k += half;
                return (uint8_t)k;
            }
        };

        const Unorm8Codec& Codec()
        {
            // The first call pays for all the searches and checks of the constructor; later calls
            // just return the tables.
            static const Unorm8Codec codec;
            return codec;
        }
    }

    // The test to make before DecodeUnorm8 or EncodeUnorm8, which do not look at the kind and
    // treat every channel as one normalised byte. BGRA, sRGB and alpha-only variants qualify.
    bool IsUnorm8Format(const PixelFormatInfo& info) { return info.kind == kKindUnorm8; }

    bool Unorm8BlendsOfEqualTexelsKeepThem() { return Codec().stable; }

    void DecodeUnorm8(const PixelFormatInfo& info, const uint8_t* texel, float rgba[4])
    {
        const Unorm8Codec& codec = Codec();
        float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Alpha, at index 3, uses the linear table even in sRGB formats. The fix-ups after the
        // loop must stay the same as in DecodeColor, or the two would disagree.
        for (int i = 0; i < info.channels; ++i)
            c[i] = info.srgb && i < 3 ? codec.srgb[texel[i]] : codec.linear[texel[i]];
        if (info.bgra)
            std::swap(c[0], c[2]);
        if (info.alphaOnly)
        {
            c[3] = c[0];
            c[0] = 0.0f;
        }
        std::memcpy(rgba, c, sizeof(c));
    }

    void EncodeUnorm8(const PixelFormatInfo& info, const float rgba[4], uint8_t* texel)
    {
        const Unorm8Codec& codec = Codec();
        float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        if (info.alphaOnly)
            c[0] = c[3];
        if (info.bgra)
            std::swap(c[0], c[2]);
        // The curve is applied after the swap here, unlike in EncodeColor, which makes no
        // difference because red and blue share it. No clamp is needed for it, since the search
        // itself ends at 0 or 255.
        for (int i = 0; i < info.channels; ++i)
            texel[i] = info.srgb && i < 3 ? codec.EncodeCurve(c[i]) : (uint8_t)Unorm(c[i], 255);
    }

    void FillPattern(uint8_t* destination, const uint8_t* pattern, size_t size, size_t count)
    {
        if (count == 0 || size == 0)
            return;
        size_t total = size * count;
        bool uniform = true;
        // A one-byte pattern skips this loop and counts as uniform.
        for (size_t i = 1; i < size; ++i)
            uniform = uniform && pattern[i] == pattern[0];
        if (uniform)
        {
            std::memset(destination, pattern[0], total);
            return;
        }
        // Seed a small block that stays in the first-level cache, then copy
        // it along: as fast as memset for any pattern size.
        const size_t kBlock = 4096;
        // Rounded down to whole patterns so that copies of the seed join without a seam: a size of
        // 12 gives 341 * 12 = 4092 bytes.
        size_t seed = std::min(total, (kBlock / size) * size);
        // A pattern larger than the block makes the division 0; the seed is then one whole
        // pattern, so the loop below still advances.
        if (seed == 0)
            seed = std::min(total, size);
        for (size_t written = 0; written < seed; written += size)
            std::memcpy(destination + written, pattern, size);
        // The write position is a multiple of the seed, so copying from the start continues the
        // pattern in phase, and source and target cannot overlap because the chunk is no longer
        // than the seed. For 1000 patterns of 12 bytes the copies after the 4092-byte seed are
        // 4092 and 3816 bytes.
        for (size_t written = seed; written < total;)
        {
            size_t chunk = std::min(seed, total - written);
            std::memcpy(destination + written, destination, chunk);
            written += chunk;
        }
    }
}
