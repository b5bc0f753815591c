/*
 * Implements three textures with layers (an array, a cubemap array and a volume), each keeping all
 * layers and mips in one CPU block that goes to the device in one call. Pixels arrive by
 * InitTexture, which allocates and leaves the upload to Apply; by Transfer, which reads them
 * inline for AwakeAfterLoad to upload; or from a resource file, queued by AwakeOnLoadingThread and
 * described by FillAsyncUploadCommand. m_IsUploaded records that m_TexID has to be deleted, and
 * m_DataSize bounds what an upload may read. Uploading a texture that is not readable frees its
 * block, so mips must be rebuilt before that.
 */
#include "Runtime/Graphics/Texture2DArray.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

TypeRecord Texture2DArray::s_TypeRecord;
TypeRecord CubemapArray::s_TypeRecord;
TypeRecord Texture3D::s_TypeRecord;

namespace
{
// Exclusive limit for a pixel block. Staying below 2^31 lets the 64-bit sizes be narrowed without
// loss to the 32-bit counts Transfer stores and to the int UploadTexture3D passes.
const uint64_t kTwoGigabytes = 1ull << 31;
// Limit for array sizes read from a stored record; InitTexture checks against the limits of the
// running device instead.
const int kMaxStoredDimension = 16384;

// Returns an uninitialised block when fill is negative, for callers that overwrite it at once. A
// size of 0 still allocates one byte, so null means too large or out of memory, not empty. The
// caller owns the block and releases it with FreeTextureBlock.
uint8_t* AllocateTextureBlock(uint64_t size, int fill)
{
    if (size >= kTwoGigabytes)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTexture, std::max<uint64_t>(size, 1), 32));
    if (block && fill >= 0)
        memset(block, fill, (size_t)size);
    return block;
}

// Takes the pointer by reference and nulls it, so freeing twice does nothing and the m_Data tests
// elsewhere see that the pixels are gone.
void FreeTextureBlock(uint8_t*& block)
{
    if (block)
        VELMO_FREE(kMemTexture, block);
    block = nullptr;
}

// value & (value - 1) clears the lowest set bit, so one set bit leaves 0: 8 & 7 is 0, while 12 &
// 11 is 8. Zero passes too, which lets Texture3D::InitTexture accept a zero dimension.
bool IsPow2OrZero(int value) { return (value & (value - 1)) == 0 && value >= 0; }

// The conversion flag is set only if the active color space and the texture's own one are both 1;
// either alone gives the plain format.
GraphicsFormat LayeredGfxFormat(int format, int colorSpace)
{
    return TextureFormatToGfxFormat(format, GetActiveColorSpace() == 1 && colorSpace == 1);
}

bool HasFeature(uint32_t bit) { return (GetGraphicsCaps()->featureFlags & bit) != 0; }

// A view of the first layer's level 0 blitted into the destination.
bool ExtractFirstLayer(const uint8_t* data, int width, int height, int format, ImageReference& destination, int blitMode)
{
    // There are no pixels before initialisation, for a streamed texture, or after the upload of a
    // texture that is not readable.
    if (!data)
        return false;
    // The view borrows the block rather than copying it, so it must not outlive this call. The
    // const_cast is there because the image view takes a mutable pointer; here the view is the
    // blit's source.
    ImageReference view = MakeImageView(width, height, width * GetBytesPerPixel(format), format, const_cast<uint8_t*>(data));
    BlitImageView(destination, view, blitMode);
    return true;
}

// Stored sizes a layered texture accepts: a valid format, positive sizes
// within what any device takes, and a mip count the size allows.
bool AreLayerSizesValid(int format, int width, int height, int layers, int mipCount, int mipLimit)
{
    // The upper limits also keep the later size products within 64 bits: at 16 bytes per pixel,
    // 16384 x 16384 is 2^32 bytes a layer and 16384 layers make 2^46, leaving room for the mips
    // and the six cube faces.
    return IsValidTextureFormat(format) && width >= 1 && height >= 1 && layers >= 1 && width <= kMaxStoredDimension &&
           height <= kMaxStoredDimension && layers <= kMaxStoredDimension && mipCount >= 1 && mipCount <= mipLimit;
}

