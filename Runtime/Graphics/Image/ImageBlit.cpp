/*
 * Copies, converts and rescales pixels between two image views. BlitImage clips an offset copy
 * itself and otherwise hands over to Remap or, for the high-quality mode, to BlitHighQuality. Row
 * conversion runs through RGBA8 or RGBA float: a RowConverter chains an unpack kernel, a bridge
 * between the two and a pack kernel, picked from the format tables. Scaled copies run fixed-point
 * kernels row by row in one working format, converting rows before or after. High-quality ones
 * resize a whole image in a working format, with temporary images where the formats differ.
 */
#include "Runtime/Graphics/Image/ImageBlit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <stb/stb_image_resize.h>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// One step of a row conversion; count is in pixels, not bytes. There is no context argument, so
// whatever a kernel needs to know about its format has to be a template argument or built in.
typedef void (*RowKernel)(void* dst, const void* src, int count);

// ---------------------------------------------------------------------------
// Luminance of 8-bit red, green and blue.

struct LuminanceTable
{
    // Indexed by channel value first, then by channel (0 red, 1 green, 2 blue), each entry already
    // multiplied by that channel's weight.
    uint8_t entries[256][3];
    LuminanceTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            const float v = static_cast<float>(i);
            // Each product is cut to a whole number on its own. The largest entries are 76, 149
            // and 29, so the three added together reach at most 254 and fit a byte.
            entries[i][0] = static_cast<uint8_t>(v * 0.29899999499320984f);
            entries[i][1] = static_cast<uint8_t>(v * 0.5870000123977661f);
            entries[i][2] = static_cast<uint8_t>(v * 0.11400000005960464f);
        }
    }
};

const LuminanceTable& Luminance()
{
    static const LuminanceTable table; // one-time fill, safe across threads
    return table;
}

// ---------------------------------------------------------------------------
// Integer formats to and from RGBA8 (bytes r, g, b, a).

template<int Bits>
inline uint32_t WidenTo8(uint32_t v)
{
    // Repeats the top bits in the freed low bits, so zero stays 0 and the largest value becomes
    // 255. With 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. A width of 0, for a
    // channel the format lacks, gives 0.
    if constexpr (Bits == 8)
        return v;
    else if constexpr (Bits == 6)
        return (v << 2) | (v >> 4);
    else if constexpr (Bits == 5)
        return (v << 3) | (v >> 2);
    else if constexpr (Bits == 4)
        return v * 17;
    else if constexpr (Bits == 1)
        return v ? 255 : 0;
    else
        return 0;
}

// Builds the pixel word byte by byte, lowest byte first. The result does not depend on the host's
// byte order, p needs no alignment, and exactly BPP bytes are read, so the last pixel of a 3-byte
// row does not read past its end.
template<int BPP>
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v = p[0];
    if constexpr (BPP > 1)
        v |= static_cast<uint32_t>(p[1]) << 8;
    if constexpr (BPP > 2)
        v |= static_cast<uint32_t>(p[2]) << 16;
    if constexpr (BPP > 3)
        v |= static_cast<uint32_t>(p[3]) << 24;
    return v;
}

template<int BPP>
inline void StoreWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    if constexpr (BPP > 1)
        p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (BPP > 2)
        p[2] = static_cast<uint8_t>(v >> 16);
    if constexpr (BPP > 3)
        p[3] = static_cast<uint8_t>(v >> 24);
}

// A pixel of BPP bytes described as a little-endian word: a bit width and a shift for red, green,
// blue and alpha in turn. Width 0 marks a channel the format does not store.
template<int BPP, int RB, int RS, int GB, int GS, int BB, int BS, int AB, int AS>
struct IntLayout
{
    static void Unpack(void* dstRow, const void* srcRow, int count)
    {
        uint8_t* d = static_cast<uint8_t*>(dstRow);
        const uint8_t* s = static_cast<const uint8_t*>(srcRow);
        for (int i = 0; i < count; ++i, s += BPP, d += 4)
        {
            const uint32_t w = LoadWord<BPP>(s);
            d[0] = static_cast<uint8_t>(WidenTo8<RB>((w >> RS) & ((1u << RB) - 1)));
            d[1] = static_cast<uint8_t>(WidenTo8<GB>((w >> GS) & ((1u << GB) - 1)));
            d[2] = static_cast<uint8_t>(WidenTo8<BB>((w >> BS) & ((1u << BB) - 1)));
            // A format without alpha unpacks as opaque, while a missing colour channel unpacks as
            // 0. An Alpha8 pixel therefore becomes (0, 0, 0, a).
            d[3] = AB == 0 ? 255 : static_cast<uint8_t>(WidenTo8<AB>((w >> AS) & ((1u << AB) - 1)));
        }
    }
    // Keeps the top bits of each byte and drops the rest without rounding. Since WidenTo8 leaves
    // the stored bits on top, unpacking and packing again restores the value: 5-bit 16 widens to
    // 132, and 132 >> 3 is 16. One-bit alpha is set from 128 upwards.
    static void Pack(void* dstRow, const void* srcRow, int count)
    {
        uint8_t* d = static_cast<uint8_t*>(dstRow);
        const uint8_t* s = static_cast<const uint8_t*>(srcRow);
        for (int i = 0; i < count; ++i, s += 4, d += BPP)
        {
            uint32_t w = 0;
            if constexpr (RB > 0)
                w |= (static_cast<uint32_t>(s[0]) >> (8 - RB)) << RS;
            if constexpr (GB > 0)
                w |= (static_cast<uint32_t>(s[1]) >> (8 - GB)) << GS;
            if constexpr (BB > 0)
                w |= (static_cast<uint32_t>(s[2]) >> (8 - BB)) << BS;
            if constexpr (AB > 0)
                w |= (static_cast<uint32_t>(s[3]) >> (8 - AB)) << AS;
            StoreWord<BPP>(d, w);
        }
    }
};

// In the 24- and 32-bit layouts the names follow the bytes in memory, so ARGB32 has alpha at shift
// 0, the first byte. In the 16-bit layouts they run from the top bit down, so ARGB4444 has alpha
// at shift 12.
typedef IntLayout<1, 0, 0, 0, 0, 0, 0, 8, 0> LayoutAlpha8;
typedef IntLayout<2, 4, 8, 4, 4, 4, 0, 4, 12> LayoutARGB4444;
typedef IntLayout<3, 8, 0, 8, 8, 8, 16, 0, 0> LayoutRGB24;
typedef IntLayout<4, 8, 8, 8, 16, 8, 24, 8, 0> LayoutARGB32;
typedef IntLayout<2, 5, 11, 6, 5, 5, 0, 0, 0> LayoutRGB565;
typedef IntLayout<3, 8, 16, 8, 8, 8, 0, 0, 0> LayoutBGR24;
typedef IntLayout<2, 4, 12, 4, 8, 4, 4, 4, 0> LayoutRGBA4444;
typedef IntLayout<4, 8, 16, 8, 8, 8, 0, 8, 24> LayoutBGRA32;
typedef IntLayout<4, 8, 24, 8, 16, 8, 8, 8, 0> LayoutABGR32;
typedef IntLayout<2, 5, 10, 5, 5, 5, 0, 1, 15> LayoutARGB1555;

