// Textures (the id table, format mapping, uploads), render-surface textures
// and buffers of the Metal device.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/MetalConstantAreas.h"
#include "Runtime/GfxDevice/metal/MetalTextureBinder.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface)
{
    // The cast is unchecked, so the caller must pass a surface this device made; null comes back
    // as null, which several callers test for.
    return static_cast<RenderSurfaceMetal*>(surface);
}

Metal::TextureDescriptor* NewTextureDescriptor()
{
    // Creation goes through the class table first, and a null result falls back to a plain new.
    // Either way the caller owns the descriptor and has to Release it once the textures are made.
    Metal::TextureDescriptor* d = NewMetalObject<Metal::TextureDescriptor>(GetMetalClassTable().textureDescriptor);
    return d != nullptr ? d : new Metal::TextureDescriptor();
}

uint32_t FullMipCount(int width, int height, int depth)
{
    // Counts halvings of the largest side until it reaches 1, plus the base level: 256x64x1 gives
    // 9, 100x100x1 gives 7. Sizes of 1 or less skip the loop and give 1.
    uint32_t levels = 1;
    for (int size = std::max(std::max(width, height), depth); size > 1; size >>= 1)
        ++levels;
    return levels;
}

bool IsPVRTCUpload(TextureFormat f)
{
    // Uploads of these formats pass zero for the row and image sizes instead of the packed ones.
    return f >= 30 && f <= 33;
}

// Pixels per block edge below which a level is dropped: 16 for PVRTC 2 bpp,
// 8 for PVRTC 4 bpp, 4 for the other block formats.
int UploadBlockEdge(TextureFormat f)
{
    if (f == 30 || f == 31)
        return 16;
    if (f == 32 || f == 33)
        return 8;
    // An edge of 1 means that no level is dropped, so uncompressed textures keep their whole
    // chain.
    return IsCompressedTextureFormat(f) ? 4 : 1;
}

// Bytes of one slice's levels in the source format (depth halved per level).
size_t SourceChainBytes(GraphicsFormat format, int width, int height, int depth, int mips)
{
    // Each side is clamped to 1 separately, so long thin textures keep counting until the last
    // level. At 4 bytes per pixel, a 4x4 image with depth 1 and 3 levels takes 64 + 16 + 4 = 84
    // bytes.
    size_t total = 0;
    for (int level = 0; level < mips; ++level)
        total += (size_t)ComputeFormatImageSize(std::max(1, width >> level), std::max(1, height >> level), format) *
                 (size_t)std::max(1, depth >> level);
    return total;
}

uint32_t BlockRowsOf(int height, TextureFormat f)
{
    TextureBlockLayout layout;
    if (!GetTextureBlockLayout(f, layout) || layout.blockHeight <= 1)
        return (uint32_t)height;
    // Rounds up, since a partly filled block row is still stored whole: height 10 with blocks 4
    // high gives (10 + 3) / 4 = 3 rows. Formats without taller blocks return the pixel height
    // above.
    return (uint32_t)((height + layout.blockHeight - 1) / layout.blockHeight);
}
}

// ---- Texture records

TextureMetal* GetMetalTextureRecord(TextureID id)
{
    // The map stores the record's address as an integer, so a stored 0 reads as null. Before the
    // first registration there is no map, and every id then counts as unknown.
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr ? reinterpret_cast<TextureMetal*>(map->Find(id)) : nullptr;
}

Metal::Texture* GetMetalTexture(TextureID id)
{
    TextureMetal* record = GetMetalTextureRecord(id);
    // The pointer is borrowed: no reference is added, so it stays good only while the record or
    // another owner holds the texture.
    return record != nullptr ? record->texture : nullptr;
}

// Gives the id a texture, reusing its record if there is one, so that sampler settings stored in
// the record survive a change of texture. The record holds a reference of its own; callers keep or
// release theirs independently.
void RegisterMetalTexture(TextureID id, Metal::Texture* texture)
{
    TextureIdMap* map = GetTextureIdMap();
    // The map is made on the first registration, so start-up code need not create it before
    // textures arrive.
    if (map == nullptr)
    {
        CreateTextureIDMap();
        map = GetTextureIdMap();
    }
    TextureMetal* record = GetMetalTextureRecord(id);
    if (record != nullptr)
    {
        Metal::Assign(record->texture, texture);
        // The secondary texture belonged to the texture just replaced. Callers that need one must
        // therefore call SetSecondaryMetalTexture after registering, not before.
        Metal::ReleaseRef(record->secondary);
        record->secondary = nullptr;
        return;
    }
    record = GetMetalTextureRecordPool().Allocate();
    // This reference is the record's own and is given back in UnregisterMetalTexture.
    record->texture = Metal::RetainRef(texture);
    map->Register(id, reinterpret_cast<intptr_t>(record));
}

void SetSecondaryMetalTexture(TextureID id, Metal::Texture* texture)
{
    // An id without a record is ignored, so the main texture has to be registered first.
    if (TextureMetal* record = GetMetalTextureRecord(id))
        Metal::Assign(record->secondary, texture);
}

// Removes the id, its two texture references and its record. An unknown id returns false and
// changes nothing, so deleting an id twice does no second release.
bool UnregisterMetalTexture(TextureID id)
{
    TextureMetal* record = GetMetalTextureRecord(id);
    if (record == nullptr)
        return false;
    // The map entry goes before the record returns to the pool; otherwise a lookup could hand out
    // a record that is already free for reuse.
    GetTextureIdMap()->Unregister(id);
    Metal::ReleaseRef(record->texture);
    Metal::ReleaseRef(record->secondary);
    GetMetalTextureRecordPool().Free(record);
    return true;
}

// ---- Formats

uint32_t GetMetalPixelFormat(TextureFormat format, bool sRGB, TextureFormat* uploadFormat)
{
    // One answer of the table below: the format the data must be converted to, the linear pixel
    // format, and whether an sRGB counterpart can be derived from it.
    struct Row
    {
        TextureFormat upload; // -1: same as the format
        uint32_t pixel;
        bool hasSRGB;
    };
    auto row = [](int format) -> Row {
        switch (format)
        {
            case 1: return {1, 1, false};
            case 2: return {13, 42, false};
            // These formats share format 4's pixel format, so their data must be converted on
            // upload. Format 3, for example, reports upload format 4 and pixel format 70, or 71
            // with sRGB; the callers see that 4 differs from 3 and convert.
            case 3: case 5: case 8: return {4, 70, true};
            case 4: return {4, 70, true};
            case 6: case 20: return {-1, 125, false};
            case 7: return {7, 40, false};
            case 9: return {9, 20, false};
            case 13: return {13, 42, false};
            case 14: return {14, 80, true};
            case 15: return {15, 25, false};
            case 16: return {16, 65, false};
            case 17: return {17, 115, false};
            case 18: return {18, 55, false};
            case 19: return {19, 105, false};
            case 21: return {21, 240, false};
            case 22: return {22, 93, false};
            case 30: return {30, 160, true};
            case 31: return {31, 164, true};
            case 32: return {32, 162, true};
            case 33: return {33, 166, true};
            case 41: return {41, 170, false};
            case 42: return {42, 172, false};
            case 43: return {43, 174, false};
            case 44: return {44, 176, false};
            case 45: return {45, 180, true};
            case 46: return {46, 182, true};
            case 47: return {47, 178, true};
            case 62: return {62, 30, true};
            case 63: return {63, 10, true};
            default: break;
        }
        // Two runs of six formats share the same six pixel formats through the remainder: 48 and
        // 54 both give 204, 53 and 59 both give 218.
        if ((format >= 48 && format <= 59))
        {
            static const uint32_t linear[6] = {204, 206, 208, 212, 216, 218};
            return {-1, linear[(format - 48) % 6], true};
        }
        // Pixel format 0 tells the callers that the format cannot be uploaded. The sRGB flag has
        // to stay false here, or the last step would turn 0 into 1 and hide the failure.
        return {-1, 0, false};
    };
    Row r = row(format);
    // The upload format is optional; UploadTextureSubData2D passes null where it needs just the
    // pixel format for a comparison.
    if (uploadFormat != nullptr)
        *uploadFormat = r.upload < 0 ? format : r.upload;
    if (!sRGB || !r.hasSRGB)
        return r.pixel;
    // For example 204 becomes 186 and 218 becomes 200.
    if (r.pixel >= 204 && r.pixel <= 218)
        return r.pixel - 18; // the ASTC sRGB range lies 18 below the linear one
    // For the remaining formats with an sRGB counterpart it is the next number, as with 80 and 81.
    return r.pixel + 1;
}