// Reset runs before the awake call so that the settings hold defaults by then. The object has no
// pixels yet, so the caller still has to run InitTexture and Apply to get a usable texture.
template<class T>
T* CreateLayeredObject(int awakeMode, MemLabelId label)
{
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, label, kCreateObjectDefault));
    if (!texture)
        return nullptr;
    texture->Reset();
    texture->AwakeAfterLoad((AwakeFromLoadMode)awakeMode);
    return texture;
}

// The stored-data error of the layered classes.
void ReportBadLayeredData(const Texture& texture, const char* className, uint32_t count, uint64_t expected)
{
    ErrorStringWithInstanceID(FormatString("%s '%s' has invalid image data (%u bytes stored, %llu expected for its format and size); its pixels are dropped",
                                           className, texture.GetName(), count, (unsigned long long)expected).c_str(),
                              texture.GetInstanceID());
}
}

// Sums the levels of a volume, halving all three axes per level and holding each at 1 or more. For
// 8 x 4 x 2 with 4 levels at 4 bytes per pixel that is 64 + 8 + 2 + 1 = 75 pixels, or 300 bytes.
// Unlike an array, the depth shrinks as well, so this is not a slice size times a depth.
uint64_t ComputeTexture3DSize(int mipCount, int width, int height, int depth, int format)
{
    if (mipCount <= 0)
        return 0;
    // Every level past the 31st is 1 x 1 x 1: a stored count beyond any real
    // chain is summed without shifting past the width of an int.
    const uint64_t bpp = (uint64_t)std::max(0, GetBytesPerPixel(format));
    // Caps the shift at 30, the last value of m in the loop; the remaining levels are added below
    // as one pixel each.
    const int shifted = std::min(mipCount, 31);
    uint64_t total = 0;
    for (int m = 0; m < shifted; ++m)
        total += bpp * (uint64_t)std::max(1, width >> m) * (uint64_t)std::max(1, height >> m) * (uint64_t)std::max(1, depth >> m);
    return total + bpp * (uint64_t)(mipCount - shifted);
}

// ================= Texture2DArray

void Texture2DArray::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Texture2DArray>("Texture2DArray", "", 187, 0));
}

// Starts readable, so an upload keeps the CPU pixels unless a loaded record says otherwise, and
// not uploaded, so destroying an unused object makes no device call.
Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_Depth(0), m_Format(kTexFormatARGB32), m_Data(nullptr), m_DataSize(0),
      m_SliceDataSize(0), m_IsUploaded(false), m_IsReadable(true)
{
}

Texture2DArray::~Texture2DArray()
{
    FreeData();
    DeleteGpuTexture();
}

// Leaves m_SliceDataSize alone on purpose of layout: once the pixels are gone, Transfer can still
// write the full size and FillAsyncUploadCommand can still tell how much to read. Code that
// replaces the layout has to reset it itself.
void Texture2DArray::FreeData()
{
    FreeTextureBlock(m_Data);
    m_DataSize = 0;
}

// The device texture goes before the base class cleans up. The destructor calls DeleteGpuTexture
// again, which then does nothing because m_IsUploaded is already false.
void Texture2DArray::CleanupBeforeDestroy()
{
    DeleteGpuTexture();
    Super::CleanupBeforeDestroy();
}

