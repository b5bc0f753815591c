/*
 * Texture pixels live on the CPU in a reference-counted record and travel from there to one or two
 * GPU textures. InitTexture or a load fills the record, mip levels are rebuilt in place, and
 * UploadTexture converts the record to a size the device accepts before UploadTexture2DData hands
 * it over. Streamed textures bypass that path: a command describes the byte range to read, and
 * AwakeAfterLoad completes it. Code that writes to pixels calls UnshareTextureData first, because
 * other holders may share the record. After an upload, a texture that is not readable gives up its
 * record, so changes to the readable flag must come before it.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

TypeRecord Texture2D::s_TypeRecord;

namespace
{
// Largest accepted side, inclusive. InitTexture and the load check both enforce it, so size
// arithmetic elsewhere starts from sides of at most 16384.
const int kMaxTextureDimension = 16384;
namespace texture2d_local
{
// Subtracting one flips the lowest set bit and all bits below it, so the AND is zero only with a
// single set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero and negative values count as not a power
// of two.
bool IsPow2(int value) { return value > 0 && (value & (value - 1)) == 0; }
} // namespace texture2d_local

// Pixels of a byte-swapped stream: 16-bit formats swap 16-bit units,
// ARGBFloat 32-bit units; the others are bytes.
void SwapTexturePixelBytes(uint8_t* pixels, uint32_t byteCount, int format)
{
    // The loop bounds leave an incomplete unit at the end untouched. With 5 bytes the pairs 0-1
    // and 2-3 are swapped and byte 4 stays as it is.
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        for (uint32_t i = 0; i + 1 < byteCount; i += 2)
            std::swap(pixels[i], pixels[i + 1]);
    else if (format == kTexFormatARGBFloat)
        for (uint32_t i = 0; i + 3 < byteCount; i += 4)
        {
            // Swapping the outer and then the inner pair reverses the four bytes: 0 1 2 3 becomes
            // 3 2 1 0.
            std::swap(pixels[i], pixels[i + 3]);
            std::swap(pixels[i + 1], pixels[i + 2]);
        }
}

MemLabelId TextureDataLabel(const Object& owner)
{
    // Pixels of an object allocated under the texture cache label stay under that label; those of
    // other owners are counted as ordinary texture memory.
    return owner.GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}
}

bool CanSkipPixelBuffer(const Texture& texture, uint32_t transferFlags)
{
    // The load path uses this to decide whether to reserve pixel memory when the stream carries no
    // inline bytes. It reads the readable flag, so that flag must have been transferred before the
    // call.
    return !texture.IsReadable() && (transferFlags & kTransferKeepPixelBuffer) == 0;
}

// ---- SharedTextureData

SharedTextureData* CreateSharedTextureData(MemLabelId label, int width, int height, int format, uint64_t imageSize,
                                           int imageCount, int mipCount, bool allocate, bool fill)
{
    // The label is passed twice: once for the allocation and once to the record, whose stored
    // label ReleaseSharedTextureData later frees it with.
    SharedTextureData* data = VELMO_NEW(SharedTextureData, label, label);
    data->width = width;
    data->height = height;
    data->format = format;
    data->imageSize = imageSize;
    data->imageCount = imageCount;
    data->mipCount = mipCount;
    // Without allocation the record only describes the layout and its pixel array stays empty.
    // Users therefore have to test the array as well as the record pointer.
    if (!allocate)
        return data;
    // One extra pixel is reserved behind uncompressed images. It belongs to no image, so the array
    // is larger than imageSize times imageCount, and serialization must not use the array size as
    // the byte count.
    const uint64_t slack = IsCompressedTextureFormat(format) ? 0 : (uint64_t)std::max(0, GetBytesPerPixel(format));
    const uint64_t count = imageCount > 0 ? (uint64_t)imageCount : 0;
    // Dividing the limit avoids a product that could overflow. With an image size of 1,000,000,000
    // and 4 bytes of slack the quotient is 2, so three images are refused. An image size of zero
    // skips the division.
    if (imageSize != 0 && count > (uint64_t(INT32_MAX) - slack) / imageSize)
    {
        VELMO_DELETE(data, label);
        return nullptr;
    }
    const uint64_t total = imageSize * count + slack;
    data->data.resize_uninitialized((size_t)total);
    // A failed allocation shows up as an array of the wrong size. The record is then deleted and
    // null returned, so a caller never gets a record with a partial buffer.
    if (data->data.size() != total)
    {
        VELMO_DELETE(data, label);
        return nullptr;
    }
    // Fresh memory gets a fixed pattern when the caller asks for it; callers that overwrite the
    // buffer straight away turn this off to save the pass.
    if (fill && total)
        memset(data->data.data(), 0xCD, (size_t)total);
    return data;
}

void RetainSharedTextureData(SharedTextureData* data)
{
    // Relaxed order is enough here: the caller already holds a reference, so the count cannot fall
    // to zero while it is being raised.
    if (data)
        data->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSharedTextureData(SharedTextureData* data)
{
    // fetch_sub returns the count before the decrement, so only the holder that sees 1 goes on to
    // delete. The acquire-release order makes writes by earlier holders visible before the memory
    // goes away.
    if (data == nullptr || data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because it is stored inside the record being deleted.
    const MemLabelId label = data->memLabel;
    VELMO_DELETE(data, label);
}

uint8_t* GetSharedTextureLevel(SharedTextureData& data, int image, int mip)
{
    // Images lie one after another, each with its mip chain from the largest level down. For a 4x4
    // image of 4 bytes per pixel with three levels, imageSize is 64 + 16 + 4 = 84, so image 1, mip
    // 1 starts at 84 + 64 = 148.
    const uint64_t offset = (uint64_t)image * data.imageSize + CalculateMipMapChainSize(data.width, data.height, data.format, mip);
    // A level that starts at or beyond the end gives null. That includes every level of a record
    // created without pixel memory, where the array size is zero.
    if (offset >= data.data.size())
        return nullptr;
    return data.data.data() + offset;
}

uint64_t GetSharedTextureLevelSize(const SharedTextureData& data, int mip)
{
    return CalculateMipLevelSize(data.width, data.height, data.format, mip);
}

// ---- Construction

void Texture2D::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Texture2D>("Texture2D", "", 28, 0));
}

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode),
      m_TextureDimension(0),
      m_Width(0),
      m_Height(0),
      m_TextureFormat(-1),
      m_CompleteImageSize(0),
      m_ImageCount(0),
      m_GLWidth(0),
      m_GLHeight(0),
      m_InitFlags(0),
      m_IsPowerOfTwo(true),
      m_IsUploaded(false),
      m_HasUnscaledTexture(false),
      m_IsReadable(true),
      m_IsUnreloadable(false),
      m_LoggedAccessMessages(0)
{
    // The ID for the second, unscaled texture is reserved up front, from the real device if there
    // is one and otherwise from the current device. With neither, the ID keeps its default value.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_UnscaledTexID = device->CreateTextureID();
    else if (GfxDevice* current = GetGfxDeviceUnchecked())
        m_UnscaledTexID = current->CreateTextureID();
}

Texture2D::~Texture2D()
{
    DropTextureData();
    DeleteGPUTextures();
}

void Texture2D::CleanupBeforeDestroy()
{
    // The GPU textures go first, while the unscaled ID is still valid. Only then is the ID removed
    // from the lookup, given back to the device and cleared, and the base class cleans up last.
    DeleteGPUTextures();
    UnregisterTextureID(m_UnscaledTexID);
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Super::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::DropTextureData()
{
    // Only this texture's reference is given up. An upload that retained the record keeps the
    // pixels alive until it releases its own.
    ReleaseSharedTextureData(m_TexData);
    m_TexData = nullptr;
}

void Texture2D::DeleteGPUTextures()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    // A texture that wraps an external pointer was registered by InitTexture and has to be taken
    // out of the device again. This test reads m_InitFlags, so new flags must not be stored before
    // this runs.
    if ((m_InitFlags & kTextureInitNative) && m_TexID.IsValid())
        device->UnregisterNativeTexture(m_TexID);
    // The two flags record which GPU textures exist. Clearing them lets the destructor call this
    // again after CleanupBeforeDestroy without deleting the same texture twice.
    if (m_IsUploaded)
    {
        device->DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_HasUnscaledTexture)
    {
        device->DeleteTexture(GetTextureID());
        m_HasUnscaledTexture = false;
    }
}

void Texture2D::UnshareTextureData()
{
    // This is the copy step of copy-on-write. A count of 1 means nobody else can see the pixels,
    // so they may be changed in place; otherwise the texture moves to a private copy.
    if (!m_TexData || m_TexData->refCount.load(std::memory_order_relaxed) == 1)
        return;
    SharedTextureData* copy = VELMO_NEW(SharedTextureData, kMemTexture, m_TexData->memLabel);
    copy->data = m_TexData->data;
    copy->width = m_TexData->width;
    copy->height = m_TexData->height;
    copy->format = m_TexData->format;
    copy->imageSize = m_TexData->imageSize;
    copy->imageCount = m_TexData->imageCount;
    copy->mipCount = m_TexData->mipCount;
    // The old record is released only after its fields and pixels have been copied, since the
    // other holders might let go of it at the same time.
    ReleaseSharedTextureData(m_TexData);
    m_TexData = copy;
}

int Texture2D::GetDataFormat() const
{
    // The record's format wins over the member when both exist. A texture that was never
    // initialised has format -1 and is treated as ARGB32, so callers get a usable format in any
    // case.
    if (m_TexData)
        return m_TexData->format;
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    // When a separate unscaled texture exists, the texel size follows the image's own size and not
    // the enlarged one. A width of 100 gives 0.01 even if the main texture is 128 wide.
    if (m_HasUnscaledTexture)
    {
        x = 1.0f / (float)GetWidth();
        y = 1.0f / (float)GetHeight();
        return;
    }
    Texture::GetTexelSize(x, y);
}

// ---- Device size rules

bool SupportsNonPowerOfTwo(bool mipmaps)
{
    // Support comes in steps: 0 means none, a positive level allows such sizes without mips, and
    // only level 2 allows them with mips.
    const int level = GetGraphicsCaps()->npotSupport;
    return mipmaps ? level == 2 : level > 0;
}

static int NextPowerOfTwo(int value)
{
    // Zero and one are returned unchanged, so an empty texture stays empty. Other values round up,
    // 100 to 128, and the cap at 1 << 30 keeps the shift from overflowing.
    if (value <= 1)
        return value;
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

static bool RequiresPowerOfTwoCompressed() { return GetGraphicsCaps()->requiresPowerOfTwoCompressedTextures != 0; }

int CalculateGLSize(int size, bool mipmaps, int format)
{
    // Block formats are rounded up to whole blocks before any power-of-two rule applies. Size 10
    // with a block width of 4 gives (10 + 3) / 4 * 4 = 12, and a device that needs powers of two
    // then raises it to 16.
    const int block = GetTextureFormatBlockWidth(format);
    int s = block > 1 ? (size + block - 1) / block * block : size;
    // Compressed formats can need power-of-two sides even where the general rule below would
    // accept the size, so they get their own test first.
    if (IsCompressedTextureFormat(format) && GetGraphicsCaps()->npotSupport <= 1 && RequiresPowerOfTwoCompressed())
        s = NextPowerOfTwo(s);
    if (!SupportsNonPowerOfTwo(mipmaps))
        s = NextPowerOfTwo(s);
    return s;
}

static int CeilLog2(int value)
{
    // Finds the smallest exponent whose power reaches the value: 100 gives 7 and 128 also gives 7.
    // Values of 1 or less give 0, and the limit of 30 keeps the shift in range.
    int exponent = 0;
    while ((1 << exponent) < value && exponent < 30)
        ++exponent;
    return exponent;
}

int ChooseMipLevelForSize(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    // The side that must shrink more decides. From 1024x512 to 256x256 the differences are 10 - 8
    // = 2 and 9 - 8 = 1, so level 2 is chosen. A larger destination yields level 0.
    return std::max(0, std::max(CeilLog2(srcWidth) - CeilLog2(dstWidth), CeilLog2(srcHeight) - CeilLog2(dstHeight)));
}

bool SkipMipLevels(int skip, int format, int mipCount, uint64_t& offset, int& width, int& height, int& skipped,
                   int reduce)
{
    int s = 0;
    // The request is lowered until both sides keep at least 8 pixels. A 64x16 image asked to skip
    // 3 would shrink to 8x2, then 16x4, and settles on 1 with 32x8. The reduce argument then takes
    // off further levels, which can push the result below zero.
    for (int candidate = skip; candidate >= 1; --candidate)
        if ((width >> candidate) >= 8 && (height >> candidate) >= 8)
        {
            s = candidate - reduce;
            break;
        }
    // The clamp keeps at least one level to upload and turns a negative result into zero.
    skipped = std::max(0, std::min(mipCount - 1, s));
    // Offset and size advance together, so the offset always points at the level whose size is in
    // width and height.
    for (int i = 0; i < skipped; ++i)
    {
        offset += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    const int maxSize = GetGraphicsCaps()->maxTextureSize;
    // Levels beyond the device limit are dropped even if no skip was requested. An 8192-wide image
    // on a device limited to 4096 loses one level, provided a smaller one is stored.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        offset += CalculateImageSize(width, height, format);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++skipped;
    }
    // False means that even the last stored level is too large. The output arguments have been
    // advanced by then, so the caller has to replace them or restore its own values.
    return width <= maxSize && height <= maxSize;
}

bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    const int level = GetGraphicsCaps()->npotSupport;
    if (level == 0)
        return false;
    // At level 1 a compressed texture can be refused even without mips, which
    // SupportsNonPowerOfTwo alone would allow.
    if (level == 1 && RequiresPowerOfTwoCompressed() && IsCompressedTextureFormat(GetDataFormat()))
        return false;
    return SupportsNonPowerOfTwo(HasMipMap());
}

bool Texture2D::IsReloadable() const
{
    // Textures made unreadable through Apply and textures around an external pointer have no
    // source that could restore them, so this is settled before memory or disk is considered.
    if (m_IsUnreloadable || (m_InitFlags & kTextureInitNative))
        return false;
    if (m_TexData || m_IsReadable)
        return true;
    return IsAvailableOnDisk();
}

// ---- Creation

bool Texture2D::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // The cast turns a negative side into a huge unsigned value, so one comparison rejects both
    // ends: -1 becomes 4294967295. Zero passes and makes an empty texture.
    if ((unsigned)width > kMaxTextureDimension || (unsigned)height > kMaxTextureDimension)
    {
        ErrorStringWithInstanceID("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringWithInstanceID("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    // Only this range of formats is checked against the device here; a valid format outside it is
    // accepted without asking.
    const bool checked = (format >= kTexFormatRHalf && format <= kTexFormatRGB9e5Float);
    if (checked && !GetGraphicsCaps()->supportsTextureFormat[format])
    {
        ErrorStringWithInstanceID(FormatString("TextureFormat %d is not supported on this platform", format).c_str(),
                                  GetInstanceID());
        return false;
    }
    const bool mips = (flags & kTextureInitMipMaps) != 0;
    // A count of -1 asks for a full chain, measured on the size the device will use. If 100x50 is
    // enlarged to 128x64, the chain has 8 levels instead of the 7 of the original size.
    if (mipCount == -1)
        mipCount = mips ? CalculateMipMapCount(CalculateGLSize(width, true, format), CalculateGLSize(height, true, format), 1) : 1;
    // Without the mipmap flag the buffer holds one level: a larger count
    // would send uploads and mip rebuilds past each image.
    if (!mips)
        mipCount = 1;
    // A crunched payload's length does not follow from its dimensions, so the size stays zero
    // here. AssignImageData sets it later from the bytes it receives.
    uint64_t imageSize = 0;
    if (!IsCrunchedTextureFormat(format))
        imageSize = mips ? CalculateMipMapChainSize(width, height, format, std::max(1, mipCount))
                         : CalculateImageSize(width, height, format);
    // 64-bit sizes: the whole buffer (with one pixel of slack) must stay
    // within what a 32-bit byte count addresses.
    if (imageCount < 0 || imageSize > (uint64_t)INT32_MAX)
        return false;
    // The image size is at most INT32_MAX at this point and the count is a non-negative int, so
    // the 64-bit product cannot wrap.
    const uint64_t total = imageSize * (uint64_t)imageCount;
    if (total + (uint64_t)std::max(0, GetBytesPerPixel(format)) > (uint64_t)INT32_MAX)
        return false;
    // The native flag makes Recreate leave out the pixel record, and UploadTexture then logs a
    // message instead of reporting missing data.
    if (nativeTexture)
    {
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTextureInitNative;
    }
    Recreate(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::Recreate(int width, int height, int format, uint64_t imageSize, uint32_t flags, int imageCount,
                         int mipCount)
{
    // Old pixels and GPU textures are released before the members change, because
    // DeleteGPUTextures has to see the flags of the previous texture.
    DropTextureData();
    if (!(flags & kTextureInitKeepGPUTextures))
        DeleteGPUTextures();
    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = (int32_t)imageSize;
    m_ImageCount = imageCount;
    const bool mips = (flags & kTextureInitMipMaps) != 0;
    m_GLWidth = CalculateGLSize(width, mips, format);
    m_GLHeight = CalculateGLSize(height, mips, format);
    // A count outside the possible chain falls back to a single level; it is not clamped. For
    // 64x64 the longest chain is 7, so asking for 9 gives 1.
    m_MipCount = (mipCount >= 1 && mipCount <= CalculateMipMapCount(m_GLWidth, m_GLHeight, 1)) ? mipCount : 1;
    if (!(flags & kTextureInitNative))
        m_TexData = CreateSharedTextureData(TextureDataLabel(*this), width, height, format, imageSize, imageCount,
                                            m_MipCount, true, !(flags & kTextureInitNoFill));
    // An empty texture has a zero side, which would make the division infinite; its texel size is
    // set to 1 instead.
    m_TexelSizeX = m_GLWidth ? 1.0f / (float)m_GLWidth : 1.0f;
    m_TexelSizeY = m_GLHeight ? 1.0f / (float)m_GLHeight : 1.0f;
    m_IsPowerOfTwo = texture2d_local::IsPow2(GetWidth()) && texture2d_local::IsPow2(GetHeight());
}

Texture2D* CreateTexture2DObject(int awakeMode, MemLabelId label)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, label, kCreateObjectDefault));
    if (!texture)
        return nullptr;
    // Settings are reset before the awake call, which may already use them. A new texture has no
    // pixel record yet, so nothing is uploaded from memory here.
    texture->Reset();
    texture->AwakeAfterLoad((AwakeFromLoadMode)awakeMode);
    return texture;
}

// ---- Apply and mips

void Texture2D::UpdateImageData()
{
    // Mips come first because the upload reads them from the record and may drop that record
    // afterwards.
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::UpdateImageDataKeepMips() { UploadTexture(); }

void Texture2D::RebuildMipMap()
{
    if ((!(m_InitFlags & kTextureInitMipMaps) && !HasMipMap()) || !m_TexData)
        return;
    if (IsCompressedTextureFormat(m_TexData->format))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The levels are written in place, so the record has to be private first; otherwise other
    // holders would see their mips change.
    UnshareTextureData();
    // The base level of each image is the source from which its smaller levels are generated. A
    // record without pixel memory yields null for the level, and that image is skipped.
    const int images = std::max(1, m_TexData->imageCount);
    for (int i = 0; i < images; ++i)
        if (uint8_t* pixels = GetSharedTextureLevel(*m_TexData, i, 0))
            GenerateTextureMipMaps(pixels, m_TexData->width, m_TexData->height, m_TexData->format, m_TexData->mipCount);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both flags must be set before the upload below: UploadTexture frees the CPU pixels when the
    // texture is not readable. Being unreloadable then keeps an unforced unload from deleting the
    // only remaining copy.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Compressed data takes the path that keeps its mips, since RebuildMipMap would only report an
    // error for it.
    if (IsCompressedTextureFormat(GetDataFormat()) || !updateMipmaps)
        UpdateImageDataKeepMips();
    else
        UpdateImageData();
}

void Texture2D::ApplySettings()
{
    // The filter is adjusted to the format before either texture receives the settings, so the
    // main and unscaled textures sample in the same way.
    m_TextureSettings.ClampFilterForFormat(GetDataFormat());
    const int colorSpace = GetActiveColorSpaceSelector();
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(),
                                           !m_IsPowerOfTwo);
    if (m_HasUnscaledTexture)
        m_TextureSettings.ApplyToCurrentDevice(GetTextureID(), GetDimension(), HasMipMap(), colorSpace,
                                               GetShadowSamplingMode(), !m_IsPowerOfTwo);
}

// ---- Upload

void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    const int format = GetDataFormat();
    const int block = GetTextureFormatBlockWidth(format);
    // If the device takes the image as it is, both outputs are the texture's own record. It is
    // retained twice because the caller gives up each output separately, and the texture's own
    // reference must survive both.
    if (GetWidth() % block == 0 && GetHeight() % block == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        main = unscaled = m_TexData;
        RetainSharedTextureData(m_TexData);
        RetainSharedTextureData(m_TexData);
        m_TexelSizeX = 1.0f / (float)GetWidth();
        m_TexelSizeY = 1.0f / (float)GetHeight();
        return;
    }
    const bool mips = HasMipMap();
    const int w = CalculateGLSize(GetWidth(), mips, format);
    const int h = CalculateGLSize(GetHeight(), mips, format);
    const int levels = mips ? CalculateMipMapCount(w, h, 1) : 1;
    // Builds an empty record at device size, with the full chain if there are mips. The result is
    // null when the buffer is too large or cannot be allocated, so each result is tested before
    // use.
    auto makeRecord = [&](int recordFormat) {
        const uint64_t size = mips ? CalculateFullMipMapChainSize(w, h, recordFormat) : CalculateImageSize(w, h, recordFormat);
        return CreateSharedTextureData(kMemTexture, w, h, recordFormat, size, m_TexData->imageCount, levels, true, true);
    };
    const bool padded = m_UsageMode == kTexUsageAlwaysPadded;
    // A compressed source is expanded to RGBA32 for the main record, while the unscaled one keeps
    // the source format. In padded mode only the second record is built, as it becomes the main
    // one below.
    main = padded ? nullptr : makeRecord(IsCompressedTextureFormat(format) ? (int)kTexFormatRGBA32 : format);
    unscaled = makeRecord(format);
    for (int i = 0; i < m_TexData->imageCount; ++i)
        for (int j = 0; j < m_MipCount; ++j)
        {
            if (main)
                CopyTextureLevelInto(*m_TexData, *main, i, j, false, true);
            if (unscaled)
                CopyTextureLevelInto(*m_TexData, *unscaled, i, j, true, false);
        }
    // The padded record takes over the main role together with its reference. The original then
    // stands in as unscaled and needs a reference of its own, since the caller releases it.
    if (padded)
    {
        main = unscaled;
        unscaled = m_TexData;
        RetainSharedTextureData(m_TexData);
    }
}

void Texture2D::UploadTexture()
{
    if (!m_TexData)
    {
        if (m_InitFlags & kTextureInitNative)
            VELMO_LOG_WITH_MODE("You are trying to upload data for texture created with external texture pointer", kLogModeLog, GetInstanceID());
        else
            ErrorStringWithInstanceID("No texture data available to upload", GetInstanceID());
        return;
    }
    // An empty image has nothing to upload, and leaving here also keeps the size divisions in
    // PrepareUploadData away from zero.
    if (m_TexData->width == 0 || m_TexData->height == 0)
        return;
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadData(main, unscaled);
    // The second record may have been created although the first failed, so it is released here;
    // the release function accepts null.
    if (!main)
    {
        ErrorStringWithInstanceID("Texture upload failed: out of memory for the converted image", GetInstanceID());
        ReleaseSharedTextureData(unscaled);
        return;
    }
    int mipCount = m_MipCount;
    // In padded mode the main record's size is what the GPU gets, so the texel size is computed
    // from the padded sides, not from the image.
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        m_GLWidth = main->width;
        m_GLHeight = main->height;
        m_TexelSizeX = 1.0f / (float)m_GLWidth;
        m_TexelSizeY = 1.0f / (float)m_GLHeight;
    }
    const int renderer = device->GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    // On these renderers without texture storage the full chain for the device size is requested;
    // the next step cuts it to the levels that really exist.
    if (gles && !GetGraphicsCaps()->gles.hasTextureStorage)
        mipCount = HasMipMap() ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    // Never more levels than the image holds: the full chain asked for above
    // would read past a shorter one.
    mipCount = std::min(mipCount, main->mipCount > 0 ? std::max(main->mipCount, 1) : 1);

    const int colorSpace = GetActiveColorSpaceSelector();
    TextureUploadRequest request;
    request.texture = m_TexID;
    request.data = main->data.data();
    request.dataSize = main->imageSize;
    request.width = main->width;
    request.height = main->height;
    request.mipCount = mipCount;
    request.format = main->format;
    request.forcedFallbackFormat = m_ForcedFallbackFormat;
    request.uploadFlags = m_IsReadable ? 3 : 1;
    request.usageMode = m_UsageMode;
    request.colorSpace = colorSpace;
    request.masterTextureLimit = GetMasterTextureLimit();
    request.device = device;
    request.padded = m_UsageMode == kTexUsageAlwaysPadded && (m_TexData->width < main->width || m_TexData->height < main->height);
    request.downscaleFallback = m_DownscaleFallback;
    UploadTexture2DData(request);
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), mipCount > 1, colorSpace, GetShadowSamplingMode(),
                                           !texture2d_local::IsPow2(main->width) || !texture2d_local::IsPow2(main->height));
    m_IsUploaded = true;
    // The main reference is given up through the device, so the main record must not be used after
    // this call. The second upload therefore takes its pixels from the unscaled record.
    device->ReleaseSharedTextureData(main);

    // A second texture is needed only if the image size differs from the device size, for example
    // 100x50 stored as 128x64. Padded mode never makes one.
    if (m_UsageMode != kTexUsageAlwaysPadded && unscaled &&
        (m_TexData->width != m_GLWidth || m_TexData->height != m_GLHeight))
    {
        m_HasUnscaledTexture = true;
        // Copying the first request carries over the device, colour space, mip limit and usage
        // mode. Everything that depends on the record is replaced below, since the data pointer
        // still refers to the main one.
        TextureUploadRequest second = request;
        second.texture = GetTextureID();
        second.data = unscaled->data.data();
        second.dataSize = unscaled->imageSize;
        second.width = unscaled->width;
        second.height = unscaled->height;
        second.mipCount = std::min(mipCount, std::max(1, unscaled->mipCount));
        second.format = unscaled->format;
        second.uploadFlags = 1;
        second.padded = m_TexData->width < unscaled->width || m_TexData->height < unscaled->height;
        UploadTexture2DData(second);
        RegisterTextureID(second.texture, this);
        m_TextureSettings.ApplyToCurrentDevice(second.texture, GetDimension(), second.mipCount > 1, colorSpace,
                                               GetShadowSamplingMode(), !texture2d_local::IsPow2(unscaled->width) || !texture2d_local::IsPow2(unscaled->height));
        device->ReleaseSharedTextureData(unscaled);
    }
    else
        ReleaseSharedTextureData(unscaled);
    device->SetTextureName(m_TexID, GetName());
    // The CPU copy is dropped last, because the size comparisons above still read it.
    if (!m_IsReadable)
        DropTextureData();
}

void Texture2D::UnloadFromGfxDevice(bool force)
{
    // A texture that cannot be restored keeps its GPU copy unless the caller forces the unload.
    if (!m_IsUnreloadable || force)
        DeleteGPUTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // The resource file is tried first. The pixels in memory are uploaded only if that did not
    // handle the reload.
    if (!Texture::ReloadFromDiskKeepSettings(*this, m_TexData, m_IsReadable))
        UploadTexture();
}

// ---- Loading

void Texture2D::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    // The streamed read is queued here; AwakeAfterLoad later finishes it through
    // CompleteStreamedUpload.
    Texture::QueueStreamedUpload(*this, 1, 0);
}

void Texture2D::FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips)
{
    int w = m_Width, h = m_Height, mipCount = GetMipmapCount();
    uint64_t offset = m_StreamData.offset;
    const int format = m_TextureFormat;
    // Skipping moves the file offset to the first level kept. For a 256x256 ARGB32 texture one
    // skipped level adds 262144 bytes and leaves 128x128. Cube maps keep all levels, as their
    // faces follow one another and a single offset cannot skip in each.
    if (skipMips != 0 && GetDimension() != kTexDimCube)
    {
        int skipped = 0;
        SkipMipLevels(skipMips, format, mipCount, offset, w, h, skipped, 0);
        mipCount -= skipped;
    }
    command.format = format;
    command.sourceFormatImage.format = format;
    command.path = GetFileSystem() ? GetFileSystem()->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = offset;
    command.dataWidth = w;
    command.dataHeight = h;
    command.skippedMips = skipMips;
    const bool mips = HasMipMap();
    // The levels the file holds, not a full chain: a texture stored with
    // fewer levels would read past its own data.
    command.dataSize = IsCrunchedTextureFormat(format) ? m_StreamData.size : CalculateMipMapChainSize(w, h, format, mipCount);
    command.imageCount = std::max(1, m_ImageCount);
    command.width = w;
    command.height = h;
    if (mips)
        command.flags |= kAsyncUploadHasMipMaps;
    const int block = GetTextureFormatBlockWidth(format);
    // This is the size test of PrepareUploadData in reverse, applied to the sides left after
    // skipping. Both must follow the same rules, or streamed and direct uploads of one texture
    // would differ.
    const bool convert = !(w % block == 0 && h % block == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed()));
    if (!convert)
    {
        command.flags &= ~kAsyncUploadPrepare;
        m_TexelSizeX = 1.0f / (float)std::max(1, GetWidth());
        m_TexelSizeY = 1.0f / (float)std::max(1, GetHeight());
    }
    else
    {
        command.flags |= kAsyncUploadPrepare;
        const int glW = CalculateGLSize(w, mips, format), glH = CalculateGLSize(h, mips, format);
        const int levels = mips ? CalculateMipMapCount(glW, glH, 1) : 1;
        command.uploadImage.format = IsCompressedTextureFormat(format) ? (int)kTexFormatRGBA32 : format;
        // Both target images get the same device size, but each computes its byte size from its
        // own format, so the formats have to be set before this loop.
        for (AsyncUploadImage* image : {&command.uploadImage, &command.sourceFormatImage})
        {
            image->width = glW;
            image->height = glH;
            image->imageSize = mips ? CalculateFullMipMapChainSize(glW, glH, image->format) : CalculateImageSize(glW, glH, image->format);
            image->imageCount = command.imageCount;
        }
        // The padded size is stored now because the texel size at the end of this method is
        // derived from it.
        if (m_UsageMode == kTexUsageAlwaysPadded)
        {
            m_GLWidth = glW;
            m_GLHeight = glH;
        }
        // The file may hold more levels than the device-size chain, or fewer; the smaller count is
        // used for both images.
        mipCount = std::min(mipCount, levels);
    }
    command.uploadImage.mipCount = command.sourceFormatImage.mipCount = mipCount;
    command.SetMipCount(mipCount);
    // The second texture is requested only if the device size differs from the remaining image
    // size and padding is off, as in the direct upload.
    const bool sameSize = CalculateGLSize(w, mips, format) == w && CalculateGLSize(h, mips, format) == h;
    if (sameSize || m_UsageMode == kTexUsageAlwaysPadded)
        command.flags &= ~kAsyncUploadSecondary;
    else
    {
        command.flags |= kAsyncUploadSecondary;
        m_HasUnscaledTexture = true;
        command.secondaryTextureID = GetTextureID();
    }
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        m_TexelSizeX = 1.0f / (float)std::max(1, m_GLWidth);
        m_TexelSizeY = 1.0f / (float)std::max(1, m_GLHeight);
    }
    // Set when the command is filled, before the pixels arrive, so that DeleteGPUTextures already
    // covers the texture ID the upload will use.
    m_IsUploaded = true;
}

void Texture2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Streaming gets the first chance unless this mode bit is set. Pixels in memory are uploaded
    // only if it did not handle the texture.
    if (!(mode & 0x20) && CompleteStreamedUpload())
        return;
    if (m_TexData)
        UploadTexture();
}

bool Texture2D::CompleteStreamedUpload()
{
    // Without a resource path nothing was streamed, and the false result sends AwakeAfterLoad on
    // to the pixels in memory.
    if (m_StreamData.path.empty())
        return false;
    if ((m_Width != m_GLWidth || m_Height != m_GLHeight) && m_UsageMode != kTexUsageAlwaysPadded)
        RegisterTextureID(GetTextureID(), this);
    const bool handled = Texture::CompleteStreamedUpload();
    DropTextureData();
    return handled;
}

bool Texture2D::IsStoredRecordValid(int width, int height, int format, int mipCount, int imageCount, int completeSize,
                                    uint32_t byteCount) const
{
    if (!IsValidTextureFormat(format) || width < 0 || height < 0 || width > kMaxTextureDimension ||
        height > kMaxTextureDimension)
        return false;
    // The longer of two chains is allowed, because InitTexture counts levels on the device size. A
    // 100x100 image has 7 levels itself but 8 when enlarged to 128x128, and both counts can occur
    // in stored data.
    const int allowed = std::max(CalculateMipMapCount(width, height, 1),
                                 CalculateMipMapCount(CalculateGLSize(width, true, format), CalculateGLSize(height, true, format), 1));
    if (mipCount < 1 || mipCount > std::max(1, allowed) || imageCount != GetExpectedImageCount() || completeSize < 0)
        return false;
    // Level offsets are later computed from the dimensions, so the stored size must cover the
    // whole chain; a larger size is accepted. Crunched data is exempt because its size does not
    // depend on the dimensions.
    if (!IsCrunchedTextureFormat(format) && (uint64_t)completeSize < CalculateMipMapChainSize(width, height, format, mipCount))
        return false;
    // Inline bytes must match exactly: 6 images of 100 bytes need 600. Zero is also accepted,
    // since the pixels can come from the resource file.
    const uint64_t exact = (uint64_t)completeSize * (uint64_t)imageCount;
    return byteCount == 0 || (uint64_t)byteCount == exact;
}

template<class TransferFunction>
void Texture2D::TransferReadImages(TransferFunction& transfer)
{
    UnshareTextureData();
    // The layout fields go into locals first, so the members are changed only after the whole
    // description has been checked.
    int32_t width = 0, height = 0, completeSize = 0, format = 0, mipCount = 1, imageCount = 0;
    transfer.Transfer(width, "m_Width", (TransferMetaFlags)16);
    transfer.Transfer(height, "m_Height", (TransferMetaFlags)16);
    transfer.Transfer(completeSize, "m_CompleteImageSize", (TransferMetaFlags)16);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    // Version 1 stored only whether mips exist, so the level count is derived from the device size
    // in the same way as InitTexture does it.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap ? CalculateMipMapCount(CalculateGLSize(width, true, format), CalculateGLSize(height, true, format), 1) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", (TransferMetaFlags)16);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", (TransferMetaFlags)16);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    uint32_t byteCount = 0;
    transfer.TransferTypeless(&byteCount, "image data", kHideInEditorMask);
    // This has to follow the transfer of m_IsReadable, whose new value decides whether a buffer is
    // kept.
    const bool keepBuffer = !CanSkipPixelBuffer(*this, transfer.GetFlags());

    DropTextureData();
    DeleteGPUTextures();
    // An object saved without pixels is legitimate. Only its sides are checked, since there is no
    // data whose format or size could be wrong.
    const bool empty = byteCount == 0 && imageCount == 0 && completeSize == 0;
    const bool valid = empty ? (width >= 0 && height >= 0 && width <= kMaxTextureDimension && height <= kMaxTextureDimension)
                             : IsStoredRecordValid(width, height, format, mipCount, imageCount, completeSize, byteCount);
    if (!valid)
    {
        ErrorStringWithInstanceID(FormatString("Texture2D '%s' has invalid image data (size %dx%d format %d mips %d images %d image size %d, %u bytes); its pixels are dropped",
                                               GetName(), width, height, format, mipCount, imageCount, completeSize, byteCount).c_str(),
                                  GetInstanceID());
        // Rejected data turns into an empty texture, while the remaining fields are still read so
        // that the stream stays in step.
        width = height = completeSize = imageCount = 0;
        mipCount = 1;
    }
    m_Width = width;
    m_Height = height;
    m_TextureFormat = valid ? format : m_TextureFormat;
    m_CompleteImageSize = completeSize;
    m_ImageCount = imageCount;
    // The size calculation needs the block width of a format, and an invalid one from the stream
    // cannot supply it, so RGBA32 stands in.
    const int dataFormat = valid ? format : kTexFormatRGBA32;
    m_GLWidth = CalculateGLSize(width, mipCount > 1, dataFormat);
    m_GLHeight = CalculateGLSize(height, mipCount > 1, dataFormat);
    m_MipCount = mipCount;
    // Memory is reserved for inline bytes or when the buffer must be kept. Otherwise the record
    // holds the layout only. The 0xCD fill is left out.
    if (valid && !empty)
        m_TexData = CreateSharedTextureData(TextureDataLabel(*this), width, height, format, (uint64_t)completeSize, imageCount,
                                            mipCount, byteCount != 0 || keepBuffer, false);
    else if (valid)
        m_TexData = CreateSharedTextureData(TextureDataLabel(*this), width, height, format, 0, 0, mipCount, false, false);
    m_TexelSizeX = m_GLWidth ? 1.0f / (float)m_GLWidth : 1.0f;
    m_TexelSizeY = m_GLHeight ? 1.0f / (float)m_GLHeight : 1.0f;
    m_IsPowerOfTwo = texture2d_local::IsPow2(GetWidth()) && texture2d_local::IsPow2(GetHeight());

    // The target is null when there are no bytes, the data was rejected or the allocation failed.
    // An accepted count equals completeSize times imageCount, so it fits the buffer.
    uint8_t* pixels = (m_TexData && !m_TexData->data.empty() && byteCount) ? m_TexData->data.data() : nullptr;
    transfer.TransferTypelessData(byteCount, pixels);
    // The swap needs the bytes in place, so it follows the transfer, and it covers only the bytes
    // read, not the slack pixel.
    if (pixels && transfer.ConvertEndianess())
        SwapTexturePixelBytes(pixels, byteCount, format);
    transfer.TransferResourceImage("m_StreamData", m_StreamData);
    // Pixels must come with the object or from its resource file.
    if (valid && !empty && byteCount == 0 && m_StreamData.path.empty())
    {
        ErrorStringWithInstanceID(FormatString("Texture2D '%s' has no image data", GetName()).c_str(), GetInstanceID());
        DropTextureData();
    }
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass ends after the base class, so it never touches the pixel fields.
    if (transfer.IsRemapPPtrTransfer())
        return;
    if (transfer.IsReading())
    {
        TransferReadImages(transfer);
        return;
    }
    {
        if (transfer.IsWriting())
            UnshareTextureData();
        // Values are taken from the record, not from the members, so the description always
        // matches the bytes written. Without a record the zeros form the empty case that
        // TransferReadImages accepts.
        int32_t width = m_TexData ? m_TexData->width : 0;
        int32_t height = m_TexData ? m_TexData->height : 0;
        int32_t completeSize = m_TexData ? (int32_t)m_TexData->imageSize : 0;
        int32_t format = m_TexData ? m_TexData->format : 0;
        int32_t mipCount = m_TexData ? m_TexData->mipCount : 1;
        int32_t imageCount = m_TexData ? m_TexData->imageCount : 0;
        // The order of fields, including the alignment after the bool, has to stay the same as in
        // TransferReadImages.
        transfer.Transfer(width, "m_Width", (TransferMetaFlags)16);
        transfer.Transfer(height, "m_Height", (TransferMetaFlags)16);
        transfer.Transfer(completeSize, "m_CompleteImageSize", (TransferMetaFlags)16);
        transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
        transfer.Transfer(mipCount, "m_MipCount", (TransferMetaFlags)16);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", (TransferMetaFlags)16);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_UsageMode, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        // The slack pixel is left out, because loading demands the exact product. One 84-byte
        // ARGB32 image sits in an 88-byte buffer but is written as 84 bytes.
        uint32_t byteCount = m_TexData && !m_TexData->data.empty() ? (uint32_t)(m_TexData->imageSize * (uint64_t)m_TexData->imageCount) : 0;
        transfer.TransferTypeless(&byteCount, "image data", kHideInEditorMask);
        transfer.TransferTypelessData(byteCount, byteCount ? m_TexData->data.data() : nullptr);
        transfer.TransferResourceImage("m_StreamData", m_StreamData);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D);

// ---- The 2D upload routine

bool UploadTexture2DData(const TextureUploadRequest& request)
{
    GfxDevice* device = request.device ? request.device : GetGfxDeviceUnchecked();
    if (!device)
        return false;
    const uint8_t* data = request.data;
    uint64_t size = request.dataSize;
    int format = request.format;
    int width = request.width;
    int height = request.height;
    int mipCount = std::max(1, request.mipCount);
    uint32_t flags = request.uploadFlags;
    // This array is declared outside the crunch branch because the data pointer may refer to it
    // until the device call at the end.
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    if (IsCrunchedTextureFormat(format))
    {
        if (!data)
            return false;
        int decodedFormat = 0;
        if (!DecompressCrunchData(data, size, width, height, mipCount, 1, decoded, decodedFormat))
        {
            ErrorString(FormatString("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", width, height,
                                     format, mipCount).c_str());
            return false;
        }
        // From here on the decoded pixels replace the input in every respect; size and format must
        // change with the pointer, since the level offsets below are computed from the format.
        data = decoded.data();
        size = decoded.size();
        format = decodedFormat;
        flags &= ~1u;
    }
    uint64_t offset = 0;
    int skipped = 0;
    static const uint8_t kPlaceholder[4] = {255, 128, 128, 255};
    // The limit is capped so that one level remains. Padded images skip one level less than
    // requested. Null data stays null and is not offset.
    if (SkipMipLevels(std::min(request.masterTextureLimit, mipCount - 1), format, mipCount, offset, width, height, skipped,
                      request.padded ? 1 : 0))
    {
        if (data)
            data += offset;
        // The test keeps the unsigned subtraction from wrapping when the skipped levels are longer
        // than the data.
        size = size > offset ? size - offset : 0;
    }
    else
    {
        // If no stored level fits the device, a single ARGB32 pixel is uploaded instead. The skip
        // count returns to zero so that the level count passed on is 1 - 0 = 1.
        data = kPlaceholder;
        size = 4;
        width = height = 1;
        mipCount = 1;
        skipped = 0;
        format = kTexFormatARGB32;
    }
    const GraphicsFormat gfxFormat = TextureFormatToGfxFormat(format, request.colorSpace != 0);
    // The device takes the size as an int, so larger values are capped before the cast and cannot
    // turn negative.
    device->UploadTexture2D(request.texture, kTexDim2D, data, (int)std::min<uint64_t>(size, INT32_MAX), width, height,
                            gfxFormat, mipCount - skipped, flags, request.usageMode);
    return true;
}

bool Texture2D::ExtractImage(ImageReference& image, int face, int mipLevel)
{
    if (!m_TexData)
        return false;
    // The result is a view into the record, not a copy, so the record is made private before the
    // caller can write through it. The view ends with the record, for example when the pixels are
    // dropped or reassigned.
    UnshareTextureData();
    SharedTextureData& data = *m_TexData;
    if (data.data.empty() || IsCompressedTextureFormat(data.format) || mipLevel < 0 || mipLevel >= data.mipCount)
        return false;
    uint8_t* pixels = GetSharedTextureLevel(data, face, mipLevel);
    if (!pixels)
        return false;
    // Each level halves the sides, rounding down but never below 1: a 100x4 image at level 3 is
    // 12x1.
    const int width = std::max(1, data.width >> mipLevel);
    const int height = std::max(1, data.height >> mipLevel);
    InitImageView(image, width, height, ComputeRowBytes(width, data.format), data.format, pixels);
    return true;
}

bool Texture2D::ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face)
{
    if (!m_TexData)
    {
        ErrorStringWithInstanceID("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ExtractTextureImageConverted(*m_TexData, image, blitMode, chooseMip, face);
}

bool Texture2D::AssignImageData(const uint8_t* bytes, uint64_t size)
{
    // A count of zero is treated as one image. The bytes must divide evenly among the images, so
    // 600 bytes for 6 images give 100 each, while 601 are rejected and the old pixels stay.
    const int images = std::max(1, m_ImageCount);
    if (!bytes || size == 0 || size % (uint64_t)images != 0 || size > (uint64_t)INT32_MAX)
        return false;
    // The old record goes before the new bytes are copied, so the input must not point into this
    // texture's own pixels.
    DropTextureData();
    m_CompleteImageSize = (int32_t)(size / (uint64_t)images);
    m_TexData = CreateSharedTextureData(TextureDataLabel(*this), m_Width, m_Height, m_TextureFormat, (uint64_t)m_CompleteImageSize,
                                        images, m_MipCount, true, false);
    // The buffer may be larger than the input because of the slack pixel, so only a smaller one
    // counts as failure. By then the old pixels are already gone.
    if (!m_TexData || m_TexData->data.size() < size)
        return false;
    // This fills the CPU copy only; the GPU texture changes with the next upload.
    std::memcpy(m_TexData->data.data(), bytes, (size_t)size);
    return true;
}
