/*
 * Copies texture contents on the GPU and, where both textures expose matching CPU pixels, repeats
 * the copy there. Each entry point validates its arguments first, then looks up CPU pointers for
 * both sides, copies between them if neither is null, and finally issues the device call. A
 * missing CPU pointer is therefore no error; it just leaves a GPU-only copy. Sizes are compared
 * before memory is touched. The element copy is built from single-mip copies, and the region copy
 * works through image views and has an extra rule for depth textures.
 */
#include "Runtime/Graphics/TextureCopy.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Halves per level and stops at 1: a size of 5 gives 5, 2, 1, 1.
int MipSize(int size, int mip) { return std::max(1, size >> mip); }

void CopyError(const Texture& texture, const core::string& message)
{
    ErrorStringWithInstanceID(message.c_str(), texture.GetInstanceID());
}

bool CheckNotNull(const Texture* src, const Texture* dst)
{
    // The comma operator logs first and then yields false, which lets a refusal be written as one
    // return statement. The same form is used for the other refusals.
    if (!src)
        return ErrorString("Graphics.CopyTexture called with null source texture"), false;
    if (!dst)
        return ErrorString("Graphics.CopyTexture called with null destination texture"), false;
    return true;
}

// The pixels of one element and their format; null for textures without CPU data.
uint8_t* GetTextureElementData(Texture* texture, int element, int& format)
{
    // Stays -1 for textures of no handled kind. A Texture2D without pixels still reports its
    // format although the result is null.
    format = -1;
    if (!texture)
        return nullptr;
    if (Texture2D* texture2D = dynamic_pptr_cast<Texture2D>(texture))
    {
        // Must come before the record is fetched: the returned pointer may be written through, and
        // the write has to land in this texture's own pixels rather than in a shared record.
        texture2D->UnshareTextureData();
        format = texture2D->GetTextureFormat();
        SharedTextureData* data = texture2D->GetTextureData();
        // An imageCount of 0 is treated as one image, so element 0 remains valid.
        if (!data || data->data.empty() || element < 0 || element >= std::max(1, data->imageCount))
            return nullptr;
        // Images lie imageSize bytes apart, each with its full mip chain: with an imageSize of
        // 1000, element 2 starts at byte 2000.
        return data->data.data() + (size_t)element * data->imageSize;
    }
    if (Texture2DArray* array = dynamic_pptr_cast<Texture2DArray>(texture))
    {
        format = array->GetFormat();
        return array->GetData() ? array->GetData() + (size_t)element * array->GetSliceDataSize() : nullptr;
    }
    return nullptr;
}

// Mip level `mip` of one element's CPU data and its size; null when the
// texture keeps none. A volume's element is a depth slice of the level: its
// levels lie one after another, each max(1, depth >> mip) slices deep.
uint8_t* GetElementMipData(Texture* texture, int element, int mip, int& format, uint64_t& size)
{
    size = 0;
    // Volumes are handled apart because their levels are stored one after another, while the other
    // kinds store a full mip chain per element.
    if (Texture3D* volume = dynamic_pptr_cast<Texture3D>(texture))
    {
        format = volume->GetFormat();
        const int w = MipSize(volume->GetWidth(), mip), h = MipSize(volume->GetHeight(), mip);
        // Depth shrinks with the mip as well: a volume 8 deep has 2 slices at mip 2, so only
        // elements 0 and 1 exist there.
        if (!volume->GetData() || element < 0 || element >= MipSize(volume->GetDepth(), mip))
            return nullptr;
        // The size of one slice. The max stops a negative byte count from turning into a huge
        // unsigned number.
        size = (uint64_t)std::max(0, GetBytesPerPixel(format)) * (uint64_t)w * (uint64_t)h;
        // Skips the levels before mip, then the slices before element. For 8 x 8 x 8 at 4 bytes
        // per pixel, mip 1 and element 2: 2048 bytes of level 0 plus 2 slices of 4 x 4 x 4 = 64
        // bytes give 2176.
        const uint64_t offset = ComputeTexture3DSize(mip, volume->GetWidth(), volume->GetHeight(), volume->GetDepth(), format) +
                                (uint64_t)element * size;
        return offset + size <= volume->GetDataSize() ? volume->GetData() + offset : nullptr;
    }
    uint8_t* data = GetTextureElementData(texture, element, format);
    if (!data)
        return nullptr;
    // The size covers this one level, while the chain size of the levels before it gives the
    // distance from the start of the element.
    size = CalculateMipLevelSize(texture->GetWidth(), texture->GetHeight(), format, mip);
    return data + CalculateMipMapChainSize(texture->GetWidth(), texture->GetHeight(), format, mip);
}