void Texture2DArray::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// m_TexID keeps its value, so a later upload uses the same id. The flag is cleared even when there
// is no device left, so no later call tries to delete the texture again.
void Texture2DArray::DeleteGpuTexture()
{
    if (!m_IsUploaded)
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

// The device texture can be rebuilt from the CPU pixels or, once those were freed, from disk.
bool Texture2DArray::IsReloadable() const { return m_Data != nullptr || IsAvailableOnDisk(); }

void Texture2DArray::UploadToGfxDevice()
{
    // The CPU pixels are uploaded only when the reload helper reports false; a true result means
    // there is nothing left to do here.
    if (!Texture::ReloadFromDiskKeepSettings(*this, m_Data, m_IsReadable))
        UploadTexture();
}

// Checks everything and allocates the new block before touching a member, so a failure returns
// false with the old pixels, layout and device texture intact. Each error return uses the comma
// operator to log first and then yield false. Nothing is uploaded here; Apply does that.
bool Texture2DArray::InitTexture(int width, int height, int depth, int format, bool mipChain)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!HasFeature(kGfxFeature2DArray))
        return ErrorStringWithInstanceID("Texture2DArray is not supported on this platform/GPU", id), false;
    if (!IsValidTextureFormat(format))
        return ErrorStringWithInstanceID(FormatString("Invalid texture format (%i) for Texture2DArray", format).c_str(), id), false;
    const int max = caps.maxTextureSize;
    if (width < 1 || width > max)
        return ErrorStringWithInstanceID(FormatString("Texture2DArray has out of range width (got %i max supported %i)", width, max).c_str(), id), false;
    if (height < 1 || height > max)
        return ErrorStringWithInstanceID(FormatString("Texture2DArray has out of range height (got %i max supported %i)", height, max).c_str(), id), false;
    const int slices = caps.maxTextureArraySlices;
    if (depth < 1 || depth > slices)
        return ErrorStringWithInstanceID(FormatString("Texture2DArray has out of range depth (got %i max supported %i)", depth, slices).c_str(), id), false;
    const int mips = mipChain ? CalculateMipMapCount(width, height, 1) : 1;
    const uint64_t sliceSize = CalculateMipMapChainSize(width, height, format, mips);
    // One slice holds its whole mip chain and the slices follow each other. With 84-byte slices (4
    // x 4 at 4 bytes per pixel, 16 + 4 + 1 pixels) and a depth of 3, the total is 252 bytes.
    const uint64_t total = sliceSize * (uint64_t)depth;
    if (total >= kTwoGigabytes)
        return ErrorStringWithInstanceID("Texture2DArray is too large; only support up to 2GB sizes", id), false;
    // Every byte of a new array starts as 0xFF, mips included, until the caller writes pixels.
    uint8_t* block = AllocateTextureBlock(total, 0xFF);
    if (!block)
        return false;
    // From here nothing can fail. The old device texture is deleted because its size and format
    // may differ from the new layout.
    FreeData();
    m_SliceDataSize = 0;
    DeleteGpuTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mips;
    m_Data = block;
    m_DataSize = total;
    m_SliceDataSize = sliceSize;
    m_TexelSizeX = 1.0f / (float)width;
    m_TexelSizeY = 1.0f / (float)height;
    return true;
}

// The order matters: UploadTexture may free the CPU pixels, after which RebuildMipMap would find
// nothing to work on.
void Texture2DArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

// Recomputes the lower levels of each slice from its level 0. With a single level or no CPU pixels
// there is nothing to do and no error is logged; a compressed format logs one and keeps the mips
// as they are.
void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || !m_Data)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    // Each slice is filtered by itself, so neighbouring layers never blend. With 84-byte slices,
    // slice 2 starts at byte 168.
    for (int s = 0; s < m_Depth; ++s)
        GenerateTextureMipMaps(m_Data + s * m_SliceDataSize, m_Width, m_Height, m_Format, m_MipCount);
}

// Returns silently when the device, the feature or the pixels are missing. The size test keeps the
// device from reading past the block: 3 slices of 84 bytes need m_DataSize to be at least 252.
void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device || !HasFeature(kGfxFeature2DArray) || !m_Data || m_SliceDataSize == 0 ||
        m_SliceDataSize * (uint64_t)m_Depth > m_DataSize)
        return;
    device->UploadTexture2DArray(m_TexID, m_Data, (size_t)m_SliceDataSize, m_Width, m_Height, m_Depth,
                                 LayeredGfxFormat(m_Format, m_ColorSpace), m_MipCount, 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // Set before the pixels may be freed; from now on DeleteGpuTexture has a device texture to
    // release.
    m_IsUploaded = true;
    // After this IsReloadable depends on the disk copy alone, and RebuildMipMap and
    // ExtractImageFromData find no pixels.
    if (!m_IsReadable)
        FreeData();
}

void Texture2DArray::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // In these two modes a texture without CPU pixels, such as a newly created one, stops here,
    // before the streamed completion is tried.
    if ((mode == 0 || mode == 4) && !m_Data)
        return;
    // A streamed texture that completes here already has its device data, so the inline upload is
    // skipped.
    if (Texture::CompleteStreamedUpload())
        return;
    UploadTexture();
}

// Ignores the mip and face arguments: the source is always level 0 of the first slice.
bool Texture2DArray::ExtractImageFromData(ImageReference& image, int blitMode, bool, int)
{
    return ExtractFirstLayer(m_Data, m_Width, m_Height, m_Format, image, blitMode);
}

