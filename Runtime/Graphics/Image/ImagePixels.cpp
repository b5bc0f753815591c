/*
 * Reads and writes single pixels and rectangles of images in many texture formats, turning stored
 * bits into float or byte colours and back. Uncompressed data is addressed directly by row and
 * pixel size. Compressed data first passes through DecodeImageRegion, which unpacks the blocks
 * around the request into an RGBA32 image and records where the wanted corner lies in it. The
 * rectangle calls settle bounds and format support before they write any output, so their inner
 * loops can ignore per-pixel results. They report refusal by returning false, while the
 * single-pixel and bilinear readers return opaque white instead.
 */
#include "Runtime/Graphics/Image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/CrunchDecompression.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char* const kUnsupportedRead =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
const char* const kUnsupportedWrite =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char* const kNotPartiallyDecodable =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";
// A genuine opaque white texel has the same value, so comparing a result with this colour does not
// prove that a read failed.
const ColorRGBAf kFailureColor(1.0f, 1.0f, 1.0f, 1.0f);

// Narrow bit fields are multiplied by this rounded reciprocal, so a result may differ in the last
// bit from the direct division used for 8-bit channels.
float NearestReciprocal(int n) { return 1.0f / static_cast<float>(n); }

inline float LoadFloat(const uint8_t* p, int index)
{
    float f;
    // Copied rather than read through a float pointer, since a pixel address need not be aligned
    // to four bytes.
    memcpy(&f, p + index * 4, 4);
    return f;
}

inline float LoadHalf(const uint8_t* p, int index)
{
    uint16_t h;
    memcpy(&h, p + index * 2, 2);
    return HalfToFloat(h);
}

// Puts the low byte first whatever the host's byte order: bytes 0x34, 0x12 give 0x1234.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Maps 0..1 onto 0..maximum, rounding to nearest: 0.5 with a maximum of 255 gives 127.5 + 0.5,
// truncated to 128.
inline uint32_t QuantizeUnit(float v, uint32_t maximum)
{
    // Written as a negation so that not-a-number, which fails the comparison, also becomes 0
    // instead of reaching the integer conversion, where it would be undefined.
    if (!(v >= 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(v, 1.0f) * static_cast<float>(maximum) + 0.5f);
}

// The uncompressed formats GetImagePixels accepts, a narrower set than ReadPixelAsColor can read.
// GetImagePixels ignores that function's result, so a format added here must be handled there too.
// GetImagePixels32 repeats the same list in its own switch.
bool IsTable2Format(TextureFormat f)
{
    switch (f)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatBGRA32: case kTexFormatRGB565: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
            return true;
        default:
            return false;
    }
}