// The whole CPU data of a texture for a whole copy, and its size.
uint8_t* GetWholeTextureData(Texture* texture, const Texture* other, uint64_t& size)
{
    size = 0;
    Texture2D* a = dynamic_pptr_cast<Texture2D>(texture);
    // Both textures must be of the same kind, since a flat copy of all bytes only makes sense
    // between equal layouts. A mixed pair yields null, and the caller then copies on the GPU
    // alone.
    if (a && dynamic_pptr_cast<Texture2D>(const_cast<Texture*>(other)))
    {
        a->UnshareTextureData();
        SharedTextureData* data = a->GetTextureData();
        if (!data || data->data.empty())
            return nullptr;
        size = data->imageSize * (uint64_t)data->imageCount;
        return data->data.data();
    }
    Texture2DArray* array = dynamic_pptr_cast<Texture2DArray>(texture);
    if (array && dynamic_pptr_cast<Texture2DArray>(const_cast<Texture*>(other)))
        return size = array->GetDataSize(), array->GetData();
    Texture3D* volume = dynamic_pptr_cast<Texture3D>(texture);
    if (volume && dynamic_pptr_cast<Texture3D>(const_cast<Texture*>(other)))
        return size = volume->GetDataSize(), volume->GetData();
    return nullptr;
}

// Shared gate of the element, mip and region copies. The null check has to stay first because the
// later checks dereference both textures; the index checks must precede any pointer arithmetic on
// CPU data.
bool ValidateElementMip(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!CheckNotNull(src, dst))
        return false;
    if (srcMip < 0 || srcMip >= src->GetMipmapCount())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                                            srcMip, src->GetMipmapCount())), false;
    if (dstMip < 0 || dstMip >= dst->GetMipmapCount())
        return CopyError(*dst, FormatString("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                                            dstMip, dst->GetMipmapCount())), false;
    if (srcElement < 0 || srcElement >= src->GetSliceCount())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                                            srcElement, src->GetSliceCount())), false;
    if (dstElement < 0 || dstElement >= dst->GetSliceCount())
        return CopyError(*dst, FormatString("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                                            dstElement, dst->GetSliceCount())), false;
    // Copying within one texture is allowed as long as the mip or the element differs. Texture IDs
    // are compared rather than pointers, so two objects on the same GPU texture count as
    // identical.
    if (srcMip == dstMip && srcElement == dstElement && src->GetTextureID() == dst->GetTextureID())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with identical source and destination element "
                                            "(srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                                            srcElement, srcMip, dstElement, dstMip)), false;
    return true;
}

// A mip level of an element's CPU data as an image view.
ImageReference MipView(const Texture& texture, uint8_t* level, int format, int mip)
{
    // Uses the texture's own width and height, as the CPU level offsets do, not the GPU size that
    // the entry points compare.
    const int w = MipSize(texture.GetWidth(), mip), h = MipSize(texture.GetHeight(), mip);
    return MakeImageView(w, h, ComputeRowBytes(w, format), format, level);
}
} // namespace

