/*
 * Describes how uncompressed pixels are laid out, and crops, flips, clears, pads and stores images
 * on that basis. Constant descriptors give the pixel size and channel masks that clearing and
 * flipping work from. Formats that fail IsPixelAddressableFormat end up with null pixels, which
 * the view functions test for before touching memory. Views only point into memory held elsewhere,
 * while OwnedImage allocates and frees its own block and reuses it on a resize when it is large
 * enough. Rows are reached through a signed rowBytes, so a view can also run bottom-up.
 * Block-compressed data bypasses views and is copied as whole blocks between raw pointers.
 */
#include "Runtime/Graphics/Image/Image.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The mask is a run of ones moved up by the shift: Int(6, 5) gives 63 << 5 = 0x07E0. The bit count
// must stay below 32, since shifting a 32-bit value by 32 is undefined.
constexpr PixelChannel Int(int bits, int shift)
{
    return PixelChannel{bits, shift, ((1u << bits) - 1u) << shift};
}
// In float and half layouts the shift holds the channel's element index, not a bit position:
// Element(2) gives shift 2 and mask 4. Such masks do not select bits of a stored pixel, so
// ClearImageView turns these formats away before using them.
constexpr PixelChannel Element(int index) { return PixelChannel{1, index, 1u << index}; }
// A zero mask marks a channel the format lacks; PlaceChannel returns 0 for it and it adds nothing
// to a write mask.
constexpr PixelChannel kNo = {0, 0, 0};