void UnpackGray8(void* dstRow, const void* srcRow, int count)
{
    uint8_t* d = static_cast<uint8_t*>(dstRow);
    const uint8_t* s = static_cast<const uint8_t*>(srcRow);
    for (int i = 0; i < count; ++i, d += 4)
    {
        d[0] = d[1] = d[2] = s[i];
        d[3] = 255;
    }
}

// Adds three table entries per pixel and ignores alpha. White gives 76 + 149 + 29 = 254, so a gray
// value sent through RGBA8 and back can come out slightly darker.
void PackGray8(void* dstRow, const void* srcRow, int count)
{
    const LuminanceTable& lum = Luminance();
    uint8_t* d = static_cast<uint8_t*>(dstRow);
    const uint8_t* s = static_cast<const uint8_t*>(srcRow);
    for (int i = 0; i < count; ++i, s += 4)
        d[i] = static_cast<uint8_t>(lum.entries[s[0]][0] + lum.entries[s[1]][1] + lum.entries[s[2]][2]);
}

struct IntFormatKernels
{
    TextureFormat format;
    RowKernel unpack; // null: the format is RGBA8 itself
    RowKernel pack;
};

// A format is convertible if it is listed here or in kFloatFormats. A new integer format needs
// both kernels; the null pair on RGBA32 tells RowConverter::Build to add no step for that side.
const IntFormatKernels kIntFormats[] = {
    {kTexFormatGray8, &UnpackGray8, &PackGray8},
    {kTexFormatAlpha8, &LayoutAlpha8::Unpack, &LayoutAlpha8::Pack},
    {kTexFormatRGB565, &LayoutRGB565::Unpack, &LayoutRGB565::Pack},
    {kTexFormatRGB24, &LayoutRGB24::Unpack, &LayoutRGB24::Pack},
    {kTexFormatARGB1555, &LayoutARGB1555::Unpack, &LayoutARGB1555::Pack},
    {kTexFormatARGB4444, &LayoutARGB4444::Unpack, &LayoutARGB4444::Pack},
    {kTexFormatARGB32, &LayoutARGB32::Unpack, &LayoutARGB32::Pack},
    {kTexFormatBGR24, &LayoutBGR24::Unpack, &LayoutBGR24::Pack},
    {kTexFormatABGR32, &LayoutABGR32::Unpack, &LayoutABGR32::Pack},
    {kTexFormatRGBA4444, &LayoutRGBA4444::Unpack, &LayoutRGBA4444::Pack},
    {kTexFormatBGRA32, &LayoutBGRA32::Unpack, &LayoutBGRA32::Pack},
    {kTexFormatRGBA32, nullptr, nullptr},
};

