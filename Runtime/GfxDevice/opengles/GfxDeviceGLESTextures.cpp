// The OpenGL ES device's texture operations: uploads of every dimension,
// deletion, mips, copies between textures, sparse textures, native textures
// made outside the device, the plug-in texture update and debug names.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/EnumTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FormatTraitsGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Only dimensions 2 to 7 index the table; any other value falls back to GL_TEXTURE_2D instead of
// reading outside that range.
uint32_t TargetOfDimension(TextureDimension dimension)
{
    return dimension >= 2 && dimension <= 7 ? kTextureTargetByDimensionGLES[dimension] : GL_TEXTURE_2D;
}

// The record of a texture about to be uploaded: made on first use, with a GL
// texture of the dimension's target. A texture whose target or shape changes
// gets a fresh GL texture, since immutable storage cannot be respecified.
// A texture a shader wrote waits for that write before the CPU replaces its
// contents: the upload is issued right away, so its barrier is too.
TextureGLES* AcquireUploadRecord(GfxDeviceGLES& device, TextureID texture, uint32_t target, int format, int width,
                                 int height, int depth)
{
    GLInterfaceGLES& api = device.GetInterface();
    TextureGLES* record = GetOrCreateTextureGLES((uint32_t)texture.m_ID);
    if (record == nullptr)
        return nullptr;
    // Depth takes part in the comparison, so callers must keep to one convention: 1 for 2D, 6 for
    // a cube, six per cube for a cube array, and the slice or element count otherwise.
    const bool reshaped = record->target != target || record->width != width || record->height != height ||
                          record->depth != depth || record->format != format;
    if (record->name != 0 && reshaped)
    {
        api.DeleteTexture(record->name);
        // Zero sends the record through the creation branch below, which a texture on its first
        // upload takes as well.
        record->name = 0;
    }
    if (record->name == 0)
    {
        record->name = api.GenTexture();
        // The target is set only together with a new name, because GL ties a texture object to the
        // target it is first bound to.
        record->target = target;
    }
    device.IssueBarrierIfNeeded(GfxDeviceGLES::kBarrierTextureUpdate, record->writeStamp);
    return record;
}

bool HasSize(int width, int height, int depth)
{
    return width > 0 && height > 0 && depth > 0;
}

// Extent of one mip level, halved per level and never below 1: a size of 256 at level 3 gives 32,
// while 5 at level 3 shifts down to 0 and gives 1.
int LevelSize(int size, int level)
{
    const int s = size >> level;
    return s > 0 ? s : 1;
}

// Tells whether a copy addresses the target's images as layers. A plain cube map counts, its six
// faces being layers 0 to 5; a 3D texture does not, since its slices are a z extent.
bool IsLayeredTarget(uint32_t target)
{
    return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_TEXTURE_CUBE_MAP;
}

// Checks the two records of a copy in the order the messages give.
bool CheckCopyRecords(const GLInterfaceGLES& api, const TextureGLES* source, const TextureGLES* destination)
{
    if (source == nullptr || source->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is "
                    "not created yet?");
        return false;
    }
    if (destination == nullptr || destination->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    // The size of a 1x1 image serves as the format's block size. Different formats therefore pass
    // the check as long as their blocks take the same number of bytes.
    const int sourceBlock = (int)TextureImageSizeGLES(1, 1, source->format);
    const int destinationBlock = (int)TextureImageSizeGLES(1, 1, destination->format);
    if (sourceBlock != destinationBlock)
    {
        ErrorString(FormatString("Graphics.CopyTexture can only copy between same texture format groups (OpenGL "
                                 "internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                                 (int)source->internalFormat, sourceBlock, (int)destination->internalFormat,
                                 destinationBlock)
                        .c_str());
        return false;
    }
    return true;
}
} // namespace

