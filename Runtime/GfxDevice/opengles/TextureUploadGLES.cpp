/*
 * Sizes texture data and moves it into GL textures as whole mip chains, rectangles of one 2D level
 * or tiles of sparse textures. Chains and rectangles ask GetCompatibleFormat what to upload as,
 * and convert the texels through a temporary buffer when that differs from the source format;
 * sparse tiles go up in the format they were created with. Sparse textures have a table of their
 * own beside the texture records, and a tile upload does nothing until CreateSparseTextureGLES has
 * entered the id there.
 */
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// What a tile upload needs to turn tile indices into texels: the size of level 0, the tile size
// the driver reported and the number of levels whose pages are committed tile by tile.
struct SparseTextureInfo
{
    uint32_t textureID;
    int width, height;
    int tileWidth, tileHeight;
    int sparseLevels;
    int format;
};
typedef std::map<uint32_t, SparseTextureInfo> SparseTextureMap;
// Made by the first SparseTextures call and null before that, so functions that only look
// something up test it and do not create it. No lock guards it, so its users must not run at the
// same time.
SparseTextureMap* s_Sparse = nullptr;

SparseTextureMap& SparseTextures()
{
    if (s_Sparse == nullptr)
        s_Sparse = VELMO_NEW(SparseTextureMap, kMemGfxDevice);
    return *s_Sparse;
}

namespace texture_upload_gles_local
{
// A mip level halves the size, rounding down, but never goes below one texel: a width of 5 gives
// 5, 2, 1 and then stays at 1, where the shift alone would give 0.
int LevelSize(int size, int level)
{
    const int s = size >> level;
    return s > 0 ? s : 1;
}
} // namespace texture_upload_gles_local

// Sized for the level it is given; callers pass the largest one, so the same buffer serves the
// smaller levels too. A depth of 0 counts as 1. The result is null when the format has no size,
// and the caller frees it under the same memory label.
uint8_t* AllocateConversionBuffer(int format, int width, int height, int depth)
{
    const size_t bytes = TextureImageSizeGLES(width, height, format) * (size_t)(depth > 0 ? depth : 1);
    return bytes > 0 ? (uint8_t*)VELMO_MALLOC(kMemTempAlloc, bytes) : nullptr;
}

// A failed conversion is logged here, so callers only have to skip the upload. The destination
// must hold the whole level in the upload format.
bool ConvertLevel(int sourceFormat, const uint8_t* source, size_t sourceSize, int uploadFormat, uint8_t* destination,
                  int width, int height, int depth)
{
    if (ConvertFormatImagesPacked(sourceFormat, source, sourceSize, uploadFormat, destination, width, height, depth))
        return true;
    ErrorString(FormatString("GLES: texture format %d cannot be converted to format %d; upload skipped", sourceFormat,
                             uploadFormat)
                    .c_str());
    return false;
}
} // namespace

// A format outside the table gives 0 bytes, which callers can take as a sign that there is nothing
// to upload.
size_t TextureImageSizeGLES(int width, int height, int format)
{
    if (format <= 0 || format >= kGfxFormatCount)
        return 0;
    return (size_t)ComputeFormatImageSize(width, height, format);
}

// The bytes of one layer with its levels packed one after another. For a 4 x 4 image of depth 1,
// at 4 bytes a texel with 3 levels, that is 64 + 16 + 4 = 84. Depth shrinks by level as well, so a
// texture array passes 1 here and counts its layers separately.
size_t TextureChainSizeGLES(int width, int height, int depth, int format, int mipCount)
{
    size_t total = 0;
    for (int level = 0; level < mipCount; ++level)
        total += TextureImageSizeGLES(texture_upload_gles_local::LevelSize(width, level), texture_upload_gles_local::LevelSize(height, level), format) *
                 (size_t)texture_upload_gles_local::LevelSize(depth, level);
    return total;
}

// Walks the layers and, within each, the levels from largest to smallest. The data size is not
// known here, so the caller must have checked that every chain lies inside it. The result counts
// bytes in the upload format, and a failed conversion ends the walk with the count reached so far.
size_t UploadTextureLevels(GLInterfaceGLES& api, uint32_t name, uint32_t target, int layerCount, int sourceFormat,
                           const uint8_t* data, size_t layerStride, int uploadFormat, int width, int height, int depth,
                           int mipCount, uint8_t* conversion)
{
    size_t uploaded = 0;
    for (int layer = 0; layer < layerCount; ++layer)
    {
        // Each layer starts at its own multiple of the stride, so padding after a chain is
        // skipped.
        const uint8_t* source = data + (size_t)layer * layerStride;
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = texture_upload_gles_local::LevelSize(width, level), h = texture_upload_gles_local::LevelSize(height, level), d = texture_upload_gles_local::LevelSize(depth, level);
            const size_t sourceSize = TextureImageSizeGLES(w, h, sourceFormat) * (size_t)d;
            const size_t uploadSize = TextureImageSizeGLES(w, h, uploadFormat) * (size_t)d;
            const uint8_t* pixels = source;
            if (sourceFormat != uploadFormat)
            {
                // The buffer is overwritten for each level, which works because UploadTexture is
                // called before the next conversion.
                if (conversion == nullptr || !ConvertLevel(sourceFormat, source, sourceSize, uploadFormat, conversion, w, h, d))
                    return uploaded;
                pixels = conversion;
            }
            api.UploadTexture(name, target, layer, uploadFormat, level, w, h, d, (int)uploadSize, pixels);
            uploaded += uploadSize;
            // The source moves on by its own format's size, not by the uploaded size; the two
            // differ when texels are converted.
            source += sourceSize;
        }
    }
    return uploaded;
}