// Null means the format is not an integer format known here; callers use that as the test for
// support.
const IntFormatKernels* FindIntFormat(TextureFormat format)
{
    for (const IntFormatKernels& k : kIntFormats)
        if (k.format == format)
            return &k;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Float and half formats to and from RGBA float.

float ByteScale()
{
    const uint32_t bits = 0x3B808081u; // nearest float to 1/255
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

inline uint8_t FloatToByte(float v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0
    // instead of reaching the cast. Above zero the value is capped at 1 and rounded: 0.5 gives
    // 127.5 + 0.5 = 128.
    if (!(v >= 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f);
}

void RGBA8ToFloat(void* dstRow, const void* srcRow, int count)
{
    // With this scale 255 rounds to exactly 1.0, and FloatToByte turns each scaled byte back into
    // the value it came from.
    const float scale = ByteScale();
    float* d = static_cast<float*>(dstRow);
    const uint8_t* s = static_cast<const uint8_t*>(srcRow);
    for (int i = 0; i < count * 4; ++i)
        d[i] = s[i] * scale;
}

void FloatToRGBA8(void* dstRow, const void* srcRow, int count)
{
    uint8_t* d = static_cast<uint8_t*>(dstRow);
    const float* s = static_cast<const float*>(srcRow);
    for (int i = 0; i < count * 4; ++i)
        d[i] = FloatToByte(s[i]);
}

// Elements in storage order: indices into r, g, b, a.
struct FloatLayout
{
    TextureFormat format;
    bool half;
    int elements;
    // For ARGBFloat this is {3, 0, 1, 2}: the first stored element is alpha, the second red.
    // Entries from `elements` on are not read.
    int channel[4];
};

// The position of a row is the template index of its kernels in kFloatUnpack and kFloatPack.
// Inserting, removing or reordering rows means changing both arrays to match, or formats would be
// read with another format's layout.
const FloatLayout kFloatFormats[] = {
    {kTexFormatRFloat, false, 1, {0}},
    {kTexFormatRGFloat, false, 2, {0, 1}},
    {kTexFormatRGBFloat, false, 3, {0, 1, 2}},
    {kTexFormatRGBAFloat, false, 4, {0, 1, 2, 3}},
    {kTexFormatARGBFloat, false, 4, {3, 0, 1, 2}},
    {kTexFormatRHalf, true, 1, {0}},
    {kTexFormatRGHalf, true, 2, {0, 1}},
    {kTexFormatRGBAHalf, true, 4, {0, 1, 2, 3}},
};

const FloatLayout* FindFloatFormat(TextureFormat format)
{
    for (const FloatLayout& f : kFloatFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

template<int Index>
void UnpackFloatFormat(void* dstRow, const void* srcRow, int count)
{
    const FloatLayout& layout = kFloatFormats[Index];
    float* d = static_cast<float*>(dstRow);
    for (int i = 0; i < count; ++i, d += 4)
    {
        // Channels the format does not store read as 1, colour as well as alpha, unlike the
        // integer layouts, where missing colour is 0. An RFloat pixel of 0.25 becomes (0.25, 1, 1,
        // 1).
        d[0] = d[1] = d[2] = d[3] = 1.0f;
        for (int e = 0; e < layout.elements; ++e)
        {
            float v;
            if (layout.half)
            {
                uint16_t h;
                // Copied through memcpy because a row pointer carries no promise of alignment for
                // 16-bit or float access.
                memcpy(&h, static_cast<const uint8_t*>(srcRow) + (i * layout.elements + e) * 2, 2);
                v = HalfToFloat(h);
            }
            else
                memcpy(&v, static_cast<const uint8_t*>(srcRow) + (i * layout.elements + e) * 4, 4);
            d[layout.channel[e]] = v;
        }
    }
}

// Writes just the channels the format stores, without clamping. A one-channel format takes red as
// it is; no luminance is computed, in contrast to PackGray8.
template<int Index>
void PackFloatFormat(void* dstRow, const void* srcRow, int count)
{
    const FloatLayout& layout = kFloatFormats[Index];
    const float* s = static_cast<const float*>(srcRow);
    for (int i = 0; i < count; ++i, s += 4)
    {
        for (int e = 0; e < layout.elements; ++e)
        {
            const float v = s[layout.channel[e]];
            if (layout.half)
            {
                const uint16_t h = FloatToHalfRounded(v);
                memcpy(static_cast<uint8_t*>(dstRow) + (i * layout.elements + e) * 2, &h, 2);
            }
            else
                memcpy(static_cast<uint8_t*>(dstRow) + (i * layout.elements + e) * 4, &v, 4);
        }
    }
}

// Entry i must be the kernel instantiated for row i of kFloatFormats, since FloatIndex is used
// directly as the subscript.
const RowKernel kFloatUnpack[8] = {&UnpackFloatFormat<0>, &UnpackFloatFormat<1>, &UnpackFloatFormat<2>,
                                   &UnpackFloatFormat<3>, &UnpackFloatFormat<4>, &UnpackFloatFormat<5>,
                                   &UnpackFloatFormat<6>, &UnpackFloatFormat<7>};
const RowKernel kFloatPack[8] = {&PackFloatFormat<0>, &PackFloatFormat<1>, &PackFloatFormat<2>,
                                 &PackFloatFormat<3>, &PackFloatFormat<4>, &PackFloatFormat<5>,
                                 &PackFloatFormat<6>, &PackFloatFormat<7>};

// Valid only for a format that is in kFloatFormats; otherwise it would subtract from a null
// pointer. Build calls it after its own lookup has succeeded.
int FloatIndex(TextureFormat format) { return static_cast<int>(FindFloatFormat(format) - kFloatFormats); }

bool IsFloatOrHalf(TextureFormat format) { return IsHalfTextureFormat(format) || IsFloatTextureFormat(format); }

// ---------------------------------------------------------------------------
// A row converter: up to three kernels through intermediate rows that grow
// with the longest row seen.

class RowConverter
{
public:
    RowConverter() = default;
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    // Must return true before Convert is used: a failed Build leaves the chain empty, which
    // Convert takes to be a plain RGBA32 copy. It may be called again to set up another pair of
    // formats.
    bool Build(TextureFormat source, TextureFormat destination);
    void Convert(void* dst, const void* src, int count);

private:
    // Appends without checking for room. Build adds at most one kernel in each of its three steps,
    // which is what the array size of 3 relies on.
    void Add(RowKernel kernel, int outputBytesPerPixel)
    {
        m_Kernels[m_Count] = kernel;
        m_OutputBytes[m_Count] = outputBytesPerPixel;
        ++m_Count;
    }

    RowKernel m_Kernels[3] = {};
    int m_OutputBytes[3] = {};
    int m_Count = 0;
    std::unique_ptr<uint8_t[]> m_Scratch[2];
    // Counted in pixels, not bytes; it holds for both scratch rows.
    int m_ScratchCapacity = 0;
};

bool RowConverter::Build(TextureFormat source, TextureFormat destination)
{
    m_Count = 0;
    const IntFormatKernels* intSource = FindIntFormat(source);
    const IntFormatKernels* intDestination = FindIntFormat(destination);
    const bool floatSource = FindFloatFormat(source) != nullptr;
    const bool floatDestination = FindFloatFormat(destination) != nullptr;
    // Both ends must be known before anything is added. The branches below depend on it: when a
    // side is not float, its integer entry is certain to be non-null and can be dereferenced.
    if ((intSource == nullptr && !floatSource) || (intDestination == nullptr && !floatDestination))
        return false;
    if (floatSource)
        Add(kFloatUnpack[FloatIndex(source)], 16);
    else if (intSource->unpack != nullptr)
        Add(intSource->unpack, 4);
    // Joins the two intermediate forms when the ends differ in kind. RGBAHalf to RGB565 becomes
    // three steps: unpack to RGBA float, FloatToRGBA8, pack to 565. RGB24 to RGB565 skips this one
    // and has two.
    if (floatSource && !floatDestination)
        Add(&FloatToRGBA8, 4);
    else if (!floatSource && floatDestination)
        Add(&RGBA8ToFloat, 16);
    if (floatDestination)
        Add(kFloatPack[FloatIndex(destination)], 0);
    else if (intDestination->pack != nullptr)
        Add(intDestination->pack, 0);
    return true;
}

void RowConverter::Convert(void* dst, const void* src, int count)
{
    if (m_Count == 0) // RGBA32 to RGBA32
    {
        memcpy(dst, src, static_cast<size_t>(count) * 4);
        return;
    }
    // A single kernel goes straight from source to destination, so scratch rows are needed only
    // for longer chains. They grow but do not shrink, which lets one converter serve all rows of
    // an image with one allocation.
    if (m_Count > 1 && count > m_ScratchCapacity)
    {
        for (int i = 0; i < 2; ++i)
        {
            // 16 bytes hold one RGBA float pixel, the widest intermediate form, so the same rows
            // serve RGBA8 as well. One extra pixel follows the row and is zeroed; for 256 pixels
            // that makes 4112 bytes.
            m_Scratch[i].reset(new uint8_t[static_cast<size_t>(count + 1) * 16]);
            memset(m_Scratch[i].get() + static_cast<size_t>(count) * 16, 0, 16);
        }
        m_ScratchCapacity = count;
    }
    const void* in = src;
    for (int k = 0; k < m_Count; ++k)
    {
        // Alternating the rows keeps a kernel from overwriting its own input: step 0 writes row 0,
        // step 1 reads row 0 and writes row 1, step 2 reads row 1. The last step writes to the
        // destination.
        void* out = k == m_Count - 1 ? dst : m_Scratch[k & 1].get();
        m_Kernels[k](out, in, count);
        in = out;
    }
}

void LogRemapError(TextureFormat source, TextureFormat destination)
{
    char message[128];
    snprintf(message, sizeof(message), "Remapping between formats %d -> %d is not supported", source, destination);
    ErrorString(message);
}

// ---------------------------------------------------------------------------
// Scaling kernels.

struct ScaleRowJob
{
    uint8_t* dst;
    // The two source rows to blend, already in the kernel's pixel format. They may be the same
    // row, and the point kernels read row0 alone.
    const uint8_t* row0;
    const uint8_t* row1;
    int count;
    int sourceWidth;
    // Source position of the first destination pixel in 16.16 fixed point: the pixel index in the
    // upper 16 bits, the blend weight in the lower 16. xStep is added for each further pixel.
    uint32_t xStart;
    uint32_t xStep;
    uint32_t fraction; // 16-bit vertical weight
};
typedef void (*ScaleKernel)(const ScaleRowJob& job);

// The clamp keeps a position at or beyond the right edge on the last pixel instead of reading past
// the row.
inline int SampleX(uint32_t px, int sourceWidth) { return std::min(static_cast<int>(px >> 16), sourceWidth - 1); }

template<int BPP>
void PointKernel(const ScaleRowJob& job)
{
    uint32_t px = job.xStart;
    for (int i = 0; i < job.count; ++i, px += job.xStep)
        memcpy(job.dst + i * BPP, job.row0 + SampleX(px, job.sourceWidth) * BPP, BPP);
}

// Blends each byte on its own, so the order of the channels does not matter and all formats with
// the same number of 8-bit channels can share an instance.
template<int BPP>
void BilinearBytesKernel(const ScaleRowJob& job)
{
    // Weights are cut to 8 bits and run from 0 to 255 out of 256, so the second sample comes close
    // to full weight but does not reach it.
    const uint32_t wy = job.fraction >> 8;
    uint32_t px = job.xStart;
    for (int i = 0; i < job.count; ++i, px += job.xStep)
    {
        const int x = SampleX(px, job.sourceWidth);
        // On the last column both samples are the same pixel, so the horizontal blend leaves it
        // unchanged.
        const int x1 = std::min(x + 1, job.sourceWidth - 1);
        const uint32_t wx = (px >> 8) & 255;
        const uint8_t* a = job.row0 + x * BPP;
        const uint8_t* b = job.row0 + x1 * BPP;
        const uint8_t* c = job.row1 + x * BPP;
        const uint8_t* d = job.row1 + x1 * BPP;
        uint8_t* out = job.dst + i * BPP;
        for (int k = 0; k < BPP; ++k)
        {
            // The two weights add up to 256, so equal samples keep their exact value and flat
            // areas do not drift. Samples 100 and 200 with wx 128 give (12800 + 25600) >> 8 = 150.
            const uint32_t top = (a[k] * (256 - wx) + b[k] * wx) >> 8;
            const uint32_t bottom = (c[k] * (256 - wx) + d[k] * wx) >> 8;
            out[k] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy) >> 8);
        }
    }
}

// Packed 16-bit fields blended with 2^LevelBits levels.
template<int LevelBits, int FieldCount>
void BilinearFieldsKernel(const ScaleRowJob& job, const int (&shifts)[FieldCount], const uint32_t (&masks)[FieldCount])
{
    const uint32_t levels = 1u << LevelBits;
    // LevelBits sets the precision of the weights, not the width of a field: 565 blends its 6-bit
    // green with 32 levels too. A fraction of 0x8000 becomes 16 of 32.
    const uint32_t wy = job.fraction >> (16 - LevelBits);
    uint32_t px = job.xStart;
    for (int i = 0; i < job.count; ++i, px += job.xStep)
    {
        const int x = SampleX(px, job.sourceWidth);
        const int x1 = std::min(x + 1, job.sourceWidth - 1);
        const uint32_t wx = (px >> (16 - LevelBits)) & (levels - 1);
        const uint32_t a = LoadWord<2>(job.row0 + x * 2), b = LoadWord<2>(job.row0 + x1 * 2);
        const uint32_t c = LoadWord<2>(job.row1 + x * 2), d = LoadWord<2>(job.row1 + x1 * 2);
        uint32_t out = 0;
        for (int f = 0; f < FieldCount; ++f)
        {
            const int s = shifts[f];
            const uint32_t m = masks[f];
            // Each field is moved down to bit 0 before blending, so no carry can run into a
            // neighbouring channel. Red 0 and 31 at wx 16 give 496 >> 5 = 15.
            const uint32_t top = (((a >> s) & m) * (levels - wx) + ((b >> s) & m) * wx) >> LevelBits;
            const uint32_t bottom = (((c >> s) & m) * (levels - wx) + ((d >> s) & m) * wx) >> LevelBits;
            out |= (((top * (levels - wy) + bottom * wy) >> LevelBits) & m) << s;
        }
        StoreWord<2>(job.dst + i * 2, out);
    }
}

void Bilinear565Kernel(const ScaleRowJob& job)
{
    static const int kShifts[3] = {11, 5, 0};
    static const uint32_t kMasks[3] = {31, 63, 31};
    BilinearFieldsKernel<5, 3>(job, kShifts, kMasks);
}

// Serves both ARGB4444 and RGBA4444: the four nibbles are treated alike, so it makes no difference
// which one is alpha.
void Bilinear4444Kernel(const ScaleRowJob& job)
{
    static const int kShifts[4] = {12, 8, 4, 0};
    static const uint32_t kMasks[4] = {15, 15, 15, 15};
    BilinearFieldsKernel<4, 4>(job, kShifts, kMasks);
}

// Null for pixels wider than 4 bytes; RemapScaled then falls back to ARGB32.
ScaleKernel PointKernelFor(int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
        case 1: return &PointKernel<1>;
        case 2: return &PointKernel<2>;
        case 3: return &PointKernel<3>;
        case 4: return &PointKernel<4>;
        default: return nullptr;
    }
}

// ARGB1555 has no kernel of its own and gets null, which sends it through ARGB32 in RemapScaled.
ScaleKernel BilinearKernelFor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatGray8: return &BilinearBytesKernel<1>;
        case kTexFormatRGB565: return &Bilinear565Kernel;
        case kTexFormatRGB24: case kTexFormatBGR24: return &BilinearBytesKernel<3>;
        case kTexFormatARGB4444: case kTexFormatRGBA4444: return &Bilinear4444Kernel;
        case kTexFormatARGB32: case kTexFormatABGR32: case kTexFormatBGRA32: case kTexFormatRGBA32:
            return &BilinearBytesKernel<4>;
        default: return nullptr;
    }
}