// Logs the rectangle checks shared by the two readers; false when refused.
bool CheckReadRectangle(int width, int height, TextureFormat format, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Widened: a script's corner may reach past the int range.
    const int64_t right = int64_t(x) + w, top = int64_t(y) + h;
    // With x = 2147483647 and w = 1 the 64-bit sum is 2147483648 and is refused; an int sum would
    // overflow before the comparison.
    if (x < 0 || y < 0 || right > width || top > height)
    {
        char message[256];
        // Each failing test overwrites the message, so when several sides are out of bounds only
        // the last one tested is logged.
        message[0] = '\0';
        if (x < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        if (right > width)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
        if (top > height)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
        if (message[0] == '\0')
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds");
        ErrorString(message);
        return false;
    }
    // Some formats decode only as a whole, so the same format can be accepted for the full
    // rectangle and refused for a part of it.
    const bool wholeImage = x == 0 && y == 0 && w == width && h == height;
    if (IsCompressedTextureFormat(format) && !IsPiecewiseDecodableFormat(format, wholeImage))
    {
        ErrorString(kNotPartiallyDecodable);
        return false;
    }
    return true;
}

int RegionBlockEdge(TextureFormat format)
{
    static const int kASTCEdges[6] = {4, 5, 6, 8, 10, 12};
    // The remainder picks the block size from the format's distance to the first ASTC value. This
    // relies on the enum listing the six sizes in this order, in consecutive runs of six: a
    // distance of 9 gives index 3, an edge of 8.
    if (IsASTCTextureFormat(format))
        return kASTCEdges[(format - kTexFormatASTC_RGB_4x4) % 6];
    return 4;
}

// Tests before subtracting because the types are unsigned: 64 bytes of data with an offset of 80
// must give 0, not a huge wrapped count.
size_t RemainingBytes(size_t dataSize, uint64_t offset) { return offset < dataSize ? dataSize - offset : 0; }

// Decodes a region of plain blocks: whole block rows at whole-block strides.
bool DecodeBlockRegion(const uint8_t* pixels, size_t dataSize, int width, TextureFormat format, int x0, int y0,
                       int regionWidth, int regionHeight, OwnedImage& image)
{
    // The corner and size given here must already be multiples of the block edge, as
    // DecodeImageRegion makes them; the divisions below would otherwise select the wrong block
    // without any error.
    TextureBlockLayout layout;
    if (!GetTextureBlockLayout(format, layout))
        return false;
    const int edge = RegionBlockEdge(format);
    const uint64_t blockRowBytes = CalculateBlockRowBytes(width, format);
    image.Reinitialize(regionWidth, regionHeight, kTexFormatRGBA32, true);
    if (!image.HasPixels())
        return false;
    // Pixels the decoder leaves unwritten, for example when the data ends early, then read as
    // transparent black instead of stale memory.
    memset(image.pixels, 0, static_cast<size_t>(regionWidth) * regionHeight * 4);
    for (int k = 0; k * edge < regionHeight; ++k)
    {
        // Skips whole block rows and then whole blocks. With an edge of 4, 8-byte blocks and
        // 128-byte block rows, the corner (8, 4) starts at 1 * 128 + 2 * 8 = 144.
        const uint64_t offset = static_cast<uint64_t>(y0 / edge + k) * blockRowBytes +
                                static_cast<uint64_t>(x0 / edge) * layout.blockBytes;
        // Stands in as the source when the offset lies at or past the end of the data, so no
        // out-of-range pointer is formed; the decoder is still told that 0 bytes are available.
        static const uint8_t kNothing[16] = {};
        const size_t available = RemainingBytes(dataSize, offset);
        const uint8_t* src = available > 0 ? pixels + offset : kNothing;
        if (!DecompressNativeTextureFormat(format, kTexFormatRGBA32, regionWidth, edge, src, available, regionWidth, edge,
                                           image.GetRowPtr(k * edge)))
            return false;
    }
    return true;
}

ColorRGBAf ColorFromBytes(const uint8_t* p) { return ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f); }

// Rows of a four-byte format whose red, green, blue and alpha are bytes R,
// G, B and A of each pixel, divided as ReadPixelAsColor divides them: a
// loop the compiler turns into vector conversions and divisions.
template<int R, int G, int B, int A>
void ReadByteRows(const uint8_t* pixels, size_t rowBytes, int x, int y, int w, int h, ColorRGBAf* out)
{
    for (int j = 0; j < h; ++j)
    {
        const uint8_t* p = pixels + (y + j) * rowBytes + static_cast<size_t>(x) * 4;
        // Relies on ColorRGBAf being exactly four consecutive floats in the order red, green,
        // blue, alpha. Output rows are packed at w colours, whatever the image's own row size.
        float* o = reinterpret_cast<float*>(out + static_cast<size_t>(j) * w);
        for (int i = 0; i < w; ++i)
        {
            const uint8_t* q = p + 4 * i;
            o[4 * i] = q[R] / 255.0f;
            o[4 * i + 1] = q[G] / 255.0f;
            o[4 * i + 2] = q[B] / 255.0f;
            o[4 * i + 3] = q[A] / 255.0f;
        }
    }
}

