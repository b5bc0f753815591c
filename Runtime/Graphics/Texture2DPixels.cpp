// Texture2D's CPU pixel access: bilinear samples, rectangles of float or
// 32-bit colours, whole-level writes and read-back from the active target.
// The pixel work is the image library's; this layer checks the texture and
// picks the image and mip level. Nothing here uploads: callers apply.

#include <algorithm>
#include <climits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Separate bits of m_LoggedAccessMessages, so one condition being logged does not silence another:
// 2 followed by 4 leaves 6.
enum { kLoggedNotReadable = 1, kLoggedNoData = 2, kLoggedDegenerate = 4 };

// A borrowed view of one level, good only while the texture's byte buffer stays in place. When the
// level starts past the end of the buffer, `pixels` is null and `size` is 0, yet width and height
// are still filled in.
struct LevelData
{
    const uint8_t* pixels;
    size_t size;
    int width, height;
};

// Mip level mip of image `image`, bounded by the bytes that exist.
LevelData GetLevel(const SharedTextureData& data, int image, int mip)
{
    // Halving stops at 1 on each axis: an 8x2 texture at mip 2 is 2x1, not 2x0.
    LevelData level = {nullptr, 0, std::max(1, data.width >> mip), std::max(1, data.height >> mip)};
    // Images lie imageSize bytes apart, each with its larger levels first. For 8x8 RGBA32 with a
    // full chain (256 + 64 + 16 + 4 = 340 bytes), mip 2 of image 1 starts at 340 + 320 = 660. The
    // cast comes before the multiplication so that the product is formed in 64 bits.
    const uint64_t offset = (uint64_t)image * data.imageSize + CalculateMipMapChainSize(data.width, data.height, data.format, mip);
    if (offset < data.data.size())
    {
        level.pixels = data.data.data() + offset;
        // A level cut off by the end of the buffer reports just the bytes present: the 16-byte
        // level at 660 in a 670-byte buffer gets size 10.
        level.size = (size_t)std::min<uint64_t>(data.data.size() - offset,
                                                CalculateImageSize(level.width, level.height, data.format));
    }
    return level;
}

const char* kNotReadableMessage = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                                  "You can make the texture readable in the Texture Import Settings.";
}

// Gate for the pixel calls below. Existing data with non-zero dimensions is enough; m_IsReadable
// does not decide the result, it just selects the message when there is no data.
bool Texture2D::CheckPixelDataAccess() const
{
    if (m_TexData && m_TexData->width != 0 && m_TexData->height != 0)
        return true;
    int bit;
    core::string message;
    // Data that gets this far has a zero width or height, since the test above has already
    // returned for the rest.
    if (m_TexData)
    {
        bit = kLoggedDegenerate;
        message = FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->width, m_TexData->height);
    }
    else if (m_IsReadable)
    {
        bit = kLoggedNoData;
        message = FormatString("Texture '%s' has no data", GetName());
    }
    else
    {
        bit = kLoggedNotReadable;
        message = FormatString(kNotReadableMessage, GetName());
    }
    // Scripts may read pixel by pixel, so each kind of failure is logged once per texture while
    // its bit stays set, instead of on every call.
    if (!(m_LoggedAccessMessages & bit))
    {
        m_LoggedAccessMessages |= bit;
        ErrorStringWithInstanceID(message.c_str(), GetInstanceID());
    }
    return false;
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    // Returned for failures too, so a caller cannot tell a rejected call from a white texel.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckPixelDataAccess())
        return white;
    const int count = m_TexData->imageCount;
    if (image < 0 || image >= count)
    {
        ErrorStringWithInstanceID(FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                               count - 1).c_str(), GetInstanceID());
        return white;
    }
    const LevelData level = GetLevel(*m_TexData, image, 0);
    const GLTextureSettings& settings = GetSettings();
    // Samples the full-size level only. The texture's own wrap modes go along, one per axis, to
    // settle coordinates outside the image.
    return GetImagePixelBilinear(level.pixels, level.size, level.width, level.height, (TextureFormat)m_TexData->format,
                                 settings.m_WrapU, settings.m_WrapV, u, v);
}

namespace
{
// Shared body of GetPixels and GetPixels32Rect, which differ just in colour type and in the
// library function passed as `read`.
template<class Color, class Reader>
bool ReadPixelRect(const Texture2D& texture, int x, int y, int width, int height, int mipLevel, Color* colors,
                   int image, Reader read)
{
    // An empty rectangle succeeds before anything is checked, so it returns true and logs nothing
    // even on a texture without data.
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckPixelDataAccess())
        return false;
    const SharedTextureData& data = *texture.GetTextureData();
    // Must precede GetLevel, which shifts the dimensions by this value; a negative shift is
    // undefined.
    if (mipLevel < 0 || mipLevel >= texture.GetMipmapCount())
        return ErrorStringWithInstanceID("Invalid mip level", texture.GetInstanceID()), false;
    if (image < 0 || image >= data.imageCount)
        return ErrorStringWithInstanceID(FormatString("GetPixels called on an undefined image (valid values are 0 - %d",
                                                      data.imageCount - 1).c_str(), texture.GetInstanceID()), false;
    const LevelData level = GetLevel(data, image, mipLevel);
    // The rectangle is handed on unclipped together with the level's real byte count, and the
    // reader's answer becomes the result.
    return read(level.pixels, level.size, level.width, level.height, (TextureFormat)data.format, x, y, width, height,
                colors);
}
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int image) const
{
    return ReadPixelRect(*this, x, y, width, height, mipLevel, colors, image, GetImagePixels);
}