struct AxisSteps
{
    uint32_t start;
    uint32_t step;
};

// Shrinking lines up pixel centres, while enlarging or keeping the size lines up the first and
// last pixels. From 4 to 2 the step is 2.0 and the start 0.5, so the first result averages pixels
// 0 and 1. From 3 to 5 the step is 0.5, giving 0, 0.5, 1, 1.5 and 2.
AxisSteps BilinearSteps(int source, int destination)
{
    if (destination < source)
    {
        // Multiplied in 64 bits because source * 65536 leaves the 32-bit range from 32768 pixels
        // on. The step is at least 1.0 here, so half of it minus 0.5 cannot fall below zero.
        const int32_t step = static_cast<int32_t>((static_cast<int64_t>(source) * 65536) / destination);
        return {(static_cast<uint32_t>(step) >> 1) - 32768u, static_cast<uint32_t>(step)};
    }
    // A destination of 1 gets here only with a source of 1; the divisor then avoids a division by
    // zero and the step is 0.
    const int divisor = destination == 1 ? 1 : destination - 1;
    return {0u, static_cast<uint32_t>((static_cast<int64_t>(source - 1) * 65536) / divisor)};
}

// Starts half a step in, so each destination pixel takes the source pixel under its centre. From 2
// to 4 the positions are 0.25, 0.75, 1.25 and 1.75, which pick pixels 0, 0, 1 and 1.
AxisSteps PointSteps(int source, int destination)
{
    const uint32_t step = static_cast<uint32_t>((static_cast<int64_t>(source) * 65536) / destination);
    return {step >> 1, step};
}