// Uploads a whole 2D texture, with a depth of 1 and a stride of 0 because there is only one image
// chain. An empty size returns before any record is made.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                    int width, int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags,
                                    int textureOption)
{
    if (!HasSize(width, height, 1))
        return;
    TextureGLES* record = AcquireUploadRecord(*this, texture, TargetOfDimension(dimension), format, width, height, 1);
    // A negative dataSize becomes 0 here; cast directly to size_t it would turn into a huge
    // length.
    if (record != nullptr)
        UploadTextureGLES(m_Api, *record, format, data, dataSize > 0 ? (size_t)dataSize : 0, 0, width, height, 1,
                          mipCount);
}

// Replaces a rectangle of one mip level. Unlike the full uploads it only looks the record up,
// since there must already be a GL texture to write into; without one the call does nothing.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, GraphicsFormat format)
{
    const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
    if (record == nullptr || record->name == 0)
        return;
    // A shader write to this texture has to be finished before the new texels go in, otherwise the
    // two could land in either order.
    IssueBarrierIfNeeded(kBarrierTextureUpdate, record->writeStamp);
    UploadTextureSubRect2D(m_Api, record->name, format, data, dataSize > 0 ? (size_t)dataSize : 0, mipLevel, x, y,
                           width, height);
}

// Uploads six faces as one block of data. faceDataSize covers one face, so it is both the stride
// between faces and a sixth of the total: 1000 bytes per face makes 6000 in all.
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    if (!HasSize(size, size, 1))
        return;
    TextureGLES* record = AcquireUploadRecord(*this, texture, GL_TEXTURE_CUBE_MAP, format, size, size, 6);
    if (record == nullptr)
        return;
    // Widened to size_t before the multiplication by 6, so the total is not computed in int.
    const size_t stride = faceDataSize > 0 ? (size_t)faceDataSize : 0;
    UploadTextureGLES(m_Api, *record, format, data, stride * 6, stride, size, size, 6, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // Where 3D textures are not supported the call ends silently, before a record or GL name
    // exists for the ID.
    if (!HasSize(width, height, depth) || !GetGraphicsCaps()->has3DTextures)
        return;
    TextureGLES* record = AcquireUploadRecord(*this, texture, GL_TEXTURE_3D, format, width, height, depth);
    if (record != nullptr)
        UploadTextureGLES(m_Api, *record, format, data, dataSize > 0 ? (size_t)dataSize : 0, 0, width, height, depth,
                          mipCount);
}

// elementSize is the distance from one array element to the next, and the total is that times
// depth, so the data must hold every element at equal spacing.
void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                         int height, int depth, GraphicsFormat format, int mipCount,
                                         uint32_t uploadFlags)
{
    if (!HasSize(width, height, depth))
        return;
    TextureGLES* record = AcquireUploadRecord(*this, texture, GL_TEXTURE_2D_ARRAY, format, width, height, depth);
    if (record != nullptr)
        UploadTextureGLES(m_Api, *record, format, data, elementSize * (size_t)depth, elementSize, width, height, depth,
                          mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size,
                                           int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    // The division keeps count * 6 within an int: the largest count let through is 357913941,
    // which gives 2147483646 layers. It has to be tested before the multiplication below.
    if (!HasSize(size, size, count) || count > 0x7FFFFFFF / 6 ||
        (GetGraphicsCaps()->featureFlags & kGfxFeatureCubeArray) == 0)
        return;
    // GL counts the layers of a cube array in faces, so 2 cubes become 12 layers, and the upload
    // spans 12 times faceSize.
    const int layers = count * 6;
    TextureGLES* record = AcquireUploadRecord(*this, texture, GL_TEXTURE_CUBE_MAP_ARRAY, format, size, size, layers);
    // The size given is one face's chain; the faces of every cube follow one
    // another.
    if (record != nullptr)
        UploadTextureGLES(m_Api, *record, format, data, faceSize * (size_t)layers, faceSize, size, size, layers,
                          mipCount);
}

// Removes every trace of a texture: its sparse entry, its place in the cached units, its record
// and finally its GL objects. An unknown ID is ignored.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
    if (record == nullptr)
        return;
    RemoveSparseTexture((uint32_t)texture.m_ID);
    const int units = GetGraphicsCaps()->maxTextureUnits < kGLMaxTextureUnits ? GetGraphicsCaps()->maxTextureUnits
                                                                              : kGLMaxTextureUnits;
    // GL may hand a deleted name out again. A unit still remembering this one would then appear to
    // have the new texture bound already, so its name is made invalid. The sampler key is kept, as
    // deleting a texture does not affect the sampler.
    for (int unit = 0; unit < units; ++unit)
        if (m_Units[unit].name == record->name)
            m_Units[unit] = TextureUnitGLES{kInvalidGLName, m_Units[unit].samplerKey, 0};
    // Both names are copied out first because the record must not be read once its entry has been
    // removed.
    uint32_t name = record->name, secondary = record->secondaryName;
    RemoveTextureGLES((uint32_t)texture.m_ID);
    m_Api.DeleteTexture(name);
    if (secondary != 0)
        m_Api.DeleteTexture(secondary);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
    if (record != nullptr && record->name != 0)
        m_Api.GenerateMipmaps(record->name, record->target);
}