uint32_t GetMetalPixelFormatForRenderTexture(RenderTextureFormat format, bool sRGB)
{
    // Indexed by render texture format. The zeros at 1, 3 and 21 mark formats without a colour
    // pixel format, and CreateColorSurfacePlatform turns them down with an error.
    static const uint32_t linear[28] = {80, 0, 115, 0, 40, 42, 41, 70, 90, 92, 110, 125, 105, 65,
                                        55, 25, 10, 123, 103, 53, 80, 0, 92, 60, 113, 30, 552, 554};
    // The range test must come before the table is read; a format outside it gets the same 0 as an
    // unmapped one.
    if (format < 0 || format >= 28)
        return 0;
    const uint32_t pixel = linear[format];
    // Just these pixel formats are moved to their sRGB neighbour. For the others a request for
    // sRGB is ignored and the linear format is returned, so 115 stays 115.
    if (sRGB && (pixel == 80 || pixel == 70 || pixel == 10 || pixel == 30 || pixel == 552 || pixel == 554))
        return pixel + 1;
    return pixel;
}

bool IsRenderableMetalColorFormat(uint32_t f)
{
    static const uint32_t renderable[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70,
                                          71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 554};
    // A plain search through a short list; the order of the entries has no effect on the result.
    return std::find(std::begin(renderable), std::end(renderable), f) != std::end(renderable);
}

bool IsBlendableMetalColorFormat(uint32_t f)
{
    // Blending needs a renderable format first; 53, 103 and 123 can be rendered to but not
    // blended.
    return IsRenderableMetalColorFormat(f) && f != 53 && f != 103 && f != 123;
}

// ---- Uploads

// The Metal pixel format a texture of this format is kept in, and the engine
// format its data is uploaded as: compressed formats the device cannot
// sample are decompressed to 8-bit RGBA (warned about once per upload).
namespace
{
uint32_t PixelFormatForUpload(GraphicsFormat gfxFormat, bool warn, TextureFormat& upload)
{
    TextureFormat format = GfxFormatToTextureFormat(gfxFormat);
    // The range is tested before the format indexes the capability table. An uncompressed format
    // passes through even when the table says it is unsupported, because decompression could not
    // help it.
    if (format > 0 && format < kTextureFormatCount && !GetGraphicsCaps()->supportsTextureFormat[format] &&
        IsCompressedTextureFormat(format))
    {
        // The full upload asks for the warning and the region upload does not, so repeated updates
        // of one texture do not repeat it.
        if (warn)
            WarnCompressedFormatUnsupported(format);
        format = kTexFormatRGBA32;
    }
    // sRGB is taken from the original format, so a decompressed texture keeps its colour space.
    // The mapping may change the upload format once more, which is why it is passed on to be
    // filled in there.
    return GetMetalPixelFormat(format, IsSRGBFormat(gfxFormat), &upload);
}
}

