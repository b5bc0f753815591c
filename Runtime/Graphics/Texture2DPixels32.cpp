// Texture2D::GetPixels32: a whole mip level of image 0 as 32-bit colours in a
// caller's buffer, decoding compressed formats in software.

#include <algorithm>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// bufferSize counts colours, not bytes, and the product is widened to 64 bits so that large
// dimensions cannot overflow an int. A 256 x 128 level needs at least 32768 entries; a longer
// buffer passes too.
bool CheckBuffer(int bufferSize, int width, int height)
{
    if ((int64_t)width * height <= bufferSize)
        return true;
    ErrorString(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                             bufferSize, width, height).c_str());
    return false;
}

// Expects plain compressed blocks, so GetPixels32 unpacks Crunch data before calling it. The
// offset skips mip levels only, which is why the pixels come from the first image.
bool DecodeLevel32(const SharedTextureData& data, int mipLevel, ColorRGBA32* colors, int bufferSize)
{
    const int minimum = std::max(1, GetTextureFormatMinimumSize((TextureFormat)data.format));
    // A level never shrinks below the format's minimum size. With a minimum of 4, mip 3 of a 16 x
    // 16 texture would be 2 x 2 but is delivered as 4 x 4, so the caller must provide 16 entries.
    const int width = std::max(data.width >> mipLevel, minimum);
    const int height = std::max(data.height >> mipLevel, minimum);
    if (!CheckBuffer(bufferSize, width, height))
        return false;
    const uint64_t offset = CalculateMipMapChainSize(data.width, data.height, data.format, mipLevel);
    if (offset >= data.data.size())
        return false;
    const uint8_t* level = data.data.data() + offset;
    // Tells the decoder how many bytes really follow when the data ends inside the level. The
    // check above guarantees offset is below the size, so the subtraction cannot wrap.
    const size_t available = (size_t)std::min<uint64_t>(data.data.size() - offset,
                                                        CalculateImageSize(width, height, data.format));
    // Rounds up to whole blocks: width 10 with a minimum of 4 gives (10 + 3) / 4 * 4 = 12.
    const int roundedW = (width + minimum - 1) / minimum * minimum;
    const int roundedH = (height + minimum - 1) / minimum * minimum;
    if (roundedW == width && roundedH == height)
        return DecompressNativeTextureFormat((TextureFormat)data.format, kTexFormatRGBA32, width, height, level,
                                             available, width, height, colors);
    // Whole blocks would spill over the caller's narrower rows, so they are decoded here first and
    // only the width x height corner is copied out.
    OwnedImage scratch(roundedW, roundedH, kTexFormatRGBA32);
    if (!DecompressNativeTextureFormat((TextureFormat)data.format, kTexFormatRGBA32, roundedW, roundedH, level,
                                       available, roundedW, roundedH, scratch.pixels))
        return false;
    const ImageReference target = MakeImageView(width, height, width * 4, kTexFormatRGBA32, colors);
    BlitImageView(target, GetSubImageView(scratch, 0, 0, width, height), kImageBlitNoScale);
    return true;
}
}

bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* colors, int bufferSize) const
{
    if (!m_TexData)
        return false;
    const SharedTextureData& data = *m_TexData;
    if (data.width == 0 || data.height == 0)
    {
        ErrorStringWithInstanceID(FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", data.width,
                                               data.height).c_str(), GetInstanceID());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= std::max(1, data.mipCount) || data.data.empty())
        return false;
    if (!IsCompressedTextureFormat(data.format))
    {
        const int width = std::max(1, data.width >> mipLevel), height = std::max(1, data.height >> mipLevel);
        if (!CheckBuffer(bufferSize, width, height))
            return false;
        const uint64_t offset = CalculateMipMapChainSize(data.width, data.height, data.format, mipLevel);
        // Unlike the compressed path, a level that is not completely present is refused.
        if (offset + CalculateImageSize(width, height, data.format) > data.data.size())
            return false;
        const ImageReference source = MakeImageView(width, height, ComputeRowBytes(width, data.format), data.format,
                                                    const_cast<uint8_t*>(data.data.data() + offset));
        BlitImageView(MakeImageView(width, height, ComputeRowBytes(width, kTexFormatRGBA32), kTexFormatRGBA32, colors),
                      source, kImageBlitNoScale);
        return true;
    }
    if (IsCrunchedTextureFormat(data.format))
    {
        // Decodes the complete mip chain into temporary memory even for one level; a failed decode
        // leaves colors untouched.
        SharedTextureData plain(kMemTempAlloc);
        return DecrunchTextureData(plain, data) && DecodeLevel32(plain, mipLevel, colors, bufferSize);
    }
    return DecodeLevel32(data, mipLevel, colors, bufferSize);
}