// Copies the top mip level of a whole texture, sized by the source. Which argument carries the
// depth depends on the two targets, as the branches below work out.
void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const TextureGLES* from = FindTextureGLES((uint32_t)source.m_ID);
    const TextureGLES* to = FindTextureGLES((uint32_t)destination.m_ID);
    if (!CheckCopyRecords(m_Api, from, to))
        return;
    // Between a volume and an array, slice z meets layer z: one copy each,
    // since the copy helper steps only array layers.
    const bool sourceVolume = from->target == GL_TEXTURE_3D;
    // True only when exactly one side is a volume and the other is layered. A volume of depth 8
    // copied to a 2D array thus takes eight calls, z running from 0 to 7 on both sides.
    if (sourceVolume != (to->target == GL_TEXTURE_3D) &&
        IsLayeredTarget(sourceVolume ? to->target : from->target))
    {
        for (int z = 0; z < from->depth; ++z)
            m_Api.CopyTextureImage(from->name, from->target, 0, 0, 0, z, to->name, to->target, 0, 0, 0, z, from->width,
                                   from->height, 1, 1, 1);
        return;
    }
    // A 3D destination takes the depth as a z extent, others as layers.
    const bool volume = to->target == GL_TEXTURE_3D;
    // Array to array with 6 elements gives a depth of 1 and 6 layers; volume to volume with 6
    // slices gives a depth of 6 and 1 layer. Plain 2D textures get 1 for both.
    const int layers = IsLayeredTarget(from->target) && !volume ? from->depth : 1;
    m_Api.CopyTextureImage(from->name, from->target, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, from->width,
                           from->height, volume ? from->depth : 1, 1, layers);
}

// Copies one rectangle between single images. The element numbers go in as z offsets, so they
// select an array layer, a cube face or a volume slice alike. Offsets and size are passed on
// unclamped.
void GfxDeviceGLES::CopyTextureRegionToTexture(TextureID source, int srcElement, int srcMip, int srcX, int srcY,
                                               int width, int height, TextureID destination, int dstElement, int dstMip,
                                               int dstX, int dstY)
{
    const TextureGLES* from = FindTextureGLES((uint32_t)source.m_ID);
    const TextureGLES* to = FindTextureGLES((uint32_t)destination.m_ID);
    if (!CheckCopyRecords(m_Api, from, to))
        return;
    m_Api.CopyTextureImage(from->name, from->target, srcMip, srcX, srcY, srcElement, to->name, to->target, dstMip, dstX,
                           dstY, dstElement, width, height, 1, 1, 1);
}