// Channels are passed alpha first, then red, green and blue, whatever their order in the pixel;
// only the shifts say where each one sits.
constexpr PixelFormatDesc IntegerDesc(int bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
{
    return PixelFormatDesc{1, 0, 0, bytes, kNo, a, r, g, b};
}
constexpr PixelFormatDesc FloatDesc(int bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
{
    return PixelFormatDesc{0, 1, 0, bytes, kNo, a, r, g, b};
}
constexpr PixelFormatDesc HalfDesc(int bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
{
    return PixelFormatDesc{0, 0, 1, bytes, kNo, a, r, g, b};
}

// Shifts count from the low bit of a little-endian word, so shift 0 is the first byte in memory:
// here red is byte 0 and alpha byte 3.
const PixelFormatDesc kRGBA32 = IntegerDesc(4, Int(8, 24), Int(8, 0), Int(8, 8), Int(8, 16));
const PixelFormatDesc kAlpha8 = IntegerDesc(1, Int(8, 0), kNo, kNo, kNo);
const PixelFormatDesc kARGB4444 = IntegerDesc(2, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0));
const PixelFormatDesc kRGB24 = IntegerDesc(3, kNo, Int(8, 0), Int(8, 8), Int(8, 16));
const PixelFormatDesc kARGB32 = IntegerDesc(4, Int(8, 0), Int(8, 8), Int(8, 16), Int(8, 24));
const PixelFormatDesc kARGBFloat = FloatDesc(16, Element(0), Element(1), Element(2), Element(3));
// The 16-bit names read from the top bits down, unlike the byte formats: red is 0xF800, green
// 0x07E0 and blue 0x001F.
const PixelFormatDesc kRGB565 = IntegerDesc(2, kNo, Int(5, 11), Int(6, 5), Int(5, 0));
const PixelFormatDesc kBGR24 = IntegerDesc(3, kNo, Int(8, 16), Int(8, 8), Int(8, 0));
const PixelFormatDesc kRGBA4444 = IntegerDesc(2, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4));
const PixelFormatDesc kBGRA32 = IntegerDesc(4, Int(8, 24), Int(8, 16), Int(8, 8), Int(8, 0));
const PixelFormatDesc kRHalf = HalfDesc(2, kNo, Element(0), kNo, kNo);
const PixelFormatDesc kRGHalf = HalfDesc(4, kNo, Element(0), Element(1), kNo);
const PixelFormatDesc kRGBAHalf = HalfDesc(8, Element(3), Element(0), Element(1), Element(2));
const PixelFormatDesc kRFloat = FloatDesc(4, kNo, Element(0), kNo, kNo);
const PixelFormatDesc kRGFloat = FloatDesc(8, kNo, Element(0), Element(1), kNo);
const PixelFormatDesc kRGBAFloat = FloatDesc(16, Element(3), Element(0), Element(1), Element(2));
const PixelFormatDesc kYUV = IntegerDesc(2, kNo, Int(8, 8), Int(8, 0), kNo);
// RG16 stores its red byte first.
const PixelFormatDesc kRG16 = IntegerDesc(2, kNo, Int(8, 0), Int(8, 8), kNo);
const PixelFormatDesc kRGBFloat = FloatDesc(12, kNo, Element(0), Element(1), Element(2));
const PixelFormatDesc kR8 = IntegerDesc(1, kNo, Int(8, 0), kNo, kNo);
const PixelFormatDesc kABGR32 = IntegerDesc(4, Int(8, 0), Int(8, 24), Int(8, 16), Int(8, 8));
const PixelFormatDesc kARGB1555 = IntegerDesc(2, Int(1, 15), Int(5, 10), Int(5, 5), Int(5, 0));

// Assembling the value byte by byte gives the same little-endian result on any host, needs no
// alignment and reads a 3-byte pixel without touching its neighbour. Bytes 0x34, 0x12 give 0x1234.
// The count must not exceed 4, or the shift leaves the 32-bit range.
uint32_t ReadWord(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void WriteWord(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns -1 for zero, a case PlaceChannel rules out beforehand.
int HighestBit(uint32_t v)
{
    int bit = -1;
    while (v != 0)
    {
        v >>= 1;
        ++bit;
    }
    return bit;
}

// The colour channel whose top byte bit is colourTop, placed into the mask.
uint32_t PlaceChannel(uint32_t color, int colorTop, uint32_t mask)
{
    // Without this test an absent alpha channel would have t = -1 and shift by 31 + 1 = 32, which
    // is undefined.
    if (mask == 0)
        return 0;
    const int t = HighestBit(mask);
    // Lining up the top bits keeps the most significant part of the channel, without rounding. For
    // RGB565 red, t is 15, so the word moves left by 8: 0xFF becomes 0xFF00 and the mask leaves
    // 0xF800. The mask also drops the neighbouring channels that moved along.
    const uint32_t shifted = colorTop >= t ? color >> (colorTop - t) : color << (t - colorTop);
    return shifted & mask;
}

// Exchanges the rows in pieces of up to 256 bytes, so no heap buffer is needed for any row length.
// The two ranges must not overlap, because memcpy requires that.
void SwapRows(uint8_t* a, uint8_t* b, size_t bytes)
{
    uint8_t chunk[256];
    while (bytes > 0)
    {
        const size_t n = std::min(bytes, sizeof(chunk));
        memcpy(chunk, a, n);
        memcpy(a, b, n);
        memcpy(b, chunk, n);
        a += n;
        b += n;
        bytes -= n;
    }
}

// Size figure by which Reinitialize compares two layouts; it is not the allocated byte count.
// Negative heights and strides count as zero, so they cannot wrap to huge unsigned values.
size_t OwnedMeasure(int height, int rowBytes, int bytesPerPixel)
{
    return static_cast<size_t>(std::max(height, 0)) * static_cast<size_t>(std::max(rowBytes, 0)) +
           static_cast<size_t>(bytesPerPixel);
}
} // namespace

bool IsPixelAddressableFormat(TextureFormat format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 23) || format == kTexFormatRG16 ||
           format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return kAlpha8;
        case kTexFormatARGB4444: return kARGB4444;
        case kTexFormatRGB24: return kRGB24;
        case kTexFormatARGB32: return kARGB32;
        case kTexFormatARGBFloat: return kARGBFloat;
        case kTexFormatRGB565: return kRGB565;
        case kTexFormatBGR24: return kBGR24;
        case kTexFormatRGBA4444: return kRGBA4444;
        case kTexFormatBGRA32: return kBGRA32;
        case kTexFormatRHalf: return kRHalf;
        case kTexFormatRGHalf: return kRGHalf;
        case kTexFormatRGBAHalf: return kRGBAHalf;
        case kTexFormatRFloat: return kRFloat;
        case kTexFormatRGFloat: return kRGFloat;
        case kTexFormatRGBAFloat: return kRGBAFloat;
        case kTexFormatYUY2: return kYUV;
        case kTexFormatRG16: return kRG16;
        case kTexFormatRGBFloat: return kRGBFloat;
        case kTexFormatR8: return kR8;
        case kTexFormatABGR32: return kABGR32;
        case kTexFormatARGB1555: return kARGB1555;
        // RGBA32 has no case of its own and lands here along with every unlisted value, so getting
        // a descriptor does not prove that a format is addressable; ask IsPixelAddressableFormat
        // for that.
        default: return kRGBA32;
    }
}