// Serves both directions. Writing sends the fields, the pixels and the stream record and then
// returns; reading goes on to replace the old pixels, checking the new sizes first. The order of
// the fields is part of the stored layout and must stay the same for both.
template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Width, "m_Width", (TransferMetaFlags)16);
    transfer.Transfer(m_Height, "m_Height", (TransferMetaFlags)16);
    transfer.Transfer(m_Depth, "m_Depth", (TransferMetaFlags)16);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", (TransferMetaFlags)16);
    // Without a CPU copy the stored size is still the layout's.
    uint32_t storedSize = (uint32_t)(m_Data ? m_DataSize : m_SliceDataSize * (uint64_t)std::max(0, m_Depth));
    transfer.Transfer(storedSize, "m_DataSize", (TransferMetaFlags)16);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    // When writing, this is the number of bytes sent; when reading, the next call replaces it with
    // the stored count, which is not believed until it is compared with the computed size below.
    uint32_t count = (uint32_t)m_DataSize;
    transfer.TransferTypeless(&count, "image data", kHideInEditorMask);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(count, m_Data);
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
        return;
    }
    // The fields already hold the new sizes, so the pixels and device texture of the old layout
    // must go. The slice size stays 0 unless the record is accepted, and that alone makes
    // UploadTexture return.
    FreeData();
    m_SliceDataSize = 0;
    DeleteGpuTexture();
    const bool sizesValid = AreLayerSizesValid(m_Format, m_Width, m_Height, m_Depth, m_MipCount, CalculateMipMapCount(m_Width, m_Height, 1));
    const uint64_t slice = sizesValid ? CalculateMipMapChainSize(m_Width, m_Height, m_Format, m_MipCount) : 0;
    const uint64_t expected = slice * (uint64_t)std::max(0, m_Depth);
    // A count of 0 is valid and means no inline pixels, as with a streamed texture. Otherwise it
    // must match exactly: with 252 bytes expected, 252 is accepted and 200 or 300 is not.
    const bool accepted = sizesValid && (count == 0 || count == expected) && expected < kTwoGigabytes;
    // A fill of -1 skips the memset, as the stored bytes are about to be read into the block.
    if (accepted && count > 0)
        m_Data = AllocateTextureBlock(count, -1);
    transfer.TransferTypelessData(count, m_Data);
    // After a rejected record or a failed allocation there is no block, so m_DataSize stays 0 and
    // agrees with m_Data.
    if (m_Data)
        m_DataSize = count;
    // Kept even when count is 0, since FillAsyncUploadCommand works out the size of the streamed
    // read from it.
    m_SliceDataSize = accepted ? slice : 0;
    // An object stored before it was ever initialised has sizes of 0 and no bytes; it fails the
    // check but is not worth an error.
    if (!accepted && (count != 0 || storedSize != 0))
        ReportBadLayeredData(*this, "Texture2DArray", count, expected);
    // A width or height of 0 gives a texel size of 1 instead of a division by zero.
    m_TexelSizeX = m_Width ? 1.0f / (float)m_Width : 1.0f;
    m_TexelSizeY = m_Height ? 1.0f / (float)m_Height : 1.0f;
    transfer.TransferResourceImage("m_StreamData", m_StreamData);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray);

// ================= CubemapArray

void CubemapArray::RegisterClass()
{
    // No stored class id: a private id keeps the object model's type index
    // (so that texture-wide operations find it); files never name it.
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<CubemapArray>("CubemapArray", "", 100188, kTypeIsSealed));
}

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_CubemapCount(0), m_Format(kTexFormatARGB32), m_Data(nullptr), m_DataSize(0),
      m_FaceDataSize(0), m_IsUploaded(false), m_IsReadable(true)
{
}

CubemapArray::~CubemapArray()
{
    FreeData();
    DeleteGpuTexture();
}

void CubemapArray::FreeData()
{
    FreeTextureBlock(m_Data);
    m_DataSize = 0;
}

void CubemapArray::CleanupBeforeDestroy()
{
    DeleteGpuTexture();
    Super::CleanupBeforeDestroy();
}