// The four-byte formats read by ReadByteRows; false for the others.
bool ReadFourByteRows(TextureFormat format, const uint8_t* pixels, size_t rowBytes, int x, int y, int w, int h, ColorRGBAf* out)
{
    switch (format)
    {
        case kTexFormatRGBA32: ReadByteRows<0, 1, 2, 3>(pixels, rowBytes, x, y, w, h, out); return true;
        case kTexFormatARGB32: ReadByteRows<1, 2, 3, 0>(pixels, rowBytes, x, y, w, h, out); return true;
        case kTexFormatBGRA32: ReadByteRows<2, 1, 0, 3>(pixels, rowBytes, x, y, w, h, out); return true;
        default: return false;
    }
}
} // namespace

// Brings a texel coordinate into 0..size - 1, either by holding it at the edge (clamp nonzero) or
// by repeating the image. A size of 0 gives 0 in both modes, which avoids a division by zero.
int WrapImageCoordinate(int c, int size, int clamp)
{
    if (clamp)
        return (size < 1 || c < 0) ? 0 : std::min(c, size - 1);
    if (size == 0)
        return 0;
    // C++ division truncates toward zero, so the remainder of a negative value would be negative.
    // Adding enough whole sizes first makes it non-negative: with size 4, -1 becomes 3, and -5
    // becomes -5 + 2 * 4 = 3.
    if (c < 0)
        c = c + (1 - c / size) * size;
    return c % size;
}

// Tells whether DecodeImageRegion may be used for a request. PVRTC qualifies only when the whole
// image is wanted, so the single-pixel and bilinear readers, which pass false, refuse it.
bool IsPiecewiseDecodableFormat(TextureFormat format, bool wholeImage)
{
    switch (format)
    {
        case kTexFormatETC_RGB4: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1: case kTexFormatETC2_RGBA8:
        case kTexFormatETC_RGB4Crunched: case kTexFormatETC2_RGBA8Crunched:
            return true;
        default:
            return IsASTCTextureFormat(format) || (wholeImage && IsPVRTCTextureFormat(format));
    }
}

// Expands one stored pixel to float colour. Colour channels a format lacks read as 1, except that
// Gray8 copies its value to all three; a missing alpha is 1. Half and float values pass through
// without clamping. On false, c is left as it was.
bool ReadPixelAsColor(const uint8_t* p, TextureFormat format, ColorRGBAf& c)
{
    switch (format)
    {
        case kTexFormatAlpha8: c = ColorRGBAf(1, 1, 1, p[0] / 255.0f); return true;
        case kTexFormatARGB4444:
        {
            // The fields are taken from the top of the 16-bit value in name order: 0xF842 has
            // alpha 15, red 8, green 4 and blue 2, so red becomes 8/15, about 0.533.
            const uint16_t v = Load16(p);
            const float s = NearestReciprocal(15);
            c = ColorRGBAf(((v >> 8) & 15) * s, ((v >> 4) & 15) * s, (v & 15) * s, (v >> 12) * s);
            return true;
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t v = Load16(p);
            const float s = NearestReciprocal(15);
            c = ColorRGBAf((v >> 12) * s, ((v >> 8) & 15) * s, ((v >> 4) & 15) * s, (v & 15) * s);
            return true;
        }
        case kTexFormatRGB24: c = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1); return true;
        case kTexFormatBGR24: c = ColorRGBAf(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1); return true;
        case kTexFormatRGBA32: c = ColorFromBytes(p); return true;
        case kTexFormatARGB32: c = ColorRGBAf(p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, p[0] / 255.0f); return true;
        case kTexFormatBGRA32: c = ColorRGBAf(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f); return true;
        case kTexFormatABGR32: c = ColorRGBAf(p[3] / 255.0f, p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f); return true;
        case kTexFormatGray8: c = ColorRGBAf(p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, 1); return true;
        case kTexFormatRGB565:
        {
            // Green has six bits and so its own divisor: a full field of 63 must reach 1 just as
            // 31 does for red and blue.
            const uint16_t v = Load16(p);
            c = ColorRGBAf((v >> 11) * NearestReciprocal(31), ((v >> 5) & 63) * NearestReciprocal(63),
                           (v & 31) * NearestReciprocal(31), 1);
            return true;
        }
        case kTexFormatARGB1555:
        {
            const uint16_t v = Load16(p);
            const float s = NearestReciprocal(31);
            c = ColorRGBAf(((v >> 10) & 31) * s, ((v >> 5) & 31) * s, (v & 31) * s, (v >> 15) ? 1.0f : 0.0f);
            return true;
        }
        case kTexFormatRHalf: c = ColorRGBAf(LoadHalf(p, 0), 1, 1, 1); return true;
        case kTexFormatRFloat: c = ColorRGBAf(LoadFloat(p, 0), 1, 1, 1); return true;
        case kTexFormatRGHalf: c = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1, 1); return true;
        case kTexFormatRGFloat: c = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1, 1); return true;
        case kTexFormatRGBFloat: c = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1); return true;
        case kTexFormatRGBAHalf: c = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3)); return true;
        case kTexFormatRGBAFloat:
            c = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
            return true;
        case kTexFormatARGBFloat:
            c = ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
            return true;
        case kTexFormatRGB9e5Float:
        {
            uint32_t v;
            memcpy(&v, p, 4);
            c = DecodeRGB9E5(v);
            return true;
        }
        default:
            return false;
    }
}