ImageReference& InitImageView(ImageReference& view, int width, int height, int rowBytes, TextureFormat format, void* pixels)
{
    view.format = format;
    view.width = width;
    view.height = height;
    view.rowBytes = rowBytes;
    // The geometry is stored even when this fails; only the pointer is withheld. The stride is not
    // tested, as a negative one is legitimate for flipped views.
    const bool valid = width > 0 && height > 0 && format > 0 && IsPixelAddressableFormat(format);
    view.pixels = valid ? static_cast<uint8_t*>(pixels) : nullptr;
    return view;
}

ImageReference GetSubImageView(const ImageReference& view, int x, int y, int width, int height)
{
    ImageReference result;
    result.format = view.format;
    if (!view.HasPixels())
        return result;
    // A negative origin moves to 0 without shortening the requested size: x = -2 with width 5
    // selects columns 0 to 4.
    const int x0 = x < 0 ? 0 : std::min(x, view.width);
    const int y0 = y < 0 ? 0 : std::min(y, view.height);
    // Widened: a caller's size may reach past the int range.
    const int w = static_cast<int>(std::max<int64_t>(std::min<int64_t>(int64_t(x0) + width, view.width) - x0, 0));
    // The end is cut at the parent's edge: in a view 10 high, y = 8 with height 5 gives min(13,
    // 10) - 8 = 2 rows.
    const int h = static_cast<int>(std::max<int64_t>(std::min<int64_t>(int64_t(y0) + height, view.height) - y0, 0));
    // The result shares the parent's memory and keeps its stride, so writes show in both and the
    // parent's pixels must outlive it.
    uint8_t* p = view.GetRowPtr(y0) + static_cast<intptr_t>(x0) * GetBytesPerPixel(view.format);
    return MakeImageView(w, h, view.rowBytes, view.format, p);
}

ImageReference GetFlippedImageView(const ImageReference& view)
{
    if (!view.HasPixels())
        return view;
    // No pixel moves: the view starts at the last row and steps backwards. With 4 rows of 16 bytes
    // it starts at offset 48 with stride -16, and flipping it again restores the original view.
    return MakeImageView(view.width, view.height, -view.rowBytes, view.format, view.GetRowPtr(view.height - 1));
}

ImageReference& FlipImageViewY(ImageReference& view)
{
    if (view.width == 0 || view.height == 0 || !view.HasPixels())
        return view;
    const PixelFormatDesc& desc = GetPixelFormatDesc(view.format);
    if (!desc.isInteger && !desc.isFloat && !desc.isHalf)
        return view;
    if (desc.isInteger && (desc.bytesPerPixel < 1 || desc.bytesPerPixel > 4))
        return view;
    // Swapping the rows' units one by one equals swapping their bytes.
    const size_t rowBytes = static_cast<size_t>(view.width) * desc.bytesPerPixel;
    uint8_t* top = view.GetRowPtr(0);
    uint8_t* bottom = view.GetRowPtr(view.height - 1);
    // Rows are swapped in pairs from the outside in. With height 5, rows 0 and 4 and then 1 and 3
    // trade places, and the middle row stays. Only pixel bytes are exchanged, so padding between
    // rows is untouched.
    for (int i = 0; i < view.height / 2; ++i)
    {
        SwapRows(top, bottom, rowBytes);
        top += view.rowBytes;
        bottom -= view.rowBytes;
    }
    return view;
}