// Shared path of the full uploads: picks the pixel format and level count, creates the texture and
// puts it under the id, then copies slice by slice, level by level and layer by layer. The
// dimension is 3 for 3D, 4 for cube, 5 for 2D array, 6 for cube array and 2D otherwise. sliceBytes
// is the distance between the starts of two slices in the data.
void GfxDeviceMetal::UploadMetalTexture(TextureID id, int dimension, GraphicsFormat gfxFormat, const uint8_t* data,
                                        size_t dataSize, size_t sliceBytes, int width, int height, int depth,
                                        int mipCount)
{
    const bool sRGB = IsSRGBFormat(gfxFormat);
    const TextureFormat format = GfxFormatToTextureFormat(gfxFormat);
    TextureFormat upload = format;
    const uint32_t pixelFormat = PixelFormatForUpload(gfxFormat, true, upload);
    // On failure the id loses its earlier texture too, so later draws cannot show old contents
    // under it.
    if (pixelFormat == 0 || width <= 0 || height <= 0)
    {
        ErrorString(FormatString("Metal: texture format %d cannot be uploaded", (int)format).c_str());
        UnregisterMetalTexture(id);
        return;
    }
    // Levels smaller than a block are dropped.
    int block = (dimension == 4 || dimension == 6) && (upload == 32 || upload == 33) ? 16 : UploadBlockEdge(upload);
    // Counts how often the block edge can be halved, which is the number of levels below one
    // block: an edge of 4 drops 2 levels, 16 drops 4.
    int dropped = 0;
    for (int b = block; b > 1; b >>= 1)
        ++dropped;
    // Array layers and cubes travel in arrayLength instead. Counted as depth they would raise the
    // level count and be halved from level to level.
    const int fullDepth = dimension == 3 ? depth : 1;
    // A 256x256 texture with 9 levels and a block edge of 4 keeps min(9, 9 - 2) = 7, the last
    // being 4x4. The outer maximum keeps the base level for textures smaller than a block.
    const int mips = std::max(1, std::min((int)FullMipCount(width, height, fullDepth), mipCount - dropped));

    Metal::TextureDescriptor* d = NewTextureDescriptor();
    d->width = (uint32_t)width;
    d->height = (uint32_t)height;
    d->depth = (uint32_t)fullDepth;
    d->pixelFormat = pixelFormat;
    // For a cube array this counts cubes, not faces: two cubes give 2 here but 12 slices in the
    // copy below.
    d->arrayLength = dimension == 5 || dimension == 6 ? (uint32_t)depth : 1u;
    d->mipmapLevelCount = (uint32_t)mips;
    // The view usage lets the texture also be read through a view with another pixel format, which
    // Metal wants declared at creation.
    d->usage = Metal::kTextureUsageShaderRead | Metal::kTextureUsageRenderTarget | Metal::kTextureUsagePixelFormatView;
    // A cube array is a texture of its own type: as a 2D texture it would
    // have a single slice for its six faces per cube.
    d->textureType = dimension == 3   ? Metal::kTextureType3D
                     : dimension == 4 ? Metal::kTextureTypeCube
                     : dimension == 5 ? Metal::kTextureType2DArray
                     : dimension == 6 ? Metal::kTextureTypeCubeArray
                                      : Metal::kTextureType2D;
    Metal::Texture* texture = GetMetalDevice()->NewTextureWithDescriptor(d);
    d->Release();
    // As with an unusable format, the id is left without a texture when creation fails.
    if (texture == nullptr)
    {
        UnregisterMetalTexture(id);
        return;
    }
    // The texture is swapped inside the record the id already has, so the sampler settings kept
    // there stay in force.
    if (TextureMetal* record = GetMetalTextureRecord(id))
        Metal::Assign(record->texture, texture);
    else
        RegisterMetalTexture(id, texture);
    // Drops the reference from creation; from here on the record keeps the texture alive, also
    // through the copy below.
    texture->Release();
    // Without data the texture exists under its id with unset contents, ready for region uploads
    // or rendering.
    if (data == nullptr)
        return;

    // Cube faces are separate slices, so three cubes make 18. The layers of a 3D texture are not
    // slices; they are handled per level below.
    const int slices = dimension == 4 ? 6 : (dimension == 5 ? depth : (dimension == 6 ? 6 * depth : 1));
    // Covers the kept levels only, measured in the source format. The data of each slice may be
    // longer, since it can still contain the dropped small levels.
    const size_t chain = SourceChainBytes(gfxFormat, width, height, fullDepth, mips);
    // The loops below do no bounds checks of their own, so this has to pass before a byte is read.
    // If it fails, the texture stays registered but unfilled.
    if (!TextureDataHoldsLayers("Metal", dataSize, chain, slices, sliceBytes, mips, width, height))
        return;
    const GraphicsFormat uploadGfx = TextureFormatToGfxFormat(upload, sRGB);
    // True when the data was compressed in a way the device cannot sample, or when the format
    // table names another upload format, as for format 3.
    const bool convert = upload != GfxFormatToTextureFormat(gfxFormat);
    // Kept outside the loops so that one allocation serves them all; the base level comes first
    // and is the largest.
    std::vector<uint8_t> scratch;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Each slice starts from its own offset instead of continuing where the last one stopped,
        // which steps over dropped levels at the end of a slice.
        const uint8_t* source = data + slice * sliceBytes;
        int w = width, h = height, dz = fullDepth;
        for (int level = 0; level < mips; ++level)
        {
            // The step through the source uses the source format's size even when the upload
            // format differs; mixing the two would shift each following level.
            const size_t sourceImage = (size_t)ComputeFormatImageSize(w, h, gfxFormat);
            // Each depth layer is sent as a flat region with its own z. A 3D texture of depth 4
            // sends 4, 2 and 1 layers on its first three levels.
            for (int layer = 0; layer < dz; ++layer)
            {
                const uint8_t* bytes = source;
                size_t rowBytes = (size_t)CalculateBlockRowBytes(w, upload);
                if (convert)
                {
                    scratch.resize((size_t)ComputeFormatImageSize(w, h, uploadGfx));
                    if (!ConvertFormatImagesPacked(gfxFormat, source, sourceImage, uploadGfx, scratch.data(), w, h, 1))
                    {
                        ErrorString(FormatString("Metal: texture format %d cannot be converted to format %d; upload "
                                                 "skipped",
                                                 (int)GfxFormatToTextureFormat(gfxFormat), (int)upload)
                                        .c_str());
                        // Levels and slices already sent stay in the texture; the rest is left
                        // unset.
                        return;
                    }
                    bytes = scratch.data();
                }
                // Rows are counted in blocks, so the size matches the packed layout of compressed
                // data as well.
                size_t imageBytes = rowBytes * BlockRowsOf(h, upload);
                if (IsPVRTCUpload(upload))
                    rowBytes = imageBytes = 0;
                Metal::Region region = Metal::Region::Make2D(0, 0, (uint32_t)w, (uint32_t)h);
                region.origin.z = (uint32_t)layer;
                // The layer checks pitches against the region; PVRTC passes 0
                // as the platform expects, so give it the packed pitch here.
                size_t pitch = rowBytes != 0 ? rowBytes : (size_t)CalculateBlockRowBytes(w, upload);
                GetMetalTextureRecord(id)->texture->ReplaceRegion(region, (uint32_t)level, (uint32_t)slice, bytes, pitch,
                                                                  imageBytes);
                source += sourceImage;
            }
            // Sides shrink separately and stop at 1, matching SourceChainBytes: 8x2 is followed by
            // 4x1, 2x1 and 1x1.
            w = std::max(1, w >> 1);
            h = std::max(1, h >> 1);
            dz = std::max(1, dz >> 1);
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                     int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags,
                                     int textureOption)
{
    // An empty size leaves the id as it was. Passed on, it would be reported as an error and the
    // id's present texture would be removed.
    if (width == 0 || height == 0)
        return;
    // A negative size becomes 0, because the plain cast would make it a huge positive one and
    // defeat the size check. With one slice the slice distance plays no part and is 0.
    UploadMetalTexture(texture, 2, format, data, dataSize < 0 ? 0 : (size_t)dataSize, 0, width, height, 1, mipCount);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                       GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The size given is one face's whole chain, used both as the slice distance and, six times
    // over, as the total: 1000 bytes per face make 6000.
    const size_t face = faceDataSize < 0 ? 0 : (size_t)faceDataSize;
    UploadMetalTexture(texture, 4, format, data, 6 * face, face, size, size, 1, mipCount);
}

// The format is taken to its plain texture format and back with sRGB off, which strips the colour
// space before the shared upload sees it. The depth here is real depth, halved per level, and not
// a slice count.
void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                     int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // 3D textures are always linear.
    UploadMetalTexture(texture, 3, TextureFormatToGfxFormat(GfxFormatToTextureFormat(format), false), data,
                       dataSize < 0 ? 0 : (size_t)dataSize, 0, width, height, depth, mipCount);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                          int height, int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // One element is one layer with all its levels. A negative depth counts as no data, since the
    // cast alone would give an enormous total.
    UploadMetalTexture(texture, 5, format, data, elementSize * (size_t)std::max(depth, 0), elementSize, width, height,
                       depth, mipCount);
}