// Stores one colour, for fewer formats than ReadPixelAsColor reads; BGRA32, for one, is refused.
// Integer channels are clamped to 0..1, while half and float channels keep values outside that
// range. At most 16 bytes are written, for RGBAFloat, and none when the result is false.
bool WritePixelFromColor(uint8_t* p, const ColorRGBAf& c, TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: p[0] = static_cast<uint8_t>(QuantizeUnit(c.a, 255)); return true;
        case kTexFormatRGB24:
            p[0] = static_cast<uint8_t>(QuantizeUnit(c.r, 255));
            p[1] = static_cast<uint8_t>(QuantizeUnit(c.g, 255));
            p[2] = static_cast<uint8_t>(QuantizeUnit(c.b, 255));
            return true;
        case kTexFormatRGBA32:
            p[0] = static_cast<uint8_t>(QuantizeUnit(c.r, 255));
            p[1] = static_cast<uint8_t>(QuantizeUnit(c.g, 255));
            p[2] = static_cast<uint8_t>(QuantizeUnit(c.b, 255));
            p[3] = static_cast<uint8_t>(QuantizeUnit(c.a, 255));
            return true;
        case kTexFormatARGB32:
            p[0] = static_cast<uint8_t>(QuantizeUnit(c.a, 255));
            p[1] = static_cast<uint8_t>(QuantizeUnit(c.r, 255));
            p[2] = static_cast<uint8_t>(QuantizeUnit(c.g, 255));
            p[3] = static_cast<uint8_t>(QuantizeUnit(c.b, 255));
            return true;
        case kTexFormatRGB565:
        {
            // Each field is limited to its own maximum before shifting, so a channel above 1
            // cannot spill into its neighbour. Pure red gives 31 << 11 = 0xF800.
            const uint16_t v = static_cast<uint16_t>((QuantizeUnit(c.r, 31) << 11) | (QuantizeUnit(c.g, 63) << 5) |
                                                     QuantizeUnit(c.b, 31));
            memcpy(p, &v, 2);
            return true;
        }
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        {
            const int count = format == kTexFormatRHalf ? 1 : (format == kTexFormatRGHalf ? 2 : 4);
            for (int i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalfRounded(c[i]);
                memcpy(p + i * 2, &h, 2);
            }
            return true;
        }
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        {
            const int count = format == kTexFormatRFloat ? 1 : (format == kTexFormatRGFloat ? 2 : 4);
            for (int i = 0; i < count; ++i)
                memcpy(p + i * 4, &c[i], 4);
            return true;
        }
        case kTexFormatRGB9e5Float:
        {
            const uint32_t v = EncodeRGB9E5(c);
            memcpy(p, &v, 4);
            return true;
        }
        default:
            return false;
    }
}