// Preference order for bilinear scaling between different formats: the first entry that equals
// either end is the one blended in. Formats with more bits come first, so RGB565 to RGB24 is
// converted first and blended with 8 bits per channel.
const TextureFormat kBilinearWorkingOrder[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32,
                                               kTexFormatRGB24,  kTexFormatBGR24,  kTexFormatRGB565,  kTexFormatARGB4444,
                                               kTexFormatRGBA4444, kTexFormatAlpha8, kTexFormatGray8};

// ---------------------------------------------------------------------------
// Float scaling: per element, in float, for equal formats.

void FloatBilinearScale(const ImageReference& src, const ImageReference& dst)
{
    // Expects both views in the same format, as only the source's is looked up. A format outside
    // kFloatFormats leaves the destination untouched.
    const FloatLayout* layout = FindFloatFormat(src.format);
    if (layout == nullptr)
        return;
    const AxisSteps xs = BilinearSteps(src.width, dst.width);
    const AxisSteps ys = BilinearSteps(src.height, dst.height);
    const int elements = layout->elements;
    // The index counts elements, not pixels or bytes, so callers multiply the column by `elements`
    // first. Halves are widened so that the blend itself runs in float.
    auto load = [&](const uint8_t* row, int index) {
        if (layout->half)
        {
            uint16_t h;
            memcpy(&h, row + index * 2, 2);
            return HalfToFloat(h);
        }
        float f;
        memcpy(&f, row + index * 4, 4);
        return f;
    };
    uint32_t py = ys.start;
    for (int j = 0; j < dst.height; ++j, py += ys.step)
    {
        const int r0 = std::min(static_cast<int>(py >> 16), src.height - 1);
        const int r1 = std::min(r0 + 1, src.height - 1);
        // Uses all 16 fraction bits, unlike the byte kernels, which keep 8.
        const float fy = static_cast<float>(py & 0xFFFF) * (1.0f / 65536.0f);
        const uint8_t* row0 = src.GetRowPtr(r0);
        const uint8_t* row1 = src.GetRowPtr(r1);
        uint8_t* out = dst.GetRowPtr(j);
        uint32_t px = xs.start;
        for (int i = 0; i < dst.width; ++i, px += xs.step)
        {
            const int x = SampleX(px, src.width);
            const int x1 = std::min(x + 1, src.width - 1);
            const float fx = static_cast<float>(px & 0xFFFF) * (1.0f / 65536.0f);
            for (int e = 0; e < elements; ++e)
            {
                const float a = load(row0, x * elements + e), b = load(row0, x1 * elements + e);
                const float c = load(row1, x * elements + e), d = load(row1, x1 * elements + e);
                const float v = (1.0f - fy) * ((1.0f - fx) * a + fx * b) + fy * ((1.0f - fx) * c + fx * d);
                if (layout->half)
                {
                    const uint16_t h = FloatToHalfRounded(v);
                    memcpy(out + (i * elements + e) * 2, &h, 2);
                }
                else
                    memcpy(out + (i * elements + e) * 4, &v, 4);
            }
        }
    }
}

void ConvertRows(RowConverter& converter, const ImageReference& src, const ImageReference& dst)
{
    // Only the area common to both images is converted; destination pixels outside it keep their
    // contents.
    const int w = std::min(src.width, dst.width);
    const int h = std::min(src.height, dst.height);
    for (int y = 0; y < h; ++y)
        converter.Convert(dst.GetRowPtr(y), src.GetRowPtr(y), w);
}

bool ConvertImage(const ImageReference& src, const ImageReference& dst)
{
    RowConverter converter;
    if (!converter.Build(src.format, dst.format))
    {
        LogRemapError(src.format, dst.format);
        return false;
    }
    ConvertRows(converter, src, dst);
    return true;
}