// Two cubes with 500 bytes per face make 500 * 6 * 2 = 6000 bytes, read in 12 slices of 500.
void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size,
                                            int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The size given is one face's chain; the upload steps face by face
    // through the six faces of every cube.
    UploadMetalTexture(texture, 6, format, data, faceSize * 6 * (size_t)std::max(count, 0), faceSize, size, size,
                       count, mipCount);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                            int y, int width, int height, GraphicsFormat format)
{
    TextureMetal* record = GetMetalTextureRecord(texture);
    // The region goes into a texture that must already exist; without one, or with nothing to
    // copy, the call does nothing.
    if (record == nullptr || record->texture == nullptr || data == nullptr || width <= 0 || height <= 0)
        return;
    // The given level, converted (or decompressed) as the full upload does.
    TextureFormat upload = GfxFormatToTextureFormat(format);
    const uint32_t pixelFormat = PixelFormatForUpload(format, false, upload);
    const uint32_t textureFormat = record->texture->GetPixelFormat();
    // The texture may have the pixel format of this data or either the linear or sRGB form of its
    // upload format, because the bytes are laid out the same. A texture of format 71 therefore
    // accepts data that maps to 70. Other formats are refused, as their bytes would be misread.
    if (pixelFormat == 0 || (textureFormat != pixelFormat && textureFormat != GetMetalPixelFormat(upload, false, nullptr) &&
                             textureFormat != GetMetalPixelFormat(upload, true, nullptr)))
    {
        ErrorString(FormatString("Metal: texture region of format %d does not fit the texture's pixel format %u; "
                                 "upload skipped",
                                 (int)GfxFormatToTextureFormat(format), textureFormat)
                        .c_str());
        return;
    }
    const GraphicsFormat uploadGfx = TextureFormatToGfxFormat(upload, IsSRGBFormat(format));
    // The region's data is expected tightly packed in the source format, without padding between
    // rows.
    const size_t sourceSize = (size_t)ComputeFormatImageSize(width, height, format);
    if (dataSize >= 0 && (size_t)dataSize < sourceSize)
    {
        ErrorString(FormatString("Metal: texture region of %dx%d needs %zu bytes, %d given", width, height, sourceSize,
                                 dataSize)
                        .c_str());
        return;
    }
    // Declared at this level because bytes points into it until ReplaceRegion has run.
    std::vector<uint8_t> converted;
    const uint8_t* bytes = data;
    // Follows the full upload's rule, so a region ends up in the same layout as the texture around
    // it.
    if (upload != GfxFormatToTextureFormat(format))
    {
        converted.resize((size_t)ComputeFormatImageSize(width, height, uploadGfx));
        if (!ConvertFormatImagesPacked(format, data, sourceSize, uploadGfx, converted.data(), width, height, 1))
        {
            ErrorString(FormatString("Metal: texture format %d cannot be converted to format %d; region skipped",
                                     (int)GfxFormatToTextureFormat(format), (int)upload)
                            .c_str());
            return;
        }
        bytes = converted.data();
    }
    // A negative level is treated as the base level. The pitch comes from the region's width in
    // the upload format, not from the texture's width.
    record->texture->ReplaceRegion(Metal::Region::Make2D((uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height),
                                   (uint32_t)std::max(0, mipLevel), bytes, (size_t)CalculateBlockRowBytes(width, upload));
}

// Goes back from a pixel format to an engine format for textures that a plug-in fills. Formats not
// listed are reported as BGRA32, so a new case is needed here before a plug-in can fill another
// layout.
TextureFormat TextureFormatForMetalPixelFormat(uint32_t pixelFormat)
{
    if (pixelFormat == Metal::kPixelFormatRGBA8Unorm || pixelFormat == Metal::kPixelFormatRGBA8Unorm_sRGB)
        return kTexFormatRGBA32;
    if (pixelFormat == Metal::kPixelFormatRGBA16Float)
        return kTexFormatRGBAHalf;
    if (pixelFormat == Metal::kPixelFormatRGBA32Float)
        return kTexFormatRGBAFloat;
    return kTexFormatBGRA32;
}

// A plug-in fills the texture: asked for its data between events 7 and 8,
// it gets the texture's format and size and may hand over a whole image.
void GfxDeviceMetal::UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record)
{
    if (callback == nullptr || record == nullptr)
        return;
    Metal::Texture* texture = GetMetalTexture(record->textureID);
    if (texture == nullptr)
        return;
    const TextureFormat format = TextureFormatForMetalPixelFormat(texture->GetPixelFormat());
    record->format = format;
    record->width = texture->GetWidth();
    record->height = texture->GetHeight();
    // Calculated for a width of 1, so despite its name the field holds the bytes of one pixel.
    record->rowBytes = (uint32_t)CalculateBlockRowBytes(1, format);
    // Cleared before the callback, so that a pointer left from an earlier update is not taken for
    // new data.
    record->data = nullptr;
    callback(7, record);
    if (record->data != nullptr)
        texture->ReplaceRegion(Metal::Region::Make2D(0, 0, record->width, record->height), 0, record->data,
                               (size_t)CalculateBlockRowBytes((int)record->width, format));
    // Sent even when no image came, so each event 7 is matched by an 8. The copy has been made by
    // then, and the pointer is not read again.
    callback(8, record);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    UnregisterMetalTexture(texture);
}

void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    // The record takes a reference of its own, so the native texture's owner keeps and later
    // releases its own separately.
    RegisterMetalTexture(texture, reinterpret_cast<Metal::Texture*>(nativeTexture));
}

bool GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    return UnregisterMetalTexture(texture);
}

intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    // The caller gets a borrowed pointer, or 0 when the id has no texture.
    return reinterpret_cast<intptr_t>(GetMetalTexture(texture));
}

void* GfxDeviceMetal::GetNativeDevicePointer()
{
    return GetMetalDevice();
}

RenderTextureFormat GfxDeviceMetal::GetDefaultRenderTextureFormat() const
{
    // Format 27 maps to pixel format 554 in the render texture table, while the default 0 maps to
    // 80.
    const RenderTextureFormat kBGRA10XR = 27;
    return IsDisplayP3ColorGamutActive() ? kBGRA10XR : 0;
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // Stamped: its storage stays while the GPU may read what the caller binds.
    AsMetalBuffer(buffer)->StampFrame();
    Metal::Buffer* metal = BufferCurrentRange(buffer).buffer;
    // The retain is handed to the autorelease pool, so the caller can use the pointer without
    // releasing it, even if the buffer moves to other storage before the pool drains.
    Metal::RetainRef(metal);
    return Metal::AutoreleaseRef(metal);
}

namespace
{
// Names a texture and its resolved partner. The partner's label builds on the one just set, so
// "Shadow" with several samples gives "Shadow MSAA" and "Shadow MSAA resolved".
void LabelPair(Metal::Texture* main, Metal::Texture* resolved, const char* name, bool multisampled)
{
    if (main == nullptr)
        return;
    main->SetLabel(std::string(name) + (multisampled ? " MSAA" : ""));
    if (resolved != nullptr)
        resolved->SetLabel(main->GetLabel() + " resolved");
}
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    TextureMetal* record = GetMetalTextureRecord(texture);
    // Here the texture's own sample count decides, unlike for surfaces below, because an id
    // carries no surface record.
    if (record != nullptr && record->texture != nullptr && name != nullptr)
        LabelPair(record->texture, record->secondary, name, record->texture->GetSampleCount() > 1);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr || name == nullptr || (s->flags & kMetalSurfaceNoTexture))
        return;
    // The surface's sample count names it: a transient surface renders
    // multisampled even where its own texture has one sample.
    const bool multisampled = s->samples > 1;
    // The field resolveOrStencil has two roles: the resolved image on a colour surface, the
    // stencil texture on a depth surface. Code that touches it must look at isColor first.
    if (s->isColor)
    {
        LabelPair(s->texture, s->resolveOrStencil, name, multisampled);
        return;
    }
    LabelPair(s->texture, s->depthResolve, name, multisampled);
    // A depth surface without stencil has null here, which LabelPair skips.
    LabelPair(s->resolveOrStencil, s->stencilResolve, name, multisampled);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr || name == nullptr)
        return;
    AsMetalBuffer(buffer)->SetDebugName(name);
}