void ClearImageView(const ImageReference& view, ColorRGBA32 color, int channelMask)
{
    if (!view.HasPixels())
        return;
    const PixelFormatDesc& desc = GetPixelFormatDesc(view.format);
    if (desc.isFloat || desc.isHalf)
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const uint32_t word = color.GetUInt32();
    const uint32_t value = PlaceChannel(word, 7, desc.red.mask) | PlaceChannel(word, 15, desc.green.mask) |
                           PlaceChannel(word, 23, desc.blue.mask) | PlaceChannel(word, 31, desc.alpha.mask);
    // Gathers the bits that may change. Alpha alone on RGBA4444 gives 0x000F, so the loop below
    // takes the low 4 bits from the new value and the other 12 from the stored pixel.
    uint32_t writeMask = 0;
    if (channelMask & kImageChannelsColor)
        writeMask |= desc.red.mask | desc.green.mask | desc.blue.mask;
    if (channelMask & kImageChannelsAlpha)
        writeMask |= desc.alpha.mask;
    const int bpp = std::min(desc.bytesPerPixel, 4);
    for (int y = 0; y < view.height; ++y)
    {
        uint8_t* p = view.GetRowPtr(y);
        for (int x = 0; x < view.width; ++x, p += desc.bytesPerPixel)
            WriteWord(p, bpp, (value & writeMask) | (ReadWord(p, bpp) & ~writeMask));
    }
}

void ExtendImageEdges(const ImageReference& image, int contentWidth, int contentHeight)
{
    if (!image.HasPixels() || contentWidth < 1 || contentHeight < 1)
        return;
    const int bpp = GetBytesPerPixel(image.format);
    // The limit matches the 16-byte pixel buffer below.
    if (bpp < 1 || bpp > 16)
        return;
    // From here on contentWidth - 1 and contentHeight - 1 are valid pixel positions, even if the
    // caller's content size exceeds the image.
    contentWidth = std::min(contentWidth, image.width);
    contentHeight = std::min(contentHeight, image.height);
    uint8_t pixel[16];
    if (contentWidth < image.width)
    {
        // Only content rows are widened here. For 3x2 content in a 4x4 image, column 3 of rows 0
        // and 1 repeats column 2.
        for (int y = 0; y < contentHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            memcpy(pixel, row + (contentWidth - 1) * bpp, bpp);
            for (int x = contentWidth; x < image.width; ++x)
                memcpy(row + x * bpp, pixel, bpp);
        }
    }
    if (contentHeight < image.height)
    {
        const uint8_t* last = image.GetRowPtr(contentHeight - 1);
        memcpy(pixel, last + (contentWidth - 1) * bpp, bpp);
        // Rows below repeat the last content row, and their right part repeats its last pixel, so
        // the corner is filled from the content's bottom-right pixel.
        for (int y = contentHeight; y < image.height; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            memcpy(row, last, static_cast<size_t>(contentWidth) * bpp);
            for (int x = contentWidth; x < image.width; ++x)
                memcpy(row + x * bpp, pixel, bpp);
        }
    }
}

// Copies block rows between images of different size, cropping or padding on the right and bottom.
// The destination must hold its full size rounded up to whole blocks, as no size for it is passed
// in.
void CopyBlockImagePadded(TextureFormat format, const uint8_t* source, uint64_t sourceSize, int sourceWidth,
                          int sourceHeight, uint8_t* destination, int destinationWidth, int destinationHeight,
                          bool zeroFill)
{
    if (source == nullptr || destination == nullptr || sourceWidth < 1 || sourceHeight < 1)
        return;
    const bool eightByte = format == kTexFormatDXT1 || format == kTexFormatBC4 || format == kTexFormatETC_RGB4 ||
                           format == kTexFormatATC_RGB4 || format == kTexFormatEAC_R ||
                           format == kTexFormatEAC_R_SIGNED || format == kTexFormatETC2_RGB ||
                           format == kTexFormatETC2_RGBA1;
    // Anything neither listed above nor ASTC is counted as 16-byte 4x4 blocks, so callers must
    // pass only formats that fit this.
    const uint64_t blockBytes = eightByte ? 8 : 16;
    static const int kASTCEdges[12] = {4, 5, 6, 8, 10, 12, 4, 5, 6, 8, 10, 12};
    const int blockSize = IsASTCTextureFormat(format) ? kASTCEdges[format - kTexFormatASTC_RGB_4x4] : 4;
    // Partial blocks round up: a 5x5 DXT1 image has 2 block rows of 2 * 8 = 16 bytes. Widening
    // before the addition avoids int overflow.
    const uint64_t sourceRows = (static_cast<uint64_t>(sourceHeight) + blockSize - 1) / blockSize;
    const uint64_t destinationRows = (static_cast<uint64_t>(std::max(destinationHeight, 0)) + blockSize - 1) / blockSize;
    const uint64_t sourceRowBytes = (static_cast<uint64_t>(sourceWidth) + blockSize - 1) / blockSize * blockBytes;
    const uint64_t destinationRowBytes =
        (static_cast<uint64_t>(std::max(destinationWidth, 0)) + blockSize - 1) / blockSize * blockBytes;
    const uint64_t copyBytes = std::min(sourceRowBytes, destinationRowBytes);
    const uint64_t rows = std::min(sourceRows, destinationRows);
    for (uint64_t row = 0; row < rows; ++row)
    {
        uint8_t* dst = destination + row * destinationRowBytes;
        const uint64_t offset = row * sourceRowBytes;
        // Testing the offset first keeps the unsigned subtraction from wrapping on short data.
        // With 16-byte rows and 20 source bytes, row 1 copies 4 bytes and the other 12 become
        // zero, whatever zeroFill says.
        const uint64_t available = offset < sourceSize ? std::min(copyBytes, sourceSize - offset) : 0;
        if (available > 0)
            memcpy(dst, source + offset, available);
        // Bytes the data lack read as zero.
        if (available < copyBytes)
            memset(dst + available, 0, copyBytes - available);
        if (zeroFill && destinationRowBytes > copyBytes)
            memset(dst + copyBytes, 0, destinationRowBytes - copyBytes);
    }
    // Clears whole block rows below the copied ones; without zeroFill they keep their former
    // contents.
    if (zeroFill && destinationRows > rows)
        memset(destination + rows * destinationRowBytes, 0, (destinationRows - rows) * destinationRowBytes);
}