// Handles pairs with at least one float or half end. Unscaled pairs are a plain conversion; scaled
// ones are blended in the float format, whichever side that is.
void RemapFloat(const ImageReference& src, const ImageReference& dst, bool scale)
{
    const bool floatSource = IsFloatOrHalf(src.format);
    const bool floatDestination = IsFloatOrHalf(dst.format);
    if (floatSource && floatDestination)
    {
        if (!scale)
        {
            ConvertImage(src, dst);
            return;
        }
        if (src.format != dst.format)
        {
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        FloatBilinearScale(src, dst);
        return;
    }
    const TextureFormat intFormat = floatSource ? dst.format : src.format;
    // Both ends are looked up before any temporary image is allocated, so an unsupported pair is
    // logged and leaves the destination unchanged.
    if (FindIntFormat(intFormat) == nullptr || FindFloatFormat(floatSource ? src.format : dst.format) == nullptr)
    {
        LogRemapError(src.format, dst.format);
        return;
    }
    if (!scale)
    {
        ConvertImage(src, dst);
        return;
    }
    if (floatSource)
    {
        // Scaling comes before the conversion, so values outside 0 to 1 enter the blend at full
        // size and are clamped afterwards by FloatToRGBA8.
        OwnedImage scaled(dst.width, dst.height, src.format);
        FloatBilinearScale(src, scaled);
        ConvertImage(scaled, dst);
    }
    else
    {
        // For an integer source the order is reversed: the whole source is first converted to the
        // destination's float format, then scaled straight into the destination.
        OwnedImage converted(src.width, src.height, dst.format);
        ConvertImage(src, converted);
        FloatBilinearScale(converted, dst);
    }
}

void RemapScaled(const ImageReference& src, const ImageReference& dst, int mode)
{
    // The format in which rows are scaled; 0 means none was chosen. Point scaling picks the end
    // that leaves fewer pixels per row to convert: going from 512 to 128 wide it scales in the
    // source format and converts 128 pixels per row.
    TextureFormat working = 0;
    if (src.format == dst.format)
        working = src.format;
    else if (mode == kImageBlitPointScale)
        working = src.width > dst.width ? src.format : dst.format;
    else
    {
        for (TextureFormat f : kBilinearWorkingOrder)
            if (f == src.format || f == dst.format)
            {
                working = f;
                break;
            }
    }
    ScaleKernel kernel = nullptr;
    if (working != 0)
        kernel = mode == kImageBlitPointScale ? PointKernelFor(GetPixelFormatDesc(working).bytesPerPixel)
                                              : BilinearKernelFor(working);
    // ARGB32 stands in where no kernel fits, and for ARGB1555 even in point mode. If neither end
    // is ARGB32, rows are converted both before and after scaling.
    if (kernel == nullptr || working == kTexFormatARGB1555)
    {
        working = kTexFormatARGB32;
        kernel = mode == kImageBlitPointScale ? &PointKernel<4> : &BilinearBytesKernel<4>;
    }
    const bool pre = working != src.format;
    const bool post = working != dst.format;
    RowConverter preConverter, postConverter;
    if (pre && !preConverter.Build(src.format, working))
    {
        LogRemapError(src.format, working);
        return;
    }
    if (post && !postConverter.Build(working, dst.format))
    {
        LogRemapError(working, dst.format);
        return;
    }
    const int bpp = GetPixelFormatDesc(working).bytesPerPixel;
    // One size fits both uses: a row converted before scaling is as wide as the source, a row
    // waiting for conversion afterwards as wide as the destination. Each row has room for one more
    // pixel.
    const size_t scratchRowBytes =
        static_cast<size_t>(std::max(pre ? src.width : 0, post ? dst.width : 0) + 1) * bpp;
    // Bilinear scaling needs two converted source rows at once, point scaling one.
    const int preRows = pre ? (mode == kImageBlitPointScale ? 1 : 2) : 0;
    std::unique_ptr<uint8_t[]> scratch;
    if (pre || post)
        scratch.reset(new uint8_t[scratchRowBytes * (preRows + (post ? 1 : 0))]);
    // Without conversions there is no scratch: its rows stay null.
    uint8_t* const base = scratch.get();
    // held[1] is used only when preRows is 2. With a single held row this address is the same as
    // postRow.
    uint8_t* held[2] = {base, base ? base + scratchRowBytes : nullptr};
    // No row has the index -1, so the first pass is certain to convert.
    int heldRow[2] = {-1, -1};
    uint8_t* postRow = base ? base + scratchRowBytes * preRows : nullptr;

    const AxisSteps xs = mode == kImageBlitPointScale ? PointSteps(src.width, dst.width) : BilinearSteps(src.width, dst.width);
    const AxisSteps ys = mode == kImageBlitPointScale ? PointSteps(src.height, dst.height) : BilinearSteps(src.height, dst.height);
    uint32_t py = ys.start;
    for (int j = 0; j < dst.height; ++j, py += ys.step)
    {
        const int r0 = std::min(static_cast<int>(py >> 16), src.height - 1);
        const int r1 = r0 + 1 < src.height ? r0 + 1 : r0;
        const uint8_t* row0 = src.GetRowPtr(r0);
        const uint8_t* row1 = src.GetRowPtr(r1);
        if (pre)
        {
            // Converted rows are kept between passes, which matters when enlarging, where several
            // destination rows use the same source pair. Moving from rows 3 and 4 to rows 4 and 5
            // swaps the buffers, so row 4 is reused and only row 5 is converted.
            if (heldRow[0] != r0)
            {
                if (preRows == 2 && heldRow[1] == r0)
                {
                    std::swap(held[0], held[1]);
                    std::swap(heldRow[0], heldRow[1]);
                }
                else
                {
                    preConverter.Convert(held[0], row0, src.width);
                    heldRow[0] = r0;
                }
            }
            row0 = held[0];
            if (preRows == 2)
            {
                if (heldRow[1] != r1)
                {
                    preConverter.Convert(held[1], src.GetRowPtr(r1), src.width);
                    heldRow[1] = r1;
                }
                row1 = held[1];
            }
            else
                row1 = row0;
        }
        ScaleRowJob job;
        // With a conversion to follow, the kernel writes to scratch, because a working-format row
        // may be longer than the destination row.
        job.dst = post ? postRow : dst.GetRowPtr(j);
        job.row0 = row0;
        job.row1 = row1;
        job.count = dst.width;
        job.sourceWidth = src.width;
        job.xStart = xs.start;
        job.xStep = xs.step;
        job.fraction = py & 0xFFFF;
        kernel(job);
        if (post)
            postConverter.Convert(dst.GetRowPtr(j), postRow, dst.width);
    }
}

void Remap(const ImageReference& src, const ImageReference& dst, int mode)
{
    // Besides skipping empty work, this keeps zero sizes away from the step calculations, which
    // divide by the destination size.
    if (!src.HasPixels() || !dst.HasPixels() || src.width == 0 || src.height == 0 || dst.width == 0 || dst.height == 0)
        return;
    // Equal sizes count as unscaled whatever the mode. When the sizes differ and the mode is not a
    // scaling one, the common top-left area is copied.
    const bool scale = (src.width != dst.width || src.height != dst.height) &&
                       (mode == kImageBlitPointScale || mode == kImageBlitBilinearScale);
    // The same format without scaling needs no converter, so this path also works for formats that
    // are in neither conversion table. memmove allows source and destination bytes of a row to
    // overlap.
    if (!scale && src.format == dst.format)
    {
        const size_t bytes = static_cast<size_t>(std::min(src.width, dst.width)) * GetPixelFormatDesc(src.format).bytesPerPixel;
        const int rows = std::min(src.height, dst.height);
        for (int y = 0; y < rows; ++y)
            memmove(dst.GetRowPtr(y), src.GetRowPtr(y), bytes);
        return;
    }
    // Has to come before RemapScaled, whose kernels blend bytes or bit fields and cannot
    // interpolate float elements.
    if (IsFloatOrHalf(src.format) || IsFloatOrHalf(dst.format))
    {
        RemapFloat(src, dst, scale);
        return;
    }
    if (!scale)
    {
        ConvertImage(src, dst);
        return;
    }
    RemapScaled(src, dst, mode);
}

// ---------------------------------------------------------------------------
// High-quality rescale.

struct HighQualityFormat
{
    TextureFormat format;
    int channels;
    // Position within the stored pixel, not within r, g, b, a: for ARGB32 it is 0.
    int alphaChannel; // STBIR_ALPHA_CHANNEL_NONE when none
    bool isFloat;
};

// Searched from the top for a format that matches either end, so the order sets the preference.
// With Alpha8 first, a blit from Alpha8 to RGBA32 resizes one channel and expands it afterwards.
const HighQualityFormat kHighQualityOrder[] = {
    {kTexFormatAlpha8, 1, 0, false},   {kTexFormatRGB24, 3, STBIR_ALPHA_CHANNEL_NONE, false},
    {kTexFormatBGR24, 3, STBIR_ALPHA_CHANNEL_NONE, false}, {kTexFormatRGBA32, 4, 3, false},
    {kTexFormatBGRA32, 4, 3, false},   {kTexFormatARGB32, 4, 0, false},
    {kTexFormatRGBFloat, 3, STBIR_ALPHA_CHANNEL_NONE, true}, {kTexFormatARGBFloat, 4, 0, true},
    {kTexFormatRGBAFloat, 4, 3, true},
};

const HighQualityFormat* FindHighQualityFormat(TextureFormat format)
{
    for (const HighQualityFormat& f : kHighQualityOrder)
        if (f.format == format)
            return &f;
    return nullptr;
}

// Per axis: the cubic B-spline when enlarging (or keeping the size), the
// Mitchell-Netravali filter when shrinking 8-bit images and, for float
// images, a softer kernel without negative lobes (kFilterShrinkFloat).
enum { kFilterShrinkFloat = 6 };

int AxisFilter(int from, int to, bool isFloat)
{
    // Equal sizes count as enlarging. kFilterShrinkFloat is not one of the resizer library's
    // filters, so Rescale must send it to RescaleFloat.
    return to < from ? (isFloat ? kFilterShrinkFloat : STBIR_FILTER_MITCHELL) : STBIR_FILTER_CUBICBSPLINE;
}

// Peaks at 16/18 at distance 0 and dips slightly below zero between 1 and 2, to about -0.035 at
// 1.5. Those negative weights sharpen but can overshoot at hard edges.
float MitchellKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    if (x < 2.0f)
        return (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    return 0.0f;
}

// Weights are 4/6 at distance 0 and 1/6 at distance 1, none of them negative. It smooths even at
// unchanged size, since neighbours still contribute.
float BSplineKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4.0f - 6.0f * x * x + 3.0f * x * x * x) / 6.0f;
    if (x < 2.0f)
        return (2.0f - x) * (2.0f - x) * (2.0f - x) / 6.0f;
    return 0.0f;
}