void GfxDeviceMetal::SetTextures(int shaderType, int count, const GfxTextureParam* textures)
{
    // Engine stages 0 (vertex) and 1 (fragment); the binder's 0 is compute.
    if (shaderType != 0 && shaderType != 1)
        return;
    const int stage = shaderType == 0 ? MetalTextureBinder::kStageVertex : MetalTextureBinder::kStageFragment;
    for (int i = 0; i < count; ++i)
        m_TextureBinder->SetTexture(stage, textures[i].textureIndex, textures[i].samplerIndex,
                                    textures[i].textureID.m_ID, m_RenderEncoder, nullptr);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, TextureDimension dimension,
                                      const GfxTextureSamplerSettings& settings)
{
    // The sampler settings live in the texture's record, so settings for an id that has no texture
    // yet are dropped.
    TextureMetal* record = GetMetalTextureRecord(texture);
    if (record == nullptr)
        return;
    record->samplerKey[0] = (uint8_t)settings.filterMode;
    record->samplerKey[1] = (uint8_t)settings.wrapU;
    record->samplerKey[2] = (uint8_t)settings.wrapV;
    record->samplerKey[3] = (uint8_t)settings.wrapW;
    record->samplerKey[4] = (uint8_t)settings.anisoLevel;
    // Flag bit 0: depth comparison on.
    record->samplerKey[5] = settings.compareMode == 0 ? (uint8_t)(record->samplerKey[5] | 1) : (uint8_t)(record->samplerKey[5] & ~1);
}

void GfxDeviceMetal::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (parameters == nullptr)
        return;
    // The bound stages forget it: nothing draws with a freed set.
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        if (m_Parameters[slot] == parameters)
        {
            m_Parameters[slot] = nullptr;
            m_Programs[slot] = nullptr;
        }
    VELMO_DELETE(parameters, kMemShader);
}

// ---- Render-surface textures

void GfxDeviceMetal::CreateSurfaceTextures(RenderSurfaceMetal* s, uint32_t pixelFormat, bool isDepth)
{
    // Surfaces with this flag own no textures here, so there is nothing to create.
    if (s->flags & kMetalSurfaceNoTexture)
        return;
    Metal::Device* device = GetMetalDevice();
    int dimension = s->dimension;
    // Metal has no 3D depth textures, so the depth part of a 3D surface becomes a flat one.
    if (isDepth && dimension == 3)
        dimension = 2;
    // One descriptor describes the main texture and is then copied for the resolve and stencil
    // textures, so their size and storage follow it unless changed on the copy.
    Metal::TextureDescriptor* d = NewTextureDescriptor();
    d->arrayLength = 1;
    d->depth = 1;
    // With option bit 4 the surface's own texture has one sample, whatever sample count the
    // surface asks for.
    int samples = (s->options & 4) ? 1 : s->samples;
    samples = std::clamp(samples, 1, 4);
    // A count the device does not support, such as 3, is replaced by 4, which Metal devices
    // support. The replacement reaches the texture but not s->samples.
    if (!device->SupportsTextureSampleCount((uint32_t)samples))
        samples = 4;
    d->textureType = samples >= 2 ? Metal::kTextureType2DMultisample : Metal::kTextureType2D;
    if (dimension == 3)
    {
        d->textureType = Metal::kTextureType3D;
        d->depth = (uint32_t)std::max(1, s->depth);
    }
    else if (dimension == 4)
        d->textureType = Metal::kTextureTypeCube;
    else if (dimension == 5)
    {
        d->textureType = Metal::kTextureType2DArray;
        d->arrayLength = (uint32_t)std::max(1, s->depth);
    }
    d->width = (uint32_t)std::max(1, s->width);
    d->height = (uint32_t)std::max(1, s->height);
    d->pixelFormat = pixelFormat;
    // Multisampled textures cannot have mip levels in Metal, so they get one level even if the
    // surface asks for mips. Depth counts towards the levels for 3D alone.
    d->mipmapLevelCount = (s->flags & kMetalSurfaceHasMips) && samples == 1
                              ? FullMipCount(s->width, s->height, dimension == 3 ? s->depth : 1)
                              : 1u;
    d->sampleCount = (uint32_t)samples;
    d->usage = Metal::kTextureUsageShaderRead | Metal::kTextureUsageRenderTarget |
               ((s->flags & kMetalSurfaceRandomWrite) ? (uint32_t)Metal::kTextureUsageShaderWrite : 0u);
    // Memoryless contents exist only in tile memory during a pass. Shaders cannot read them
    // afterwards, so the usage shrinks to render target; without the capability the surface keeps
    // normal storage.
    if ((s->flags & kMetalSurfaceMemoryless) && GetGraphicsCaps()->hasMemorylessRenderSurfaces)
    {
        d->storageMode = Metal::kStorageModeMemoryless;
        d->usage = Metal::kTextureUsageRenderTarget;
    }
    // Makes the single-sample texture a multisampled one is resolved into. It works on a copy,
    // leaving the shared descriptor as it was for the textures still to come.
    auto makeResolve = [&](Metal::Texture* main) {
        Metal::TextureDescriptor* r = d->Copy();
        r->sampleCount = 1;
        r->textureType = Metal::kTextureType2D;
        // A resolved image has to outlive the pass and be read by shaders, so a memoryless main
        // texture still gets a resolve target in private storage with read usage.
        if (r->storageMode == Metal::kStorageModeMemoryless)
        {
            r->storageMode = Metal::kStorageModePrivate;
            r->usage = Metal::kTextureUsageShaderRead | Metal::kTextureUsageRenderTarget;
        }
        Metal::Texture* t = device->NewTextureWithDescriptor(r);
        r->Release();
        if (t != nullptr && main != nullptr && !main->GetLabel().empty())
            t->SetLabel(main->GetLabel() + " resolved");
        return t;
    };
    // A texture the surface already holds is kept, while the companions below are rebuilt. An id
    // of 0 means that the surface is not registered under any id.
    if (s->texture == nullptr)
    {
        s->texture = device->NewTextureWithDescriptor(d);
        if (s->texture != nullptr && s->textureID.m_ID != 0)
            RegisterMetalTexture(s->textureID, s->texture);
    }
    // The sample count tested is the adjusted one, so a surface with option bit 4 gets no resolve
    // texture through this flag.
    const bool multisampled = samples >= 2 && !(s->flags & kMetalSurfaceNoResolve);
    if (!isDepth)
    {
        Metal::ReleaseRef(s->resolveOrStencil);
        s->resolveOrStencil = nullptr;
        if (multisampled)
        {
            // Set as the secondary after the main texture was registered, because registering
            // clears the secondary.
            s->resolveOrStencil = makeResolve(s->texture);
            if (s->textureID.m_ID != 0)
                SetSecondaryMetalTexture(s->textureID, s->resolveOrStencil);
        }
    }
    else
    {
        Metal::ReleaseRef(s->resolveOrStencil);
        Metal::ReleaseRef(s->depthResolve);
        Metal::ReleaseRef(s->stencilResolve);
        s->resolveOrStencil = s->depthResolve = s->stencilResolve = nullptr;
        // Depth can be resolved only where the device supports it; otherwise both depth resolve
        // fields stay null, apart from the case at the end.
        const bool depthResolve = multisampled && GetGraphicsCaps()->metal.hasDepthResolve;
        if (depthResolve)
            s->depthResolve = makeResolve(s->texture);
        // The depth pixel format contains no stencil, so depth format 2 needs a second texture of
        // the same size and sample count beside it.
        if (s->depthFormat == 2)
        {
            Metal::TextureDescriptor* st = d->Copy();
            st->pixelFormat = Metal::kPixelFormatStencil8;
            s->resolveOrStencil = device->NewTextureWithDescriptor(st);
            if (depthResolve)
            {
                // The copy is changed to one sample only after the stencil texture has been made
                // from it, as both use the same descriptor.
                st->sampleCount = 1;
                st->textureType = Metal::kTextureType2D;
                if (st->storageMode == Metal::kStorageModeMemoryless)
                    st->storageMode = Metal::kStorageModePrivate;
                s->stencilResolve = device->NewTextureWithDescriptor(st);
            }
            st->Release();
        }
        // Transient surfaces: single-sample depth (and stencil) to render into.
        if (!(s->flags & kMetalSurfaceNoResolve) && !GetGraphicsCaps()->metal.hasDepthResolve && (s->options & 4))
        {
            // The descriptor can be used unchanged, since option bit 4 already brought its sample
            // count down to 1.
            s->depthResolve = device->NewTextureWithDescriptor(d);
            if (s->depthFormat == 2)
            {
                Metal::TextureDescriptor* st = d->Copy();
                st->pixelFormat = Metal::kPixelFormatStencil8;
                s->stencilResolve = device->NewTextureWithDescriptor(st);
                st->Release();
            }
        }
    }
    d->Release();
}