// Copies one complete mip level of one element, from origin to origin.
void GfxDeviceGLES::CopyTextureRegion(TextureID source, int srcElement, int srcMip, TextureID destination,
                                      int dstElement, int dstMip)
{
    const TextureGLES* from = FindTextureGLES((uint32_t)source.m_ID);
    const TextureGLES* to = FindTextureGLES((uint32_t)destination.m_ID);
    if (!CheckCopyRecords(m_Api, from, to))
        return;
    // The extent comes from the source level alone: a 256x64 texture at srcMip 7 copies 2x1
    // texels. The destination level has to be large enough to hold that.
    m_Api.CopyTextureImage(from->name, from->target, srcMip, 0, 0, srcElement, to->name, to->target, dstMip, 0, 0,
                           dstElement, LevelSize(from->width, srcMip), LevelSize(from->height, srcMip), 1, 1, 1);
}

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount,
                                        int32_t* tileWidth, int32_t* tileHeight)
{
    // Both start at 1, so a creation that leaves them untouched still reports a tile size that can
    // be divided by. Either output pointer may be null.
    int tw = 1, th = 1;
    CreateSparseTextureGLES(m_Api, (uint32_t)texture.m_ID, width, height, format, mipCount, tw, th);
    if (tileWidth != nullptr)
        *tileWidth = tw;
    if (tileHeight != nullptr)
        *tileHeight = th;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int rowBytes)
{
    ::UploadSparseTextureTile(m_Api, (uint32_t)texture.m_ID, tileX, tileY, mip, data,
                            dataSize > 0 ? (size_t)dataSize : 0);
}

// Attaches a GL texture made elsewhere to an ID; no GL object is created here.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    TextureGLES* record = GetOrCreateTextureGLES((uint32_t)texture.m_ID);
    if (record == nullptr)
        return;
    // The name has to be stored before the query, which reads it from the record.
    record->name = (uint32_t)nativeTexture;
    const uint32_t target = m_Api.QueryTextureTarget(dimension, record->name);
    // The target GL reports wins over the one implied by the dimension, which is used only when
    // the query answers 0.
    record->target = target != 0 ? target : TargetOfDimension(dimension);
}

// Drops the record only. The GL texture itself is left alive, in contrast to DeleteTexture,
// because it was made outside the device.
bool GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    return RemoveTextureGLES((uint32_t)texture.m_ID);
}

// The result is the GL name widened to pointer size, not an address to dereference. An unknown ID
// gives 0, as does a record without a GL texture.
intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
    return record != nullptr ? (intptr_t)record->name : 0;
}

// Lets a plug-in supply new texels in two calls: the first may set data, the upload follows, and
// the second closes the exchange.
void GfxDeviceGLES::UpdateExternalTexture(GfxPluginRenderEventAndData callback, GfxExternalTextureRecord* record)
{
    if (callback == nullptr || record == nullptr)
        return;
    const TextureGLES* texture = FindTextureGLES((uint32_t)record->textureID.m_ID);
    if (texture == nullptr)
        return;
    // Format and size are filled in before the first call so that the callback can tell how much
    // data to produce.
    record->format = texture->format;
    record->width = (uint32_t)texture->width;
    record->height = (uint32_t)texture->height;
    record->rowBytes = (uint32_t)TextureImageSizeGLES(1, 1, texture->format);
    // Cleared so that a non-null pointer after the call can only have come from the callback, not
    // from an earlier use of the record.
    record->data = nullptr;
    callback(7, record);
    // Replaces level 0 at full size. The callback's memory must hold the complete image in the
    // texture's format and stay valid until the second call.
    if (record->data != nullptr && texture->name != 0)
        m_Api.UploadTexture(texture->name, texture->target, 0, texture->format, 0, texture->width, texture->height, 1,
                            (int)TextureImageSizeGLES(texture->width, texture->height, texture->format), record->data);
    // Made even when no data was supplied or uploaded, so each first call is paired with a second.
    // The data pointer is not read here afterwards.
    callback(8, record);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const TextureGLES* record = FindTextureGLES((uint32_t)texture.m_ID);
    if (record != nullptr && record->name != 0)
        m_Api.SetObjectLabel(kGLObjectLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (gles == nullptr || !GetGraphicsCaps()->gles.hasDebugLabel || !SurfaceHasBufferGLES(gles))
        return;
    // A surface without a texture ID is backed by a renderbuffer, which GL labels under a
    // different object type. All others are labelled through their texture.
    if (gles->textureID.m_ID == 0)
    {
        if (gles->colorRenderbuffer != 0)
            m_Api.SetObjectLabel(kGLObjectLabelRenderbuffer, gles->colorRenderbuffer, name);
        return;
    }
    SetTextureName(gles->textureID, name);
}