// The added 2 lifts the lowest point of 27 * MitchellKernel, about -0.98, above zero, so no weight
// is negative and results stay within the range of the input. Over a support 4 wide it adds 2 * 4
// = 8 to 27, hence the division by 35.
float ShrinkFloatKernel(float x) { return std::fabs(x) < 2.0f ? (27.0f * MitchellKernel(x) + 2.0f) / 35.0f : 0.0f; }

// One axis of a separable resample of float pixels: `count` lines of
// `from` pixels (channels floats each, `step` floats apart along the axis,
// `lineStep` floats between lines) into lines of `to` pixels. Both kernels
// have support 2, widened by the ratio when shrinking; edges clamp.
void ResampleAxis(const float* src, int from, size_t srcStep, size_t srcLineStep, float* dst, int to, size_t dstStep, size_t dstLineStep,
                  int lines, int channels, int filter)
{
    // Any filter value other than kFilterShrinkFloat selects the B-spline. That suffices because
    // AxisFilter returns only those two for float images.
    float (*kernel)(float) = filter == kFilterShrinkFloat ? &ShrinkFloatKernel : &BSplineKernel;
    const float scale = static_cast<float>(to) / static_cast<float>(from);
    // Stretches the kernel so that it covers all source pixels that fall into one destination
    // pixel. From 100 to 25 the scale is 0.25, widen is 4 and the radius 8 source pixels.
    const float widen = scale < 1.0f ? 1.0f / scale : 1.0f;
    const float radius = 2.0f * widen;
    std::vector<float> weights;
    for (int i = 0; i < to; ++i)
    {
        // The centre of destination pixel i in source coordinates. In the 100 to 25 case pixel 0
        // has its centre at 2, so first is -6 and last is 10.
        const float centre = (static_cast<float>(i) + 0.5f) / scale;
        const int first = static_cast<int>(std::floor(centre - radius));
        const int last = static_cast<int>(std::ceil(centre + radius));
        // The weights depend only on i, so they are worked out once and applied to every line and
        // channel; the vector keeps its storage between passes.
        weights.clear();
        float total = 0.0f;
        for (int j = first; j <= last; ++j)
        {
            const float w = kernel((static_cast<float>(j) + 0.5f - centre) / widen);
            weights.push_back(w);
            total += w;
        }
        // Dividing by the sum of the weights keeps a constant image constant, even though the
        // sampled kernel need not add up to exactly `widen`.
        const float norm = total != 0.0f ? 1.0f / total : 0.0f;
        for (int line = 0; line < lines; ++line)
        {
            const float* in = src + static_cast<size_t>(line) * srcLineStep;
            float* out = dst + static_cast<size_t>(line) * dstLineStep + static_cast<size_t>(i) * dstStep;
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;
                for (int j = first; j <= last; ++j)
                {
                    // Positions outside the image read the nearest edge pixel and keep their own
                    // weight, so the number of weights is the same at the borders.
                    const int k = std::min(std::max(j, 0), from - 1);
                    sum += weights[static_cast<size_t>(j - first)] * in[static_cast<size_t>(k) * srcStep + c];
                }
                out[c] = sum * norm;
            }
        }
    }
}

// A float image shrunk along at least one axis: horizontal pass, then
// vertical, each with its axis's filter.
void RescaleFloat(const ImageReference& src, const ImageReference& dst, int channels, int filterX, int filterY)
{
    // Strides are turned into unsigned counts of floats, so both views need a positive rowBytes
    // that is a multiple of 4; a flipped view cannot be passed.
    const size_t srcRow = static_cast<size_t>(src.rowBytes) / sizeof(float), dstRow = static_cast<size_t>(dst.rowBytes) / sizeof(float);
    // The intermediate image has the destination's width and the source's height. From 100x80 to
    // 50x40 with 4 channels it holds 50 * 80 * 4 = 16000 floats.
    std::vector<float> across(static_cast<size_t>(dst.width) * src.height * channels);
    const size_t acrossRow = static_cast<size_t>(dst.width) * channels;
    ResampleAxis(reinterpret_cast<const float*>(src.pixels), src.width, channels, srcRow, across.data(), dst.width, channels, acrossRow,
                 src.height, channels, filterX);
    // The same routine runs down the columns by exchanging the strides: pixels along the axis are
    // a row apart, and neighbouring lines are one pixel apart.
    ResampleAxis(across.data(), src.height, acrossRow, channels, reinterpret_cast<float*>(dst.pixels), dst.height, dstRow, channels, dst.width,
                 channels, filterY);
}