void CubemapArray::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void CubemapArray::DeleteGpuTexture()
{
    if (!m_IsUploaded)
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

bool CubemapArray::IsReloadable() const { return m_Data != nullptr || IsAvailableOnDisk(); }

void CubemapArray::UploadToGfxDevice()
{
    if (!Texture::ReloadFromDiskKeepSettings(*this, m_Data, m_IsReadable))
        UploadTexture();
}

// The faces are square and use width alone; height is only checked for range and takes no part in
// the layout. As in Texture2DArray, a failure leaves the old contents in place.
bool CubemapArray::InitTexture(int width, int height, int count, int format, bool mipChain)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!HasFeature(kGfxFeatureCubeArray))
        return ErrorStringWithInstanceID("TextureCubeArray is not supported on this platform/GPU", id), false;
    if (!IsValidTextureFormat(format))
        return ErrorStringWithInstanceID(FormatString("Invalid texture format (%i) for TextureCubeArray", format).c_str(), id), false;
    const int max = caps.maxTextureSize;
    if (width < 1 || width > max)
        return ErrorStringWithInstanceID(FormatString("TextureCubeArray has out of range width (got %i max supported %i)", width, max).c_str(), id), false;
    if (height < 1 || height > max)
        return ErrorStringWithInstanceID(FormatString("TextureCubeArray has out of range height (got %i max supported %i)", height, max).c_str(), id), false;
    const int slices = caps.maxTextureArraySlices;
    // The device counts faces as slices, six per cubemap. With 2048 slices the most is 341
    // cubemaps (2046 faces), as 342 would need 2052. The 64-bit product keeps a huge count from
    // overflowing and slipping through.
    if (count < 1 || (int64_t)count * 6 > slices)
        return ErrorStringWithInstanceID(FormatString("TextureCubeArray has out of range cubemap count (got %i max supported %i)", count, slices / 6).c_str(), id), false;
    const int mips = mipChain ? CalculateMipMapCount(width, width, 1) : 1;
    const uint64_t faceSize = CalculateMipMapChainSize(width, width, format, mips);
    const uint64_t total = faceSize * (uint64_t)count * 6;
    if (total >= kTwoGigabytes)
        return ErrorStringWithInstanceID("TextureCubeArray is too large; only support up to 2GB sizes", id), false;
    uint8_t* block = AllocateTextureBlock(total, 0xFF);
    if (!block)
        return false;
    FreeData();
    m_FaceDataSize = 0;
    DeleteGpuTexture();
    m_Width = width;
    m_CubemapCount = count;
    m_Format = format;
    m_MipCount = mips;
    m_Data = block;
    // Both casts are lossless, because the total was just checked to be below 2^31 and a face is
    // smaller still.
    m_DataSize = (uint32_t)total;
    m_FaceDataSize = (uint32_t)faceSize;
    m_TexelSizeX = m_TexelSizeY = 1.0f / (float)width;
    return true;
}

void CubemapArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || !m_Data)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    // The faces of all cubemaps lie back to back, m_FaceDataSize apart, and each is filtered
    // alone, so no colour crosses a cube edge.
    for (int f = 0; f < 6 * m_CubemapCount; ++f)
        GenerateTextureMipMaps(m_Data + (uint64_t)f * m_FaceDataSize, m_Width, m_Width, m_Format, m_MipCount);
}

void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    // The first cast makes the whole product 64-bit; in 32 bits a large face size times 6 could
    // wrap and pass the test.
    if (!device || !HasFeature(kGfxFeatureCubeArray) || !m_Data || m_FaceDataSize == 0 ||
        (uint64_t)m_FaceDataSize * 6 * (uint64_t)m_CubemapCount > m_DataSize)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Data, m_FaceDataSize, m_Width, m_CubemapCount,
                                   LayeredGfxFormat(m_Format, m_ColorSpace), m_MipCount, 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void CubemapArray::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode == 0 || mode == 4) && !m_Data)
        return;
    if (Texture::CompleteStreamedUpload())
        return;
    UploadTexture();
}