// Chooses the upload format, brings the record in line with it, makes storage where needed and
// then sends the texels. The record must already have its GL name and target. Null data is allowed
// and leaves a texture with storage but no contents.
void UploadTextureGLES(GLInterfaceGLES& api, TextureGLES& record, int format, const uint8_t* data, size_t dataSize,
                       size_t layerStride, int width, int height, int depth, int mipCount)
{
    const EnumTablesGLES& tables = api.GetEnumTables();
    const int dimension = TextureDimensionFromGLTarget(tables, record.target);
    // The swizzle call below names only a target, so the texture has to be bound before it.
    api.BindTextureOnUnit(0, record.name, record.target);

    int uploadFormat = GetCompatibleFormat(format);
    // Without a sampleable fallback the texture is decoded to plain RGBA.
    if (uploadFormat == 0)
        uploadFormat = kFormatR8G8B8A8UNorm;
    const bool supported = uploadFormat == format;
    // Converted texels are in the upload format's layout and sample through
    // its swizzle (Alpha8 kept in a red texture reads its value as alpha).
    if (api.GetCaps()->gles.hasTextureSwizzle)
    {
        const uint32_t* swizzle = GetGfxFormatDesc(uploadFormat).swizzle;
        api.SetTextureSwizzle(record.target, (int)swizzle[0], (int)swizzle[1], (int)swizzle[2], (int)swizzle[3]);
    }
    // The record keeps the format GL really holds, which may differ from the one asked for.
    record.format = uploadFormat;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.internalFormat = GetFormatDescGLES(tables, uploadFormat).internalFormat;
    if (!supported && IsCompressedFormat(format))
        ConsolePrint("WARNING: %d format is not supported, decompressing texture\n", format);

    const bool arrayTexture = dimension == 5 || dimension == 6;
    const int storageDepth = dimension == 4 ? 6 : depth;
    int mips = mipCount < 1 ? 1 : mipCount;
    // The allocation answers how many levels the texture got, and that count limits both the
    // record and the upload. Other textures are allocated up front only when there is no data;
    // with data, their levels are left to the uploads below.
    if (arrayTexture || GetFormatDescGLES(tables, uploadFormat).textureStorage)
        mips = api.AllocateTexture(record.name, record.target, uploadFormat, mips, 1, width, height, storageDepth);
    else if (data == nullptr)
        api.AllocateTexture(record.name, record.target, uploadFormat, mips, 1, width, height, storageDepth);
    record.mipCount = mips;
    if (dimension == 4)
        record.depth = 6;

    // Depth means different things by dimension. An array of depth 8 is uploaded as 8 layers whose
    // levels are all 1 deep, while dimension 3 is a single layer whose levels are 8, 4, 2 and 1
    // deep. Dimension 4 has the six faces of a cube as its layers.
    int layers = 1, levelDepth = 1;
    if (dimension == 4)
        layers = 6;
    else if (arrayTexture)
        layers = depth;
    else if (dimension == 3)
        levelDepth = depth;
    if (data == nullptr)
        return;

    // Every layer's chain must lie inside the data.
    const size_t chain = TextureChainSizeGLES(width, height, levelDepth, format, mips);
    // The chain is measured in the source format, since that is how the caller's data is laid out.
    if (!TextureDataHoldsLayers("GLES", dataSize, chain, layers, layerStride, mips, width, height))
        return;
    if (supported)
    {
        UploadTextureLevels(api, record.name, record.target, layers, format, data, layerStride, uploadFormat, width,
                            height, levelDepth, mips, nullptr);
        return;
    }
    // If this gives null, UploadTextureLevels returns before its first upload.
    uint8_t* conversion = AllocateConversionBuffer(uploadFormat, width, height, levelDepth);
    UploadTextureLevels(api, record.name, record.target, layers, format, data, layerStride, uploadFormat, width, height,
                        levelDepth, mips, conversion);
    VELMO_FREE(kMemTempAlloc, conversion);
}