// Packs three 9-bit mantissas that share one 5-bit exponent, chosen from the largest channel;
// smaller channels lose precision accordingly, and alpha is dropped. For a largest channel of 1.0,
// e is 0 and the scale 1/256, so it is stored as mantissa 256 with exponent 16.
uint32_t EncodeRGB9E5(const ColorRGBAf& color)
{
    // The largest value the layout can hold: mantissa 511 times the top scale of 128. Clamping to
    // it keeps the stored exponent within 31.
    const float kMax = 65408.0f;
    // The negated test sends not-a-number to 0 along with negative values.
    auto clampChannel = [&](float v) { return !(v > 0.0f) ? 0.0f : std::min(v, kMax); };
    const float r = clampChannel(color.r), g = clampChannel(color.g), b = clampChannel(color.b);
    const float m = std::max({r, g, b});
    uint32_t bits;
    memcpy(&bits, &m, 4);
    // The exponent is read straight from the float's bits, which gives the power of two at or
    // below m without a logarithm. The floor of -16 maps zero and very small values to a stored
    // exponent of 0.
    int e = std::max(-16, static_cast<int>((bits >> 23) & 0xFF) - 127);
    float scale = std::ldexp(1.0f, e - 8);
    // Rounding can push the largest mantissa to 512, which needs a tenth bit. For m = 1.999,
    // 511.744 rounds to 512, so the scale doubles and the mantissa becomes 256; without this step
    // the mask below would turn it into 0.
    if (std::floor(m / scale + 0.5f) == 512.0f)
    {
        scale *= 2.0f;
        e += 1;
    }
    auto mantissa = [&](float v) { return static_cast<uint32_t>(std::floor(v / scale + 0.5f)) & 0x1FF; };
    return mantissa(r) | (mantissa(g) << 9) | (mantissa(b) << 18) | (static_cast<uint32_t>(e + 16) << 27);
}

ColorRGBAf DecodeRGB9E5(uint32_t v)
{
    // The 24 is the bias of 16 plus the 8 that the encoder takes off the exponent: a stored 16
    // gives 1/256, and mantissa 256 then reads as 1.0.
    const float scale = std::ldexp(1.0f, static_cast<int>(v >> 27) - 24);
    return ColorRGBAf((v & 0x1FF) * scale, ((v >> 9) & 0x1FF) * scale, ((v >> 18) & 0x1FF) * scale, 1.0f);
}

// Does no bounds check; x and y must lie inside the view. The pixel test comes first so that no
// address is computed from an empty view.
ColorRGBAf GetImagePixel(const ImageReference& view, int x, int y)
{
    ColorRGBAf c;
    if (!view.HasPixels() || !ReadPixelAsColor(view.GetRowPtr(y) + static_cast<intptr_t>(x) * GetBytesPerPixel(view.format),
                                                view.format, c))
    {
        ErrorString(kUnsupportedRead);
        return kFailureColor;
    }
    return c;
}