OwnedImage::OwnedImage(int w, int h, TextureFormat f)
{
    format = f;
    width = w;
    height = h;
    rowBytes = w * GetBytesPerPixel(f);
    Allocate();
}

OwnedImage::~OwnedImage() { FreeOwnedImagePixels(*this); }

// Overwrites the pointer without freeing it, so an existing block must be released first, as
// Reinitialize does.
void OwnedImage::Allocate()
{
    pixels = nullptr;
    if (width <= 0 || height <= 0 || format <= 0 || !IsPixelAddressableFormat(format))
        return;
    const size_t dataBytes = static_cast<size_t>(height) * static_cast<size_t>(rowBytes);
    // Only the 16 extra bytes are cleared; the image pixels start out uninitialized.
    pixels = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemNewDelete, dataBytes + 16, 16));
    memset(pixels + dataBytes, 0, 16);
}

void OwnedImage::Reinitialize(int w, int h, TextureFormat f, bool exactSize)
{
    // Must be taken before the fields change, since the block's capacity is not stored anywhere
    // else.
    const size_t oldMeasure = OwnedMeasure(height, rowBytes, GetBytesPerPixel(format));
    format = f;
    width = w;
    height = h;
    rowBytes = w * GetBytesPerPixel(f);
    const size_t newMeasure = OwnedMeasure(height, rowBytes, GetBytesPerPixel(f));
    const bool addressable = w > 0 && h > 0 && f > 0 && IsPixelAddressableFormat(f);
    // A block is kept if the new measure fits the old. Going from 64 data bytes at 4 per pixel to
    // 67 at 1 gives 68 against 68; the 3 additional bytes fall in the 16-byte tail. Kept pixels
    // are neither cleared nor converted. After shrinking, growing back allocates again, as the
    // larger capacity is forgotten.
    const bool keep = pixels != nullptr && addressable &&
                      (exactSize ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    if (keep)
        return;
    FreeOwnedImagePixels(*this);
    Allocate();
}

void OwnedImage::Assign(const ImageReference& source, bool exactSize)
{
    if (&source == static_cast<const ImageReference*>(this))
        return;
    // Takes over size and format but not the stride: rows here are packed, even if the source is a
    // flipped or cropped view.
    Reinitialize(source.width, source.height, source.format, exactSize);
    if (HasPixels() && source.HasPixels())
        BlitImageView(*this, source, kImageBlitNoScale);
}

// Clearing the pointer makes a second call harmless, including the one from the destructor. Size
// and format fields stay as they were.
void FreeOwnedImagePixels(OwnedImage& image)
{
    if (image.pixels != nullptr)
        VELMO_FREE(kMemNewDelete, image.pixels);
    image.pixels = nullptr;
}