bool CubemapArray::ExtractImageFromData(ImageReference& image, int blitMode, bool, int)
{
    return ExtractFirstLayer(m_Data, m_Width, m_Width, m_Format, image, blitMode);
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Width, "m_Width", (TransferMetaFlags)16);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", (TransferMetaFlags)16);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", (TransferMetaFlags)16);
    // Without CPU pixels the size comes from the layout, as m_FaceDataSize survives FreeData. The
    // clamp stops a negative count from becoming a huge unsigned number.
    uint32_t storedSize = m_Data ? m_DataSize : (uint32_t)((uint64_t)m_FaceDataSize * 6 * (uint64_t)std::max(0, m_CubemapCount));
    transfer.Transfer(storedSize, "m_DataSize", (TransferMetaFlags)16);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint32_t count = m_DataSize;
    transfer.TransferTypeless(&count, "image data", kHideInEditorMask);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(count, m_Data);
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
        return;
    }
    FreeData();
    m_FaceDataSize = 0;
    DeleteGpuTexture();
    const bool sizesValid = AreLayerSizesValid(m_Format, m_Width, m_Width, m_CubemapCount, m_MipCount, CalculateMipMapCount(m_Width, m_Width, 1));
    const uint64_t face = sizesValid ? CalculateMipMapChainSize(m_Width, m_Width, m_Format, m_MipCount) : 0;
    // Six faces per cubemap: 2 cubemaps with 84-byte faces must store exactly 1008 bytes, or none
    // when the pixels are streamed.
    const uint64_t expected = face * 6 * (uint64_t)std::max(0, m_CubemapCount);
    const bool accepted = sizesValid && (count == 0 || count == expected) && expected < kTwoGigabytes;
    if (accepted && count > 0)
        m_Data = AllocateTextureBlock(count, -1);
    transfer.TransferTypelessData(count, m_Data);
    if (m_Data)
        m_DataSize = count;
    // An accepted face size fits in 32 bits because expected, which is at least six times as
    // large, is below 2^31.
    m_FaceDataSize = accepted ? (uint32_t)face : 0;
    if (!accepted && (count != 0 || storedSize != 0))
        ReportBadLayeredData(*this, "CubemapArray", count, expected);
    m_TexelSizeX = m_TexelSizeY = m_Width ? 1.0f / (float)m_Width : 1.0f;
    transfer.TransferResourceImage("m_StreamData", m_StreamData);
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray);

// ================= Texture3D

void Texture3D::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Texture3D>("Texture3D", "", 117, 0));
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_Depth(0), m_Format(kTexFormatARGB32), m_Data(nullptr), m_DataSize(0),
      m_IsUploaded(false), m_IsReadable(true)
{
}

Texture3D::~Texture3D()
{
    FreeData();
    DeleteGpuTexture();
}

void Texture3D::FreeData()
{
    FreeTextureBlock(m_Data);
    m_DataSize = 0;
}