// Reads one pixel after bringing out-of-range coordinates into the image. For block formats every
// call decodes the block around the pixel, and for crunched data it unpacks the image again, so
// GetImagePixels suits many neighbouring pixels better.
ColorRGBAf GetImagePixelWrapped(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format,
                                int clampX, int clampY, int x, int y)
{
    if (x < 0 || x >= width)
        x = WrapImageCoordinate(x, width, clampX);
    if (y < 0 || y >= height)
        y = WrapImageCoordinate(y, height, clampY);
    if (IsPiecewiseDecodableFormat(format, false))
    {
        DecodedImageRegion region;
        if (!DecodeImageRegion(pixels, dataSize, width, height, format, x, y, 1, 1, region))
            return kFailureColor;
        return ColorFromBytes(region.image.GetRowPtr(region.offsetY) + region.offsetX * 4);
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedRead);
        return kFailureColor;
    }
    // The const is cast away only because an image view holds a mutable pointer; the view is used
    // just for reading.
    const ImageReference view = MakeImageView(width, height, ComputeRowBytes(width, format), format, const_cast<uint8_t*>(pixels));
    return GetImagePixel(view, x, y);
}

namespace
{
// A sample position in texels that converts to int safely: not-a-number
// reads as 0, and positions beyond any image saturate at 2^30 (room left for
// the neighbour one texel further).
float SafeTexelPosition(float f)
{
    const float kLimit = 1073741824.0f;
    return f == f ? std::clamp(f, -kLimit, kLimit) : 0.0f;
}
} // namespace

// Blends the four texels around (u * width, v * height). No half-texel shift is applied, so texel
// x sits exactly at u = x / width: with width 4, u = 0.375 gives 1.5, an even mix of texels 1 and
// 2.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format,
                                 int clampU, int clampV, float u, float v)
{
    const float fx = SafeTexelPosition(static_cast<float>(width) * u);
    const float fy = SafeTexelPosition(static_cast<float>(height) * v);
    // Conversion to int truncates toward zero, so negative positions are first moved down by
    // almost 1 to act as a floor. For -0.25 this gives x0 = -1 and tx = 0.75, which keeps the
    // weight within 0..1.
    const int x0 = static_cast<int>(fx >= 0.0f ? fx : fx - 0.99999994f);
    const int y0 = static_cast<int>(fy >= 0.0f ? fy : fy - 0.99999994f);
    const float tx = fx - static_cast<float>(x0);
    const float ty = fy - static_cast<float>(y0);
    ColorRGBAf c[4]; // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    const int sx[4] = {x0, x0 + 1, x0, x0 + 1};
    const int sy[4] = {y0, y0, y0 + 1, y0 + 1};
    if (IsPiecewiseDecodableFormat(format, false))
    {
        // With all four texels inside the image, one 2x2 request decodes the needed blocks once;
        // its row-by-row output matches the order of c.
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
        {
            if (!GetImagePixels(pixels, dataSize, width, height, format, x0, y0, 2, 2, c))
                return kFailureColor;
        }
        else
        {
            // Across an edge the four texels may lie on opposite sides of the image, so each is
            // fetched by itself. The coordinates are wrapped here already, which leaves the
            // callee's own wrapping with nothing to do.
            for (int i = 0; i < 4; ++i)
                c[i] = GetImagePixelWrapped(pixels, dataSize, width, height, format, clampU, clampV,
                                            WrapImageCoordinate(sx[i], width, clampU), WrapImageCoordinate(sy[i], height, clampV));
        }
    }
    else if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedRead);
        return kFailureColor;
    }
    else
    {
        const ImageReference view = MakeImageView(width, height, ComputeRowBytes(width, format), format, const_cast<uint8_t*>(pixels));
        for (int i = 0; i < 4; ++i)
        {
            int x = sx[i], y = sy[i];
            if (x < 0 || x >= width || y < 0 || y >= height)
            {
                // Both axes are wrapped even if only one is outside; a coordinate already in range
                // comes back unchanged.
                x = WrapImageCoordinate(x, width, clampU);
                y = WrapImageCoordinate(y, height, clampV);
            }
            c[i] = GetImagePixel(view, x, y);
        }
    }
    return (c[0] * (1.0f - tx) + c[1] * tx) * (1.0f - ty) + (c[2] * (1.0f - tx) + c[3] * tx) * ty;
}