bool GfxDeviceMetal::CreateColorSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s->flags & kMetalSurfaceNoTexture)
        return true;
    const RenderTextureFormat rt = GetGfxFormatDesc(format).renderTextureFormat;
    const uint32_t pixel = GetMetalPixelFormatForRenderTexture((int)rt, IsSRGBFormat(format));
    // 0 means that the table has no mapping; the second test refuses pixel formats the Metal layer
    // has no description of.
    if (pixel == 0 || Metal::GetPixelFormatInfo(pixel) == nullptr)
    {
        ErrorString(FormatString("Metal: render texture format %d has no colour pixel format", (int)rt).c_str());
        return false;
    }
    CreateSurfaceTextures(s, pixel, false);
    return s->texture != nullptr;
}

bool GfxDeviceMetal::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    // Stored before the textures are made, because CreateSurfaceTextures reads it to decide on a
    // stencil texture.
    s->depthFormat = format;
    // Format 0 asks for no depth, which counts as success without a texture.
    if (format == 0 || (s->flags & kMetalSurfaceNoTexture))
        return true;
    CreateSurfaceTextures(s, Metal::kPixelFormatDepth32Float, true);
    return s->texture != nullptr;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr)
        return;
    // A surface in use as a target ends the pass first, since the open encoder still renders into
    // its textures. One end covers all colour slots, hence the break.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (m_Active.color[i] == surface)
        {
            EndMetalRenderPass(false);
            break;
        }
    if (m_Active.depth == surface)
        EndMetalRenderPass(false);
    // Gives back the id record's references. The surface's own references are separate and follow
    // below.
    if (s->textureID.m_ID != 0 && !(s->flags & kMetalSurfaceNoTexture))
        UnregisterMetalTexture(s->textureID);
    Metal::ReleaseRef(s->texture);
    Metal::ReleaseRef(s->resolveOrStencil);
    if (!s->isColor)
    {
        Metal::ReleaseRef(s->depthResolve);
        Metal::ReleaseRef(s->stencilResolve);
    }
    // Cleared because DeallocRenderSurface releases the four slots again later; stale pointers
    // would be released twice.
    s->texture = s->resolveOrStencil = s->depthResolve = s->stencilResolve = nullptr;
}

namespace
{
// The four texture references a Metal surface record holds.
Metal::Texture** SurfaceTextureSlots(RenderSurfaceMetal* s, int i)
{
    // Returns the address of a slot, so that callers can clear it or count its reference in a
    // loop. The index must be 0 to 3.
    Metal::Texture** slots[4] = {&s->texture, &s->resolveOrStencil, &s->depthResolve, &s->stencilResolve};
    return slots[i];
}
}

void ReleaseMetalSurfaceReferences(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr)
        return;
    // The surface's fields are emptied as well as released, so a second call finds nothing left to
    // give back.
    for (int i = 0; i < 4; ++i)
    {
        Metal::Texture** slot = SurfaceTextureSlots(s, i);
        Metal::ReleaseRef(*slot);
        *slot = nullptr;
    }
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    const RenderSurfaceMetal* from = static_cast<const RenderSurfaceMetal*>(source);
    // Compared and saved before the base class copies the description over the destination's
    // fields.
    const bool sameSize = to->width == from->width && to->height == from->height && to->depth == from->depth;
    const uint8_t options = to->options;
    const int32_t depthFormat = to->depthFormat;
    Metal::Texture* previous[4];
    for (int i = 0; i < 4; ++i)
        previous[i] = *SurfaceTextureSlots(to, i);
    GfxThreadableDevice::CopyRenderSurfaceDesc(destination, source);
    // The new references are taken before the old ones are released. If both surfaces share a
    // texture, the reverse order could free it in between.
    for (int i = 0; i < 4; ++i)
        Metal::RetainRef(*SurfaceTextureSlots(to, i));
    for (Metal::Texture* texture : previous)
        Metal::ReleaseRef(texture);
    // With equal sizes the destination keeps its own options, and a depth surface its own depth
    // format; otherwise both come from the source.
    if (sameSize)
    {
        to->options = options;
        if (!to->isColor)
            to->depthFormat = depthFormat;
    }
}

void GfxDeviceMetal::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID)
{
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (s == nullptr || s->textureID.m_ID == 0 || s->texture == nullptr || (s->flags & kMetalSurfaceNoTexture))
        return;
    // Puts the surface's texture under the id it holds now. This clears the secondary, so the
    // resolved image is set after it.
    RegisterMetalTexture(s->textureID, s->texture);
    // Sampled through the resolved image, as under the surface's first id.
    if (s->isColor && s->resolveOrStencil != nullptr)
        SetSecondaryMetalTexture(s->textureID, s->resolveOrStencil);
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // Has to come first, as the base class gives up the surface record that holds these
    // references.
    ReleaseMetalSurfaceReferences(surface);
    GfxThreadableDevice::DeallocRenderSurface(surface);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // Resolves happen through store actions; a pass that ends resolves. No
    // copy: the destination shares the resolved texture.
    EndMetalRenderPass(true);
    RenderSurfaceMetal* from = AsMetalSurface(source);
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    if (from == nullptr || to == nullptr || from == to)
        return;
    // A surface without a resolved image already has one sample per pixel, so its main texture is
    // shared instead.
    Metal::Texture* resolved = from->resolveOrStencil != nullptr ? from->resolveOrStencil : from->texture;
    if (resolved == nullptr)
        return;
    // The destination gets its own reference and lets go of its former texture, so either surface
    // can be destroyed first.
    Metal::Assign(to->texture, resolved);
    if (to->textureID.m_ID != 0)
        RegisterMetalTexture(to->textureID, resolved);
}