void Texture3D::CleanupBeforeDestroy()
{
    DeleteGpuTexture();
    Super::CleanupBeforeDestroy();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::DeleteGpuTexture()
{
    if (!m_IsUploaded)
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

bool Texture3D::IsReloadable() const { return m_Data != nullptr || IsAvailableOnDisk(); }

void Texture3D::UploadToGfxDevice()
{
    if (!Texture::ReloadFromDiskKeepSettings(*this, m_Data, m_IsReadable))
        UploadTexture();
}

// Validates and allocates before changing any member, so a failed call keeps the old volume. Zero
// dimensions pass these checks, and ComputeTexture3DSize counts them as 1.
bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipChain)
{
    const int id = GetInstanceID();
    const bool pow2 = IsPow2OrZero(width) && IsPow2OrZero(height) && IsPow2OrZero(depth);
    if (!pow2 && !SupportsNonPowerOfTwo(mipChain))
        return ErrorStringWithInstanceID(FormatString("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth).c_str(), id), false;
    if (!IsValidTextureFormat(format))
        return ErrorStringWithInstanceID(FormatString("Invalid texture format (%d) for Texture3D", format).c_str(), id), false;
    if (IsCompressedTextureFormat(format))
        return ErrorStringWithInstanceID(FormatString("Texture3D does not support compressed formats (format %d)", format).c_str(), id), false;
    const unsigned kMax = 2048;
    // The unsigned casts catch negative sizes with the same comparison: -1 becomes 4294967295, far
    // above 2048.
    if ((unsigned)width > kMax || (unsigned)height > kMax || (unsigned)depth > kMax)
        return ErrorStringWithInstanceID(FormatString("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, (int)kMax).c_str(), id), false;
    // Depth counts toward the chain length here, unlike in the array classes, which pass 1 because
    // their layers never shrink.
    const int mips = mipChain ? CalculateMipMapCount(width, height, depth) : 1;
    const uint64_t size = ComputeTexture3DSize(mips, width, height, depth, format);
    if (size >= kTwoGigabytes)
        return ErrorStringWithInstanceID(FormatString("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth).c_str(), id), false;
    // The block has one pixel of slack after the data. It is filled with 0xCD like the rest but is
    // not part of m_DataSize: 300 bytes of levels at 4 bytes per pixel allocate 304.
    uint8_t* block = AllocateTextureBlock(size + (uint64_t)GetBytesPerPixel(format), 0xCD);
    if (!block)
        return false;
    FreeData();
    DeleteGpuTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mips;
    m_Data = block;
    m_DataSize = size;
    // The tests matter because a zero width or height gets this far.
    m_TexelSizeX = width ? 1.0f / (float)width : 1.0f;
    m_TexelSizeY = height ? 1.0f / (float)height : 1.0f;
    return true;
}

void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || !m_Data)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Takes the volume as a whole rather than slice by slice, since each level also halves the
    // depth.
    GenerateTextureMipMaps3D(m_Data, m_Width, m_Height, m_Depth, m_Format, m_MipCount);
}

void Texture3D::UploadTexture()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device || !GetGraphicsCaps()->has3DTextures)
        return;
    // Never hand the device more levels than the data holds.
    if (m_Data && ComputeTexture3DSize(m_MipCount, m_Width, m_Height, m_Depth, m_Format) > m_DataSize)
        return;
    // The false argument means a volume is never converted by color space, whatever m_ColorSpace
    // holds; Transfer does not store that field for this class either.
    device->UploadTexture3D(m_TexID, m_Data, (int)m_DataSize, m_Width, m_Height, m_Depth,
                            TextureFormatToGfxFormat(m_Format, false), GetMipmapCount(), 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void Texture3D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode == 0 || mode == 4) && !m_Data)
        return;
    if (Texture::CompleteStreamedUpload())
        return;
    UploadTexture();
}

bool Texture3D::ExtractImageFromData(ImageReference& image, int blitMode, bool, int)
{
    return ExtractFirstLayer(m_Data, m_Width, m_Height, m_Format, image, blitMode);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 stores a mip count where version 1 stored a flag, so a change to the fields here
    // has to keep the older branch readable.
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Width, "m_Width", (TransferMetaFlags)16);
    transfer.Transfer(m_Height, "m_Height", (TransferMetaFlags)16);
    transfer.Transfer(m_Depth, "m_Depth", (TransferMetaFlags)16);
    transfer.Transfer(m_Format, "m_Format");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        // The flag only told whether a full chain exists, so the count is derived from the sizes,
        // which must therefore be read first: 8 x 8 x 8 gives 4 levels (8, 4, 2, 1).
        m_MipCount = mipMap ? CalculateMipMapCount(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(m_MipCount, "m_MipCount", (TransferMetaFlags)16);
    transfer.Align();
    uint32_t storedSize = 0;
    if (!transfer.IsReading())
        storedSize = (uint32_t)(m_Data ? m_DataSize : (m_Width > 0 ? ComputeTexture3DSize(m_MipCount, m_Width, m_Height, m_Depth, m_Format) : 0));
    transfer.Transfer(storedSize, "m_DataSize", (TransferMetaFlags)16);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint32_t count = (uint32_t)m_DataSize;
    transfer.TransferTypeless(&count, "image data", kHideInEditorMask);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(count, m_Data);
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
        return;
    }
    FreeData();
    DeleteGpuTexture();
    // Stricter than InitTexture in one point: a stored dimension of 0 is rejected here. The 2048
    // limit is the same in both places and should be changed in both.
    const bool sizesValid = IsValidTextureFormat(m_Format) && !IsCompressedTextureFormat(m_Format) && m_Width >= 1 &&
                            m_Height >= 1 && m_Depth >= 1 && m_Width <= 2048 && m_Height <= 2048 && m_Depth <= 2048 &&
                            m_MipCount >= 1 && m_MipCount <= CalculateMipMapCount(m_Width, m_Height, m_Depth);
    const uint64_t expected = sizesValid ? ComputeTexture3DSize(m_MipCount, m_Width, m_Height, m_Depth, m_Format) : 0;
    const bool accepted = sizesValid && (count == 0 || count == expected) && expected < kTwoGigabytes;
    // Without inline bytes the pixels come from the resource file (or not at
    // all): no empty block that an upload could read past.
    if (accepted && count > 0)
        m_Data = AllocateTextureBlock((uint64_t)count + (uint64_t)GetBytesPerPixel(m_Format), -1);
    transfer.TransferTypelessData(count, m_Data);
    if (m_Data)
        m_DataSize = count;
    if (!accepted && (count != 0 || storedSize != 0))
        ReportBadLayeredData(*this, "Texture3D", count, expected);
    m_TexelSizeX = m_Width ? 1.0f / (float)m_Width : 1.0f;
    m_TexelSizeY = m_Height ? 1.0f / (float)m_Height : 1.0f;
    transfer.TransferResourceImage("m_StreamData", m_StreamData);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D);

Texture2DArray* CreateTexture2DArrayObject(int awakeMode, MemLabelId label)
{
    return CreateLayeredObject<Texture2DArray>(awakeMode, label);
}

CubemapArray* CreateCubemapArrayObject(int awakeMode, MemLabelId label)
{
    return CreateLayeredObject<CubemapArray>(awakeMode, label);
}

Texture3D* CreateTexture3DObject(int awakeMode, MemLabelId label)
{
    return CreateLayeredObject<Texture3D>(awakeMode, label);
}

// ---- Streamed uploads: the whole block is read from the resource file and
// uploaded with one device call, as the inline data would be.

namespace
{
// Fills the parts of the command the three classes share. dataSize is the length of the whole read
// and elementSize the bytes of one layer: a slice, a face, or for a volume the entire block.
void FillLayeredUploadCommand(Texture& texture, const StreamingInfo& stream, AsyncUploadCommand& command, int format,
                              int width, int height, int depth, uint64_t dataSize, uint64_t elementSize)
{
    command.format = format;
    command.sourceFormatImage.format = format;
    // The stored path is made absolute when a file system exists; otherwise it is used as it
    // stands.
    command.path = GetFileSystem() ? GetFileSystem()->ToAbsolutePath(stream.path.c_str()) : stream.path;
    command.fileOffset = stream.offset;
    command.dataSize = dataSize;
    command.dataWidth = command.width = width;
    command.dataHeight = command.height = height;
    command.depth = depth;
    command.imageCount = 1; // the read covers dataSize once
    command.arrayDataSize = elementSize;
    // Uploaded as stored, to the one texture, and sampled across its mips
    // when it has them (trilinear filtering needs to know).
    command.flags &= ~(kAsyncUploadPrepare | kAsyncUploadSecondary | kAsyncUploadHasMipMaps);
    if (texture.HasMipMap())
        command.flags |= kAsyncUploadHasMipMaps;
}
}

void Texture2DArray::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    // Skips no mips and asks for the full chain, because the block is read and uploaded whole.
    Texture::QueueStreamedUpload(*this, 0, GetMipmapCount());
}