// Both views must already be in format f. srgb affects 8-bit images only; float images are resized
// as linear values.
void Rescale(const ImageReference& src, const ImageReference& dst, const HighQualityFormat& f, bool srgb)
{
    const int filterX = AxisFilter(src.width, dst.width, f.isFloat), filterY = AxisFilter(src.height, dst.height, f.isFloat);
    // Alpha is taken as premultiplied: the resizer weights no channel by it.
    if (f.isFloat)
    {
        // One shrinking axis is enough to leave the library path, as its filter is unknown to the
        // resizer. The other axis then uses the B-spline here as well.
        if (filterX == kFilterShrinkFloat || filterY == kFilterShrinkFloat)
            RescaleFloat(src, dst, f.channels, filterX, filterY);
        else
            stbir_resize(src.pixels, src.width, src.height, src.rowBytes, dst.pixels, dst.width, dst.height, dst.rowBytes, STBIR_TYPE_FLOAT,
                         f.channels, f.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                         static_cast<stbir_filter>(filterX), static_cast<stbir_filter>(filterY), STBIR_COLORSPACE_LINEAR, nullptr);
        return;
    }
    stbir_resize(src.pixels, src.width, src.height, src.rowBytes, dst.pixels, dst.width, dst.height, dst.rowBytes, STBIR_TYPE_UINT8, f.channels,
                 f.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, static_cast<stbir_filter>(filterX),
                 static_cast<stbir_filter>(filterY), srgb ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}

void BlitHighQuality(const ImageReference& dst, const ImageReference& src, bool srgb)
{
    // False only when the source has alpha and the destination has none. The search then accepts
    // the source's format alone, so RGBA32 to RGB24 is resized with all four channels and loses
    // alpha at the end.
    const bool keepAlpha = !(HasAlphaTextureFormat(src.format) && !HasAlphaTextureFormat(dst.format));
    TextureFormat working = 0;
    for (const HighQualityFormat& f : kHighQualityOrder)
        if (f.format == src.format || (keepAlpha && f.format == dst.format))
        {
            working = f.format;
            break;
        }
    // The packed 16-bit formats are not resized directly but widened to 8 bits per channel. A pair
    // that matches nothing returns with the destination unchanged and nothing logged.
    if (working == 0)
    {
        if (src.format == kTexFormatARGB4444 || dst.format == kTexFormatARGB4444)
            working = kTexFormatARGB32;
        else if (src.format == kTexFormatRGBA4444 || dst.format == kTexFormatRGBA4444)
            working = kTexFormatRGBA32;
        else if (src.format == kTexFormatRGB565 || dst.format == kTexFormatRGB565)
            working = kTexFormatRGB24;
        else
            return;
    }
    // At equal size no filter runs, so pixels are copied or converted without the smoothing the
    // B-spline would add.
    if (src.width == dst.width && src.height == dst.height)
    {
        Remap(src, dst, kImageBlitNoScale);
        return;
    }
    // Not checked for null: each value working can have here, whether from the search or from the
    // 16-bit cases, is listed in kHighQualityOrder.
    const HighQualityFormat& hq = *FindHighQualityFormat(working);
    const bool isSource = working == src.format;
    const bool isDestination = working == dst.format;
    if (isSource && isDestination)
    {
        Rescale(src, dst, hq, srgb);
        return;
    }
    if (isSource)
    {
        // The resize works within one format, so the result goes into a temporary image of the
        // destination's size and is converted from there. The temporary images release their
        // pixels on return.
        OwnedImage scaled(dst.width, dst.height, working);
        Rescale(src, scaled, hq, srgb);
        Remap(scaled, dst, kImageBlitNoScale);
        return;
    }
    // Here the source is not in the working format, so it is converted at full size first. If the
    // destination is not in it either, as with RGB565 to RGB565 through RGB24, a second temporary
    // image follows.
    OwnedImage converted(src.width, src.height, working);
    Remap(src, converted, kImageBlitNoScale);
    if (isDestination)
    {
        Rescale(converted, dst, hq, srgb);
        return;
    }
    OwnedImage scaled(dst.width, dst.height, working);
    Rescale(converted, scaled, hq, srgb);
    Remap(scaled, dst, kImageBlitNoScale);
}
} // namespace

// The same condition Build checks for each end, so two formats that pass can be converted into
// each other.
bool IsBlitConvertibleFormat(TextureFormat format)
{
    return FindIntFormat(format) != nullptr || FindFloatFormat(format) != nullptr;
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    // Exponent 31 marks infinity and NaN; the mantissa is carried over, so a NaN stays one.
    // Otherwise 112 is the difference of the two exponent biases, 127 - 15: half 0x3C00 has
    // exponent 15, becomes 127 and reads as 1.0.
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Denormal: normalise the mantissa.
        int e = 113;
        // Ends because a zero mantissa was dealt with above. The smallest half, 0x0001, shifts 10
        // times and leaves e at 103, which is 2^-24.
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (static_cast<uint32_t>(e) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint16_t FloatToHalfRounded(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint32_t m = bits & 0x7FFFFF;
    // The finite branches keep one bit more than the half can hold, add 1 and shift it out, so
    // ties round away from zero. A carry out of the mantissa moves correctly into the exponent:
    // 65519 gives 0x7BFF, while 65520 carries to 0x7C00, infinity.
    uint32_t h;
    // The branches go by the float's exponent: below 2^-25 the result is 0, up to 112 it is a
    // denormal half, up to 142 a normal one, and beyond that infinity. For NaN the extra 0x0100
    // keeps the mantissa non-zero when the shift drops all its set bits.
    if (e < 102)
        h = 0;
    else if (e <= 112)
        h = ((1u << (e - 102)) + (m >> (125 - e)) + 1) >> 1;
    else if (e <= 142)
        h = ((((e - 112) << 11) | (m >> 12)) + 1) >> 1;
    else if (e < 255)
        h = 0x7C00;
    else if (m == 0)
        h = 0x7C00;
    else
        h = 0x7C00 | (m >> 13) | 0x0100;
    // The sign is added last and applies to all cases, so negative zero and tiny negative values
    // give 0x8000.
    return static_cast<uint16_t>(sign | h);
}

void BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source, bool srgb, int mode,
               bool flipY)
{
    if (!destination.HasPixels() || !source.HasPixels())
        return;
    // An offset copy is neither scaled nor colour-managed: mode and srgb are ignored on this path.
    if (x != 0 || y != 0)
    {
        // Flipped before clipping, so that the offset and the cut-off rows refer to the picture as
        // it will appear.
        const ImageReference src = flipY ? GetFlippedImageView(source) : source;
        const int x0 = std::max(x, 0);
        const int y0 = std::max(y, 0);
        // Widened: an offset read from data may sit near the int range's end.
        const int x1 = static_cast<int>(std::min<int64_t>(destination.width, int64_t(x) + src.width));
        const int y1 = static_cast<int>(std::min<int64_t>(destination.height, int64_t(y) + src.height));
        // Without overlap the difference is negative and becomes 0. Returning on that also
        // protects x0 - x below, which could overflow for an x near the lower end of the int
        // range.
        const int w = std::max(x1 - x0, 0);
        const int h = std::max(y1 - y0, 0);
        if (w == 0 || h == 0)
            return;
        // With x = -3, a source 10 wide and a destination 5 wide, x0 is 0 and w is 5, so source
        // columns 3 to 7 land in columns 0 to 4. Both sub-views have the same size, so Remap has
        // nothing left to clip.
        Remap(GetSubImageView(src, x0 - x, y0 - y, w, h), GetSubImageView(destination, x0, y0, w, h), kImageBlitNoScale);
        return;
    }
    if (mode == kImageBlitNoScale || mode == kImageBlitPointScale || mode == kImageBlitBilinearScale)
    {
        // Flipping changes only how the source is viewed, so no pixels are moved beforehand.
        Remap(flipY ? GetFlippedImageView(source) : source, destination, mode);
        return;
    }
    if (mode == kImageBlitHighQualityScale)
    {
        // The one path that uses srgb.
        BlitHighQuality(destination, source, srgb);
        if (flipY)
        {
            ImageReference flipped = destination;
            FlipImageViewY(flipped);
        }
    }
}

void BlitImageView(const ImageReference& destination, const ImageReference& source, int mode)
{
    BlitImage(destination, 0, 0, source, false, mode, false);
}

// A zero offset takes BlitImage's other branch, but the result follows the same rule: an unscaled
// copy of the area both images share.
void BlitImageViewAt(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    BlitImage(destination, x, y, source, false, kImageBlitNoScale, false);
}