bool CopyTexture(Texture* src, Texture* dst)
{
    if (!CheckNotNull(src, dst))
        return false;
    // Dimension, size, slice count and mip count must all agree, because this copy has no
    // parameters to say which parts correspond.
    if (src->GetDimension() != dst->GetDimension())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                                            src->GetDimension(), dst->GetDimension())), false;
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() ||
        src->GetSliceCount() != dst->GetSliceCount())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                                            src->GetGPUWidth(), src->GetGPUHeight(), src->GetSliceCount(),
                                            dst->GetGPUWidth(), dst->GetGPUHeight(), dst->GetSliceCount())), false;
    if (src->GetMipmapCount() != dst->GetMipmapCount())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                            src->GetMipmapCount(), dst->GetMipmapCount())), false;
    if (src->GetTextureID() == dst->GetTextureID())
        return CopyError(*src, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."), false;
    uint64_t srcSize = 0, dstSize = 0;
    // Each lookup also receives the opposite texture so that it can insist on a matching kind.
    uint8_t* from = GetWholeTextureData(src, dst, srcSize);
    uint8_t* to = GetWholeTextureData(dst, src, dstSize);
    if (from && to)
    {
        // Comes before both the memcpy and the device call, so a refusal here leaves the
        // destination unchanged. Only byte counts are compared: different formats with equal sizes
        // pass.
        if (srcSize != dstSize)
            return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching texture data sizes, perhaps "
                                                "formats are incompatible? (srcsize=%i dstsize=%i)",
                                                (int)srcSize, (int)dstSize)), false;
        std::memcpy(to, from, (size_t)srcSize);
    }
    // Runs whether or not CPU pixels were copied.
    GetGfxDevice().CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

bool CopyTextureElement(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    // Checked at mip 0 up front, which also guarantees non-null pointers for the mip count
    // comparison below.
    if (!ValidateElementMip(src, srcElement, 0, dst, dstElement, 0))
        return false;
    if (src->GetMipmapCount() != dst->GetMipmapCount())
        return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                            src->GetMipmapCount(), dst->GetMipmapCount())), false;
    // Each step validates its own mip again. A refusal at one mip ends the loop, with the earlier
    // mips already copied.
    for (int mip = 0; mip < src->GetMipmapCount(); ++mip)
        if (!CopyTextureElementMip(src, srcElement, mip, dst, dstElement, mip))
            return false;
    return true;
}

bool CopyTextureElementMip(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!ValidateElementMip(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Sizes are compared at the chosen mips, not at the top level, so mip 1 of a 256 x 256 texture
    // can be copied to mip 0 of a 128 x 128 one.
    const int sw = MipSize(src->GetGPUWidth(), srcMip), sh = MipSize(src->GetGPUHeight(), srcMip);
    const int dw = MipSize(dst->GetGPUWidth(), dstMip), dh = MipSize(dst->GetGPUHeight(), dstMip);
    if (sw != dw || sh != dh)
        return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)",
                                            sw, sh, dw, dh)), false;
    int srcFormat = -1, dstFormat = -1;
    uint64_t srcSize = 0, dstSize = 0;
    uint8_t* from = GetElementMipData(src, srcElement, srcMip, srcFormat, srcSize);
    uint8_t* to = GetElementMipData(dst, dstElement, dstMip, dstFormat, dstSize);
    if (from && to)
    {
        // Equal pixel dimensions do not imply equal byte counts, since the formats may differ;
        // without this check the memcpy could run past the destination level.
        if (srcSize != dstSize)
            return CopyError(*src, FormatString("Graphics.CopyTexture called with mismatching mip data sizes, perhaps "
                                                "formats are incompatible? (srcsize=%i dstsize=%i)",
                                                (int)srcSize, (int)dstSize)), false;
        std::memcpy(to, from, (size_t)srcSize);
    }
    GetGfxDevice().CopyTextureRegion(src->GetTextureID(), srcElement, srcMip, dst->GetTextureID(), dstElement, dstMip);
    return true;
}