// The unnamed argument is the number of mips to skip, which does not apply to a whole-block read.
// The sizes come from the layout, as a streamed texture has no CPU pixels and m_DataSize is 0.
void Texture2DArray::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    FillLayeredUploadCommand(*this, m_StreamData, command, m_Format, m_Width, m_Height, m_Depth,
                             m_SliceDataSize * (uint64_t)std::max(0, m_Depth), m_SliceDataSize);
    // Set as soon as the command is filled, since UploadTexture does not run for a streamed
    // texture; without it DeleteGpuTexture would never release the device texture.
    m_IsUploaded = true;
}

void CubemapArray::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    Texture::QueueStreamedUpload(*this, 0, GetMipmapCount());
}

void CubemapArray::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    // The clamp comes before the unsigned cast, so a negative count asks for 0 bytes instead of an
    // enormous read.
    const uint64_t faces = 6 * (uint64_t)std::max(0, m_CubemapCount);
    FillLayeredUploadCommand(*this, m_StreamData, command, m_Format, m_Width, m_Width, GetSliceCount(),
                             (uint64_t)m_FaceDataSize * faces, m_FaceDataSize);
    // The command carries the number of cubemaps separately from the depth, which is given as
    // GetSliceCount().
    command.cubeCount = m_CubemapCount;
    m_IsUploaded = true;
}

void Texture3D::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    Texture::QueueStreamedUpload(*this, 0, GetMipmapCount());
}

void Texture3D::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    // Computed from the dimensions because m_DataSize is 0 while the pixels exist only in the
    // resource file. The slack pixel is left out, as it is never stored.
    const uint64_t size = ComputeTexture3DSize(GetMipmapCount(), m_Width, m_Height, m_Depth, m_Format);
    FillLayeredUploadCommand(*this, m_StreamData, command, m_Format, m_Width, m_Height, m_Depth, size, size);
    m_IsUploaded = true;
}