void GfxDeviceMetal::CreateTransientDepthTextures(RenderSurfaceMetal* s)
{
    if ((s->flags & kMetalSurfaceNoTexture) || !(s->options & 4) || s->texture == nullptr)
        return;
    // Filled in before the stencil test below, so a surface without a depth format follows the
    // device's default.
    if (s->depthFormat == 0)
        s->depthFormat = m_DefaultDepthFormat;
    // Single-sample companions of a multisampled surface rendered without
    // memoryless attachments.
    Metal::TextureDescriptor* d = NewTextureDescriptor();
    d->width = (uint32_t)std::max(1, s->width);
    d->height = (uint32_t)std::max(1, s->height);
    d->pixelFormat = Metal::kPixelFormatDepth32Float;
    d->textureType = Metal::kTextureType2D;
    d->sampleCount = 1;
    d->mipmapLevelCount = 1;
    d->usage = Metal::kTextureUsageShaderRead | Metal::kTextureUsageRenderTarget;
    Metal::Device* device = GetMetalDevice();
    Metal::ReleaseRef(s->depthResolve);
    s->depthResolve = device->NewTextureWithDescriptor(d);
    if (s->depthResolve != nullptr)
        s->depthResolve->SetLabel(s->texture->GetLabel());
    // The descriptor is reused with another pixel format, so size and usage match the depth
    // companion exactly.
    if (s->depthFormat == 2)
    {
        d->pixelFormat = Metal::kPixelFormatStencil8;
        Metal::ReleaseRef(s->stencilResolve);
        s->stencilResolve = device->NewTextureWithDescriptor(d);
        if (s->stencilResolve != nullptr && s->resolveOrStencil != nullptr)
            s->stencilResolve->SetLabel(s->resolveOrStencil->GetLabel());
    }
    d->Release();
}

void GfxDeviceMetal::DiscardSurfaceContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Only a hint: the next setup that takes the surface takes it; the
    // targets in force keep the load actions they were set with.
    surface->loadAction = 2;
}

void MetalInitSystemSurface(RenderSurfaceBase* surface, bool isColor, TextureID textureID, uint32_t creationFlags,
                            int width, int height, int samples, bool backBuffer)
{
    // Fills in a record for a surface the system provides and creates no texture itself.
    RenderSurfaceMetal* s = AsMetalSurface(surface);
    if (creationFlags & kMetalSurfaceNoTexture)
    {
        // Wipes the whole record, including its texture pointers, without releasing them, so the
        // surface must hold no references at this point. The fields not set below stay zero.
        std::memset(static_cast<void*>(s), 0, sizeof(RenderSurfaceMetal));
        s->dimension = 2;
        s->isColor = isColor ? 1 : 0;
        s->width = width;
        s->height = height;
        s->isBackBuffer = backBuffer ? 1 : 0;
        s->samples = 1;
        // Other creation flags are not carried over, and the samples are 1 whatever was asked for.
        s->flags = kMetalSurfaceNoTexture;
        return;
    }
    s->textureID = textureID;
    s->flags = creationFlags;
    s->dimension = 2;
    s->width = width;
    s->height = height;
    s->depth = 1;
    s->isColor = isColor ? 1 : 0;
    s->isBackBuffer = backBuffer ? 1 : 0;
    // Memoryless contents do not outlive a pass, so loading and storing are settled here. Load
    // action 2 is the value DiscardSurfaceContents also sets.
    if ((creationFlags & kMetalSurfaceMemoryless) && GetGraphicsCaps()->hasMemorylessRenderSurfaces)
    {
        s->loadAction = 2;
        s->storeAction = 3;
    }
    // The same rule as in CreateSurfaceTextures, so that surface and texture agree on the count: 3
    // becomes 4, and 8 is first clamped to 4. Without a device the clamped value stands.
    int count = std::clamp(samples, 1, 4);
    GfxDeviceMetal* device = GetMetalDevice();
    if (device != nullptr && !device->GetMetalDevice()->SupportsTextureSampleCount((uint32_t)count))
        count = 4;
    s->samples = count;
}

// ---- Buffers (BufferMetal.cpp holds the class)

void RecordBufferGpuWrite(GfxBuffer* buffer, Metal::CommandBuffer* writer)
{
    // The flag true records a write by the GPU; RecordBufferUse passes false for other uses.
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->RecordUse(writer, true);
}

void RecordBufferUse(GfxBuffer* buffer, Metal::CommandBuffer* user)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->RecordUse(user, false);
}

GfxBuffer* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_ComputeBuffers.find((uint32_t)id.m_ID);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void GfxDeviceMetal::WaitForGpuWrite(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    BufferMetal* b = AsMetalBuffer(buffer);
    // A buffer has separate fences for data and counter. Pointers to the fences are used so that
    // the second turn sees its current value, even if the first turn committed work.
    for (Metal::CommandBuffer** fence : {&b->DataFence(), &b->CounterFence()})
    {
        if (*fence == nullptr)
            continue;
        // A fence still being encoded is the device's own command buffer:
        // waiting on it would never end, so it goes to the GPU first.
        if ((*fence)->GetStatus() < Metal::kStatusCommitted)
        {
            // Metal does not allow a command buffer to be committed with an open encoder, so the
            // pass ends first. A new command buffer follows, since later work expects one to be
            // there.
            EndMetalRenderPass(true);
            b->ClearGpuWritePending();
            CommitCommandBuffer(0);
            EnsureCommandBuffer();
        }
        // Up to the scheduled status the GPU has not finished; later statuses mean completed or
        // failed, and waiting would gain nothing.
        if ((*fence)->GetStatus() <= Metal::kStatusScheduled)
            (*fence)->WaitUntilCompleted();
        if (b->IsGpuWritePending())
        {
            EndMetalRenderPass(true);
            CommitCommandBuffer(2);
            EnsureCommandBuffer();
            b->ClearGpuWritePending();
        }
        // With the fence gone, the next access to the buffer does not wait for the same work
        // again.
        b->DropFence(*fence);
    }
}

void GfxDeviceMetal::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    GfxBuffer* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr)
        return;
    // Subtracting instead of adding avoids overflow for huge values. In a buffer of 20 bytes, 16
    // bytes at offset 8 are refused because 16 > 12.
    if (offset > buffer->GetSize() || size > buffer->GetSize() - offset)
    {
        ErrorString(FormatString("Metal: compute buffer write of %zu bytes at %zu past its %llu", size, offset,
                                 (unsigned long long)buffer->GetSize())
                        .c_str());
        return;
    }
    // The GPU's own writes land first so that the new range starts from them.
    WaitForGpuWrite(buffer);
    BufferMetal* b = AsMetalBuffer(buffer);
    // Offsets from callers count from the start of the data, so the header in front of it is added
    // here.
    uint8_t* contents = b->BeginWrite(b->GetHeaderBytes() + offset, size);
    if (contents != nullptr)
        std::memcpy(contents, data, size);
    b->StampFrame();
}

