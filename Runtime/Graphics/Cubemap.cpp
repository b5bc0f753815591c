/*
 * Builds a cube texture on top of Texture2D: six square faces in one pixel record, sent to the
 * device in a single upload. InitTexture checks the size and fixes the image count at six. Pixels
 * then take one of two paths: UploadTexture hands the shared record to UploadCubemapData, or, for
 * streamed data, AwakeOnLoadingThread clamps the wraps and FillAsyncUploadCommand describes the
 * block to read. Both paths rely on the six image records having equal size and lying one after
 * another, so total size is face size times six.
 */
#include "Runtime/Graphics/Cubemap.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

TypeRecord Cubemap::s_TypeRecord;

namespace
{
// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// Zero would pass that test too, hence the check for a positive value.
bool IsCubemapPow2(int value) { return value > 0 && (value & (value - 1)) == 0; }
}

void Cubemap::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Cubemap>("Cubemap", "", 89, 0));
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    m_SourceTextures.resize_initialized(6);
}

Cubemap::~Cubemap() {}

bool Cubemap::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount,
                          intptr_t nativeTexture)
{
    // The device is asked about other sizes with or without mips. A mipCount of -1 leaves the
    // choice to the flags, so it counts as mipped when kTextureInitMipMaps is set.
    if ((!IsCubemapPow2(width) || !IsCubemapPow2(height)) && !SupportsNonPowerOfTwo(mipCount > 1 || (mipCount == -1 && (flags & kTextureInitMipMaps))))
    {
        ErrorStringWithInstanceID("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringWithInstanceID("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    // The caller's imageCount is ignored: the record gets six images, which UploadTexture and
    // RebuildMipMap insist on.
    return Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture);
}

bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int width,
                       int height, int mipCount, int format, int colorSpace, uint32_t uploadFlags, GfxDevice* device)
{
    if (!device)
        return false;
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    // Crunched input is unpacked into a local array, and pointer, sizes and format are all
    // switched to the result together; the face size becomes a sixth of the unpacked total. Bit 0
    // of the upload flags, which UploadTexture passes along with its shared record, is cleared
    // once the pointer refers to this local array.
    if (IsCrunchedTextureFormat(format))
    {
        int decodedFormat = 0;
        if (!data || !DecompressCrunchData(data, dataSize, width, height, mipCount, 6, decoded, decodedFormat))
            return false;
        data = decoded.data();
        dataSize = decoded.size();
        faceSize = dataSize / 6;
        format = decodedFormat;
        uploadFlags &= ~1u;
    }
    const GraphicsFormat gfxFormat = TextureFormatToGfxFormat(format, colorSpace != 0);
    device->UploadTextureCube(texture, data, (int)faceSize, width, gfxFormat, mipCount, uploadFlags);
    return true;
}

void Cubemap::UploadTexture()
{
    const int images = m_TexData ? m_TexData->imageCount : 0;
    if (GetGPUWidth() != GetGPUHeight() || images != 6)
    {
        // Reading six faces from a record that does not hold them would run
        // past its pixels: stop here.
        ErrorStringWithInstanceID("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    // Size and format are read after the unsharing, so they describe the record that is uploaded.
    UnshareTextureData();
    const uint64_t faceSize = m_TexData->imageSize;
    const int format = m_TexData->format;
    // With an image size of 1000 bytes the record must hold at least 6000. The test comes before
    // the retain, so this exit has no reference to give back.
    if (m_TexData->data.size() < faceSize * 6)
    {
        ErrorStringWithInstanceID("Cubemap has no pixel data to upload", GetInstanceID());
        return;
    }
    // This reference is held across the upload. A failed upload releases it directly; a successful
    // one gives it back through the device.
    RetainSharedTextureData(m_TexData);
    // Crunched faces are one container over all six image records.
    const uint64_t dataSize = faceSize * 6;
    if (!UploadCubemapData(m_TexID, m_TexData->data.data(), dataSize, faceSize, GetGPUWidth(), GetGPUHeight(), m_MipCount,
                           format, GetActiveColorSpaceSelector(), 1, device))
    {
        ReleaseSharedTextureData(m_TexData);
        ErrorStringWithInstanceID("Decrunching failed.", GetInstanceID());
        return;
    }
    device->ReleaseSharedTextureData(m_TexData);
    RegisterTextureID(m_TexID, this);
    // The wraps must be set before ApplySettings, which would otherwise apply the old ones to the
    // new texture.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    Texture::ApplySettings();
    m_IsUploaded = true;
    device->SetTextureName(m_TexID, GetName());
    // Dropping the pixels comes last, after the upload has been issued from them.
    if (!m_IsReadable)
        DropTextureData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetDataFormat()))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (!m_TexData || m_TexData->imageCount != 6)
    {
        ErrorStringWithInstanceID("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // The mips are written in place, so the record is unshared before any pointer into it is
    // taken. Level 0 of a face is the input and the rest of its chain is generated from it.
    UnshareTextureData();
    for (int face = 0; face < 6; ++face)
        if (uint8_t* pixels = GetSharedTextureLevel(*m_TexData, face, 0))
            GenerateTextureMipMaps(pixels, m_TexData->width, m_TexData->width, m_TexData->format, m_TexData->mipCount);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the stored layout: base fields, then the list, then the padding.
    // Changing it changes how existing data is read.
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap);

Cubemap* CreateCubemapObject(int awakeMode, MemLabelId label)
{
    Cubemap* cube = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, label, kCreateObjectDefault));
    if (!cube)
        return nullptr;
    // Reset comes before the awake call, so the object has its default values when it wakes.
    cube->Reset();
    cube->AwakeAfterLoad((AwakeFromLoadMode)awakeMode);
    return cube;
}

void Cubemap::AwakeOnLoadingThread()
{
    // Faces are clamped however they arrive; streamed uploads pack the
    // settings before the command is filled.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    Texture2D::AwakeOnLoadingThread();
}

void Cubemap::FillAsyncUploadCommand(AsyncUploadCommand& command, int /*skipMips*/)
{
    // The six faces are read as one block and uploaded as they are: every
    // level kept, no conversion, no second texture. Crunched faces are one
    // container over the six image records, so the block is the same. The
    // wraps were clamped before the settings were packed.
    command.format = m_TextureFormat;
    command.sourceFormatImage.format = m_TextureFormat;
    command.path = GetFileSystem() ? GetFileSystem()->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = m_StreamData.offset;
    // The sizes are signed, and a negative one would turn into a huge unsigned count, so both are
    // raised to zero first. Faces of 1000 bytes give a dataSize of 6000 and a faceSize of 1000,
    // while imageCount is 1 because the block is read as one image.
    command.dataSize = (uint64_t)std::max(0, m_CompleteImageSize) * (uint64_t)std::max(0, m_ImageCount);
    command.faceSize = (uint64_t)std::max(0, m_CompleteImageSize);
    command.imageCount = 1;
    command.width = m_Width;
    command.height = m_Height;
    command.skippedMips = 0;
    command.flags &= ~(kAsyncUploadPrepare | kAsyncUploadSecondary);
    if (HasMipMap())
        command.flags |= kAsyncUploadHasMipMaps;
    else
        command.flags &= ~kAsyncUploadHasMipMaps;
    m_IsUploaded = true;
}