// The data is one tightly packed rectangle in the given format, and texels beyond its computed
// size are ignored.
void UploadTextureSubRect2D(GLInterfaceGLES& api, uint32_t name, int format, const uint8_t* data, size_t dataSize,
                            int level, int x, int y, int width, int height)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    const size_t size = TextureImageSizeGLES(width, height, format);
    if (size == 0 || size > dataSize)
    {
        ErrorString(FormatString("GLES: sub-image data of %zu bytes is smaller than %dx%d; upload skipped", dataSize,
                                 width, height)
                        .c_str());
        return;
    }
    api.BindTextureOnUnit(0, name, GL_TEXTURE_2D);
    // The same choice as in UploadTextureGLES, so the rectangle arrives in the format that the
    // full upload gave the texture.
    int uploadFormat = GetCompatibleFormat(format);
    if (uploadFormat == 0)
        uploadFormat = kFormatR8G8B8A8UNorm;
    if (uploadFormat == format)
    {
        api.UploadTextureRegion(name, GL_TEXTURE_2D, format, level, x, y, 0, width, height, 1, (int)size, data);
        return;
    }
    uint8_t* conversion = AllocateConversionBuffer(uploadFormat, width, height, 1);
    if (conversion != nullptr && ConvertLevel(format, data, size, uploadFormat, conversion, width, height, 1))
        api.UploadTextureRegion(name, GL_TEXTURE_2D, uploadFormat, level, x, y, 0, width, height, 1,
                                (int)TextureImageSizeGLES(width, height, uploadFormat), conversion);
    VELMO_FREE(kMemTempAlloc, conversion);
}

void CreateSparseTextureGLES(GLInterfaceGLES& api, uint32_t textureID, int width, int height, int format,
                             int mipCount, int& tileWidth, int& tileHeight)
{
    // The old entry goes first, so an id whose creation fails below does not count as sparse. In
    // that case the caller gets a tile size of 1 x 1.
    RemoveSparseTexture(textureID);
    tileWidth = tileHeight = 1;
    TextureGLES* record = GetOrCreateTextureGLES(textureID);
    if (record == nullptr)
        return;
    if (record->name == 0)
    {
        record->name = api.GenTexture();
        record->target = GL_TEXTURE_2D;
    }
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    api.BindTextureOnUnit(0, record->name, record->target);
    int tw = 0, th = 0, sparseLevels = 0;
    if (!api.CreateSparseTexture(GL_TEXTURE_2D, mipCount, format, width, height, tw, th, sparseLevels))
        return;
    SparseTextures()[textureID] = SparseTextureInfo{textureID, width, height, tw, th, sparseLevels, format};
    tileWidth = tw;
    tileHeight = th;
}

// Only the table entry goes; the texture record and the GL texture stay.
void RemoveSparseTexture(uint32_t textureID)
{
    if (s_Sparse != nullptr)
        s_Sparse->erase(textureID);
}

bool IsSparseTextureGLES(uint32_t textureID)
{
    return s_Sparse != nullptr && s_Sparse->count(textureID) != 0;
}

// Tile indices count whole tiles within the level: with tiles 128 wide, tileX 3 starts at texel
// 384. Null data gives the tile's pages back and uploads nothing.
void UploadSparseTextureTile(GLInterfaceGLES& api, uint32_t textureID, int tileX, int tileY, int level,
                             const uint8_t* data, size_t dataSize)
{
    if (s_Sparse == nullptr)
        return;
    const auto found = s_Sparse->find(textureID);
    if (found == s_Sparse->end())
        return;
    const SparseTextureInfo& info = found->second;
    TextureGLES* record = GetOrCreateTextureGLES(textureID);
    if (record == nullptr)
        return;
    if (record->name == 0)
        record->name = api.GenTexture();
    api.BindTextureOnUnit(0, record->name, record->target);
    const int x = info.tileWidth * tileX, y = info.tileHeight * tileY;
    // Pages must be committed before texels are written to them, so this comes ahead of the
    // upload. The last argument is true to commit and false to release.
    if (level < info.sparseLevels)
        api.CommitTexturePages(GL_TEXTURE_2D, level, x, y, 0, info.tileWidth, info.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    const int levelWidth = texture_upload_gles_local::LevelSize(info.width, level), levelHeight = texture_upload_gles_local::LevelSize(info.height, level);
    // A small level can be narrower than a tile: level 4 of a texture 1024 wide has 64 texels, so
    // a tile 128 wide uploads just 64. The data must be packed to this reduced size.
    const int width = info.tileWidth < levelWidth ? info.tileWidth : levelWidth;
    const int height = info.tileHeight < levelHeight ? info.tileHeight : levelHeight;
    const size_t size = TextureImageSizeGLES(width, height, info.format);
    if (size > dataSize)
    {
        ErrorString(FormatString("GLES: sparse tile data of %zu bytes is smaller than %dx%d; upload skipped", dataSize,
                                 width, height)
                        .c_str());
        return;
    }
    api.UploadTextureRegion(record->name, GL_TEXTURE_2D, info.format, level, x, y, 0, width, height, 1, (int)size,
                            data);
}

void ClearSparseTexturesGLES()
{
    if (s_Sparse == nullptr)
        return;
    VELMO_DELETE(s_Sparse, kMemGfxDevice);
    // Back to null, so that the next sparse texture starts a new table.
    s_Sparse = nullptr;
}