bool CopyTextureRegion(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                       Texture* dst, int dstElement, int dstMip, int dstX, int dstY)
{
    if (!ValidateElementMip(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // A width or height of 0 is accepted here; only negative values are refused.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
        return CopyError(*src, FormatString("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, "
                                            "srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                                            srcX, srcY, srcWidth, srcHeight, dstX, dstY)), false;
    const int sw = MipSize(src->GetGPUWidth(), srcMip), sh = MipSize(src->GetGPUHeight(), srcMip);
    const int dw = MipSize(dst->GetGPUWidth(), dstMip), dh = MipSize(dst->GetGPUHeight(), dstMip);
    // Widened to 64 bits because srcX and srcWidth come from the caller: two values of 2000000000
    // would overflow an int sum and could slip past the comparison.
    if ((int64_t)srcX + srcWidth > sw || (int64_t)srcY + srcHeight > sh)
        return CopyError(*src, FormatString("Graphics.CopyTexture called with region not fitting in source element (srcX "
                                            "%i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                                            srcX, srcY, srcWidth, srcHeight, srcMip)), false;
    // The source extent is reused for the destination, as a region copy does not scale.
    if ((int64_t)dstX + srcWidth > dw || (int64_t)dstY + srcHeight > dh)
        return CopyError(*src, FormatString("Graphics.CopyTexture called with region not fitting in destination element "
                                            "(dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                                            dstX, dstY, srcWidth, srcHeight, dstMip)), false;
    int srcFormat = -1, dstFormat = -1;
    uint64_t srcSize = 0, dstSize = 0;
    uint8_t* from = GetElementMipData(src, srcElement, srcMip, srcFormat, srcSize);
    uint8_t* to = GetElementMipData(dst, dstElement, dstMip, dstFormat, dstSize);
    if (from && to)
    {
        // Compressed pixels are stored in blocks, so a pixel rectangle cannot be cut out by row
        // and column. The CPU part is skipped with a warning naming the side at fault, and the GPU
        // copy still goes ahead.
        if (IsCompressedTextureFormat(srcFormat))
            WarningStringWithInstanceID(FormatString("Graphics.CopyTexture with a region will not copy readable texture "
                                                     "data for compressed formats (source texture format %i)", srcFormat).c_str(),
                                        src->GetInstanceID());
        else if (IsCompressedTextureFormat(dstFormat))
            WarningStringWithInstanceID(FormatString("Graphics.CopyTexture with a region will not copy readable texture "
                                                     "data for compressed formats (destination texture format %i)", dstFormat).c_str(),
                                        dst->GetInstanceID());
        else
        {
            // Both sub-views point into the textures' own memory, so the blit writes straight into
            // the destination's pixels. The bounds checks above keep the rectangles inside their
            // levels.
            const ImageReference source = GetSubImageView(MipView(*src, from, srcFormat, srcMip), srcX, srcY, srcWidth, srcHeight);
            const ImageReference target = GetSubImageView(MipView(*dst, to, dstFormat, dstMip), dstX, dstY, srcWidth, srcHeight);
            BlitImageView(target, source, kImageBlitNoScale);
        }
    }
    GfxDevice& device = GetGfxDevice();
    // Only the source decides this; textures that are not depth textures take the general region
    // path.
    if (!src->IsDepthTexture())
    {
        device.CopyTextureRegionToTexture(src->GetTextureID(), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight,
                                          dst->GetTextureID(), dstElement, dstMip, dstX, dstY);
        return true;
    }
    // A depth source must be copied as a whole level placed at the origin: for mip 1 of a 512 x
    // 512 texture that means 256 x 256 at 0, 0. It then uses the call that takes no rectangle.
    if (srcWidth == sw && srcHeight == sh && dstX == 0 && dstY == 0)
    {
        device.CopyTextureRegion(src->GetTextureID(), srcElement, srcMip, dst->GetTextureID(), dstElement, dstMip);
        return true;
    }
    return CopyError(*src, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource"), false;
}