void GfxDeviceMetal::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    GfxBuffer* buffer = FindComputeBuffer(id);
    // Unlike a write, a read with a bad offset returns without a message and leaves the
    // destination untouched.
    if (buffer == nullptr || destination == nullptr || offset > buffer->GetSize())
        return;
    WaitForGpuWrite(buffer);
    const uint8_t* contents = static_cast<BufferMetal*>(buffer)->GetContents();
    // A read past the end is shortened: 50 bytes at 80 in a 100-byte buffer copy 20, and the rest
    // of the destination keeps its old contents.
    if (contents != nullptr)
        std::memcpy(destination, contents + offset, std::min<size_t>(size, (size_t)buffer->GetSize() - offset));
}

const MetalScratchAllocation& BufferCurrentRange(const GfxBuffer* buffer)
{
    return static_cast<const BufferMetal*>(buffer)->GetCurrent();
}

uint64_t BufferDataOffset(const GfxBuffer* buffer)
{
    const BufferMetal* b = static_cast<const BufferMetal*>(buffer);
    // The data lies behind the header within the current range: a range at 256 with a 16-byte
    // header gives 272. Ask again after each write, since the current range may change.
    return b->GetCurrent().offset + b->GetHeaderBytes();
}

void GfxDeviceMetal::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    BufferMetal* buffer = static_cast<BufferMetal*>(FindComputeBuffer(id));
    if (buffer == nullptr || !buffer->HasCounter())
        return;
    // Without this wait, GPU work still under way could overwrite the new value.
    WaitForGpuWrite(buffer);
    if (uint8_t* counter = buffer->GetCounter())
        std::memcpy(counter, &value, 4);
    buffer->StampFrame();
}

void GfxDeviceMetal::CopyComputeBufferCount(ComputeBufferID sourceID, ComputeBufferID destinationID, uint32_t offset)
{
    BufferMetal* source = static_cast<BufferMetal*>(FindComputeBuffer(sourceID));
    BufferMetal* destination = static_cast<BufferMetal*>(FindComputeBuffer(destinationID));
    if (source == nullptr || destination == nullptr)
        return;
    // The counter takes 4 bytes: in a 16-byte buffer offset 12 is the last that fits, and 13 is
    // refused.
    if (offset > destination->GetSize() || destination->GetSize() - offset < 4)
    {
        ErrorString("Metal: counter copy past the end of the destination buffer; ignored");
        return;
    }
    const MetalScratchAllocation& from = source->GetCurrent();
    const MetalScratchAllocation& to = destination->GetCurrent();
    if (from.buffer == nullptr || to.buffer == nullptr)
        return;
    // A command buffer can have one open encoder at a time, so the render pass must end before the
    // blit encoder is made.
    EndMetalRenderPass(true);
    Metal::BlitCommandEncoder* encoder = GetBlitEncoder();
    if (encoder == nullptr)
        return;
    // The source is read at the start of its range, while the destination offset counts from
    // behind its header.
    encoder->CopyFromBuffer(from.buffer, from.offset, to.buffer, to.offset + destination->GetHeaderBytes() + offset, 4);
    encoder->EndEncoding();
    // Recorded as a GPU write, so a later read or write from the CPU waits for the copy.
    destination->RecordUse(m_CommandBuffer, true);
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferMetal* buffer = VELMO_NEW(BufferMetal, kMemGfxDevice, GetMetalDevice(), desc, initialData, false);
    if (initialData != nullptr)
        GetFrameStats().AddBufferUpload(desc.target, desc.size);
    RegisterGfxBuffer(buffer);
    // An id already present keeps its buffer.
    if (buffer->IsCompute())
        m_ComputeBuffers.emplace(desc.computeID, buffer);
    return buffer;
}

void GfxDeviceMetal::BindProgramComputeBuffer(int engineStage, int index, uint32_t computeId)
{
    auto found = m_ComputeBuffers.find(computeId);
    // An id without a buffer or a negative index binds nothing and leaves the slot as it was.
    if (found == m_ComputeBuffers.end() || index < 0)
        return;
    const MetalScratchAllocation& range = found->second->GetCurrent();
    if (range.buffer == nullptr)
        return;
    MetalBufferBinder binder;
    binder.render = m_RenderEncoder;
    binder.compute = m_ComputeEncoder;
    // Engine stage 0 becomes 1 and stage 1 becomes 2; other values become 0. The range is bound
    // from its start, header included.
    binder.Bind(engineStage == 0 ? 1 : engineStage == 1 ? 2 : 0, range.buffer, range.offset, index);
    RecordBufferUse(found->second, m_CommandBuffer);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    // The whole buffer is replaced, so data must hold at least GetSize() bytes; no length is
    // passed to check against.
    if (buffer == nullptr || data == nullptr)
        return;
    BufferMetal* b = AsMetalBuffer(buffer);
    uint8_t* contents = b->BeginWrite(b->GetHeaderBytes(), 0);
    if (contents != nullptr)
        std::memcpy(contents, data, (size_t)b->GetSize());
    b->StampFrame();
    GetFrameStats().AddBufferUpload(b->GetTarget(), b->GetSize());
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    BufferMetal* b = AsMetalBuffer(buffer);
    // A range that does not fit gets an error and null, a null buffer just null, so callers must
    // test the result before writing.
    if (b == nullptr || offset > b->GetSize() || size > b->GetSize() - offset)
    {
        if (b != nullptr)
            ErrorString(FormatString("Metal: buffer write of %zu bytes at %zu past the buffer's %llu", size, offset,
                                     (unsigned long long)b->GetSize())
                            .c_str());
        return nullptr;
    }
    return b->BeginWrite(b->GetHeaderBytes() + offset, size);
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    // Closes a write begun with BeginBufferWrite. The byte count feeds the upload statistics and
    // does not limit or flush anything here.
    AsMetalBuffer(buffer)->StampFrame();
    GetFrameStats().AddBufferUpload(buffer->GetTarget(), bytesWritten);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterGfxBuffer(buffer);
    BufferMetal* b = AsMetalBuffer(buffer);
    if (b->IsCompute())
    {
        auto found = m_ComputeBuffers.find(b->GetDesc().computeID);
        // The entry is erased only if it points to this buffer, because an id used twice keeps its
        // first buffer and that one must stay reachable.
        if (found != m_ComputeBuffers.end() && found->second == b)
            m_ComputeBuffers.erase(found);
        // The id is freed after the map entry is gone, so a new buffer with the same id cannot
        // meet the old one.
        FreeComputeBufferID(ComputeBufferID((int32_t)b->GetDesc().computeID));
    }
    VELMO_DELETE(b, kMemGfxDevice);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // The scratch memory is dereferenced here, so it must exist before the first dynamic buffer is
    // made.
    return VELMO_NEW(MetalDynamicVBO, m_MemLabel, *this, *m_Scratch);
}

void GfxDeviceMetal::BeforeDrawCall()
{
    // Buffer waits and counter copies end the render pass without opening a new one, so each draw
    // makes sure of a pass first.
    EnsureMetalRenderPass();
}