// Reads a rectangle into out as w * h colours, packed row by row from the row y. When it returns
// false, out has not been written.
bool GetImagePixels(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                    int w, int h, ColorRGBAf* out)
{
    if (!CheckReadRectangle(width, height, format, x, y, w, h))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        DecodedImageRegion region;
        if (!DecodeImageRegion(pixels, dataSize, width, height, format, x, y, w, h, region))
            return false;
        for (int j = 0; j < h; ++j)
        {
            // The decoded region starts at a block boundary, so the offsets skip the extra pixels
            // before the requested corner.
            const uint8_t* row = region.image.GetRowPtr(region.offsetY + j) + region.offsetX * 4;
            for (int i = 0; i < w; ++i)
                out[j * w + i] = ColorFromBytes(row + i * 4);
        }
        return true;
    }
    if (!IsTable2Format(format))
    {
        ErrorString(kUnsupportedRead);
        return false;
    }
    const int bpp = GetBytesPerPixel(format);
    const size_t rowBytes = static_cast<size_t>(ComputeRowBytes(width, format));
    // Four bytes a pixel: the same floats as the general read's division.
    if (ReadFourByteRows(format, pixels, rowBytes, x, y, w, h, out))
        return true;
    for (int j = 0; j < h; ++j)
    {
        const uint8_t* row = pixels + (y + j) * rowBytes + static_cast<size_t>(x) * bpp;
        for (int i = 0; i < w; ++i)
            ReadPixelAsColor(row + i * bpp, format, out[j * w + i]);
    }
    return true;
}

// The byte counterpart of GetImagePixels. 8-bit channels are copied without passing through float,
// so they arrive exactly as stored.
bool GetImagePixels32(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                      int w, int h, ColorRGBA32* out)
{
    if (!CheckReadRectangle(width, height, format, x, y, w, h))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        DecodedImageRegion region;
        if (!DecodeImageRegion(pixels, dataSize, width, height, format, x, y, w, h, region))
            return false;
        // Whole rows can be copied because decoded RGBA32 pixels and ColorRGBA32 share the same
        // four-byte layout.
        for (int j = 0; j < h; ++j)
            memcpy(out + j * w, region.image.GetRowPtr(region.offsetY + j) + region.offsetX * 4, static_cast<size_t>(w) * 4);
        return true;
    }
    const int bpp = GetBytesPerPixel(format);
    const size_t rowBytes = static_cast<size_t>(ComputeRowBytes(width, format));
    // The format is settled before the loop so that a refused read leaves out untouched. Formats
    // let through here without a case of their own below must be readable by ReadPixelAsColor.
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatBGRA32: case kTexFormatRGB565: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
            break;
        default:
            ErrorString(kUnsupportedRead);
            return false;
    }
    for (int j = 0; j < h; ++j)
    {
        const uint8_t* row = pixels + (y + j) * rowBytes + static_cast<size_t>(x) * bpp;
        for (int i = 0; i < w; ++i)
        {
            const uint8_t* p = row + i * bpp;
            ColorRGBA32& o = out[j * w + i];
            switch (format)
            {
                case kTexFormatAlpha8: o = ColorRGBA32(255, 255, 255, p[0]); break;
                case kTexFormatRGB24: o = ColorRGBA32(p[0], p[1], p[2], 255); break;
                case kTexFormatRGBA32: o = ColorRGBA32(p[0], p[1], p[2], p[3]); break;
                case kTexFormatARGB32: o = ColorRGBA32(p[1], p[2], p[3], p[0]); break;
                case kTexFormatBGRA32: o = ColorRGBA32(p[2], p[1], p[0], p[3]); break;
                case kTexFormatRGB565:
                {
                    const uint16_t v = Load16(p);
                    const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                    // Repeating the top bits in the freed low bits spreads the field over the full
                    // byte range: red 31 gives 248 | 7 = 255 and red 16 gives 128 | 4 = 132. A
                    // plain shift would stop at 248.
                    o = ColorRGBA32(static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                                    static_cast<uint8_t>((b << 3) | (b >> 2)), 255);
                    break;
                }
                default:
                {
                    ColorRGBAf c;
                    ReadPixelAsColor(p, format, c);
                    o = ColorRGBA32(c);
                    break;
                }
            }
        }
    }
    return true;
}