bool Texture2D::GetPixels32Rect(int x, int y, int width, int height, int mipLevel, ColorRGBA32* colors, int image) const
{
    return ReadPixelRect(*this, x, y, width, height, mipLevel, colors, image, GetImagePixels32);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel,
                          int image)
{
    if (width == 0 || height == 0 || !CheckPixelDataAccess())
        return;
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
        return ErrorStringWithInstanceID("Invalid mip level", GetInstanceID());
    if (image < 0 || image >= m_TexData->imageCount)
        return ErrorStringWithInstanceID(FormatString("SetPixels called on an undefined image (valid values are 0 - %d",
                                                      m_TexData->imageCount - 1).c_str(), GetInstanceID());
    // Follows the checks, so a rejected call leaves sharing alone, and precedes the reference
    // below, so that the write lands in the block m_TexData holds after this call.
    UnshareTextureData();
    SharedTextureData& data = *m_TexData;
    const uint64_t offset = (uint64_t)image * data.imageSize + CalculateMipMapChainSize(data.width, data.height, data.format, mipLevel);
    const int w = std::max(1, data.width >> mipLevel), h = std::max(1, data.height >> mipLevel);
    // Unlike GetLevel, which trims, this needs the whole level to be present even for a small
    // rectangle, and otherwise returns without a message. Level 1 of 8x8 RGBA32 starts at 256 and
    // takes 64 bytes, so 320 bytes suffice and 319 do not.
    if (offset + CalculateImageSize(w, h, data.format) > data.data.size())
        return;
    SetImagePixels(data.data.data() + offset, w, h, (TextureFormat)data.format, x, y, width, height, colorCount, colors);
}

void Texture2D::SetPixels32(int mipLevel, const ColorRGBA32* colors, int colorCount)
{
    ImageReference level;
    if (!ExtractImage(level, 0, mipLevel))
        return;
    // The array must cover the level exactly: 16 colours for mip 1 of an 8x8 texture. The product
    // is 64-bit because 65536 x 65536 would not fit in an int.
    if ((int64_t)colorCount != (int64_t)level.width * level.height)
        return ErrorStringWithInstanceID("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
    // Presents the caller's array as an RGBA32 image of the level's size, so the blit needs no
    // scaling. The const_cast only satisfies the view's parameter; the array is the blit's source.
    const ImageReference source = MakeImageView(level.width, level.height, ComputeRowBytes(level.width, kTexFormatRGBA32),
                                                kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImageView(level, source, kImageBlitNoScale);
}

void Texture2D::ReadPixels(int image, int srcX, int srcY, int width, int height, int destX, int destY, bool flipY,
                           bool rebuildMipmaps)
{
    const int id = GetInstanceID();
    // Just the destination corner has to be inside; a rectangle running past the far edges is
    // clipped further down.
    if (destX < 0 || destY < 0 || destX >= GetWidth() || destY >= GetHeight())
        return ErrorStringWithInstanceID("Trying to read pixels out of bounds", id);
    if (width < 0 || height < 0)
        return ErrorStringWithInstanceID("Negative read pixels rectangle width|height", id);
    GfxDevice& device = GetGfxDevice();
    // Logs but does not return: the read still goes ahead.
    if (!device.IsInsideFrame() && device.IsActiveRenderTargetBackBuffer())
        ErrorStringWithInstanceID("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", id);
    // Without CPU data the texture's own count stands in, and ExtractImage decides later whether
    // there is anything to write to.
    const int count = m_TexData ? m_TexData->imageCount : m_ImageCount;
    if (image < 0 || image >= count)
        return ErrorStringWithInstanceID(FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d",
                                                      image, count - 1).c_str(), id);
    const int format = GetDataFormat();
    const int renderer = device.GetRenderer();
    const bool alphaOK = format == kTexFormatAlpha8 && (renderer == 8 || renderer == 11 || renderer == 16);
    if (format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatARGBFloat && format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && !alphaOK)
        return ErrorStringWithInstanceID("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, "
                                         "RGBAFloat or RGBAHalf", id);
    ImageReference level;
    if (!ExtractImage(level, image, 0))
        return ErrorStringWithInstanceID("Unable to retrieve image reference", id);
    // Cuts off the part left of or above the source origin: srcX -10 with width 100 becomes srcX 0
    // with width 90, while destX stays the same.
    if (srcX < 0)
        width += srcX, srcX = 0;
    if (srcY < 0)
        height += srcY, srcY = 0;
    // Keeps the write inside the texture: at destX 200 in a 256-wide texture, a width of 100
    // becomes 56.
    width = std::min(width, GetWidth() - destX);
    height = std::min(height, GetHeight() - destY);
    // Clipping can leave nothing, as with srcX -10 and width 10; that counts as an empty read, not
    // an error.
    if (width <= 0 || height <= 0)
        return;
    device.ReadbackImage(level, srcX, srcY, width, height, destX, destY);
    if (flipY)
    {
        // Flips just the rectangle written, so pixels around it keep their place.
        ImageReference written = GetSubImageView(level, destX, destY, width, height);
        FlipImageViewY(written);
    }
    // The read-back wrote level 0 alone, so the smaller levels keep their old pixels unless
    // rebuilt here.
    if (rebuildMipmaps && ((m_InitFlags & kTextureInitMipMaps) || HasMipMap()))
        RebuildMipMap();
}

int CheckScriptPixelBlock(int width, int height)
{
    // Tested before the product, because two negatives multiply to a positive: -2 x -3 would pass
    // as 6. Zero is valid.
    if (width < 0 || height < 0)
        return kScriptPixelBlockNegative;
    // Keeps the pixel count within an int: 46340 x 46340 = 2147395600 passes, 46341 x 46341 =
    // 2147488281 does not. The cast stops the multiplication itself from overflowing.
    if ((int64_t)width * height > INT32_MAX)
        return kScriptPixelBlockOverflow;
    return kScriptPixelBlockValid;
}