// Stores colours, packed row by row, into a rectangle of an uncompressed image. All checks come
// before the first write, so a refused call leaves the image unchanged.
bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h,
                    int colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Compared in 64 bits: 65536 * 65536 would not fit an int, and a wrapped product could let a
    // short array through.
    if (static_cast<int64_t>(colorCount) < static_cast<int64_t>(w) * h)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(y) + h > height || int64_t(x) + w > width)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // A trial write into a local buffer, sized for the largest pixel, asks whether the format can
    // be written at all. Reading colors[0] needs the earlier checks, which guarantee at least one
    // colour.
    uint8_t probe[16];
    if (pixels == nullptr || !WritePixelFromColor(probe, colors[0], format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    const int bpp = GetBytesPerPixel(format);
    const size_t rowBytes = static_cast<size_t>(ComputeRowBytes(width, format));
    for (int j = 0; j < h; ++j)
    {
        uint8_t* row = pixels + (y + j) * rowBytes + static_cast<size_t>(x) * bpp;
        for (int i = 0; i < w; ++i)
            WritePixelFromColor(row + i * bpp, colors[j * w + i], format);
    }
    return true;
}

// Decodes at least the requested rectangle into region.image, often more, and sets the offsets to
// the place of (x, y) within it. It does not compare the rectangle with the image size, so callers
// must pass coordinates already inside.
bool DecodeImageRegion(const uint8_t* pixels, size_t dataSize, int width, int height, TextureFormat format, int x, int y,
                       int w, int h, DecodedImageRegion& region)
{
    if (pixels == nullptr || width < 1 || height < 1 || w < 1 || h < 1)
        return false;
    // PVRTC blocks depend on their neighbours, so the entire image is decoded and the offsets are
    // simply x and y.
    if (IsPVRTCTextureFormat(format))
    {
        region.image.Reinitialize(width, height, kTexFormatRGBA32, true);
        region.offsetX = x;
        region.offsetY = y;
        return region.image.HasPixels() &&
               DecompressNativeTextureFormat(format, kTexFormatRGBA32, width, height, pixels, dataSize, width, height,
                                             region.image.pixels);
    }
    if (IsCrunchedTextureFormat(format))
    {
        // Crunched data is decrunched to its plain blocks before they are read.
        uint64_t size = dataSize;
        // Size and format start as those of the packed data and are read again after unpacking,
        // when the recursive call needs those of the plain blocks.
        TextureFormat decoded = format;
        uint8_t* blocks = DecompressCrunch(pixels, size, decoded, 1, width, height, 1, kMemTempAlloc);
        if (blocks == nullptr)
            return false;
        const bool ok = DecodeImageRegion(blocks, static_cast<size_t>(size), width, height, decoded, x, y, w, h, region);
        // The blocks can be released whether or not decoding worked, because the region keeps its
        // pixels in its own image.
        VELMO_FREE(kMemTempAlloc, blocks);
        return ok;
    }
    const int edge = RegionBlockEdge(format);
    // Widens the rectangle to whole blocks, the start down and the end up. With an edge of 4, x =
    // 3 and w = 2 give x0 = 0 and x1 = 8: two blocks are decoded and offsetX is 3.
    const int x0 = x / edge * edge;
    const int y0 = y / edge * edge;
    const int x1 = (x + w + edge - 1) / edge * edge;
    const int y1 = (y + h + edge - 1) / edge * edge;
    region.offsetX = x - x0;
    region.offsetY = y - y0;
    return DecodeBlockRegion(pixels, dataSize, width, format, x0, y0, x1 - x0, y1 - y0, region.image);
}
