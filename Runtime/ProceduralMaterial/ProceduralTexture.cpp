/*
 * Keeps the device texture of one procedural output filled: with a red placeholder, with pixels
 * stored in the asset, or with a generated image. AwakeAfterLoad picks one of the first two, and
 * UploadGeneratedOutput later replaces it. m_Output.uploadState records which one is shown, and an
 * ownership bit in outputFlags tells whether there is a device texture to delete, so uploads and
 * releases must keep both in step. Stored pixels also serve as the readable copy behind
 * GetPixels32. CloneFor makes a private texture for another material, which moves its shader slots
 * over once the first generated image has arrived.
 */
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

TypeRecord ProceduralTexture::s_TypeRecord = kUnregisteredProceduralType;

namespace
{
// Usage mode 3 (normal map with x in alpha) is generated unpacked.
constexpr int kUsagePackedNormalMap = 3;
constexpr int kUsageNormalMap = 4;

bool IsEightBitRGBA(int format) { return format == kTexFormatRGBA32 || format == kTexFormatARGB32; }
// 256 & 255 is 0, so 256 passes; 384 & 383 is 256, so 384 does not. Zero passes as well, which
// keeps a texture without a size from being treated as an odd-sized one.
bool IsPowerOfTwoOrZero(int value) { return (value & (value - 1)) == 0; }
} // namespace

ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_OwnerMaterialID(0), m_BakedData(kMemTexture), m_HasDeviceData(false)
{
}

ProceduralTexture::~ProceduralTexture()
{
    m_BakedData.clear_dealloc();
}

void ProceduralTexture::CleanupBeforeDestroy()
{
    ReleaseDeviceTexture();
    Super::CleanupBeforeDestroy();
}

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_SubstanceMaterial);
    // The owner is the only reference here, so a remap pass stops before the plain data.
    if (transfer.IsRemapPPtrTransfer())
    {
        if (m_Output.Format > 3)
            m_Output.Format = 0;
        return;
    }
    transfer.Transfer(m_Output.m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.Type, "Type");
    transfer.Transfer(m_Output.AlphaSource, "AlphaSource");
    transfer.Transfer(m_Output.m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Output.AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.Format, "Format");
    TRANSFER(m_TextureSettings);
    TRANSFER(m_BakedData);
    transfer.Align();
    TRANSFER(m_BakedParameters);
    TRANSFER(m_TextureParameters);
    // The stored field name differs from the member's. Changing the string would lose the usage
    // mode of existing data.
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    TRANSFER(m_ColorSpace);
    // Values outside 0 to 3, such as 4 or -1, become 0 before AwakeOnLoadingThread looks up the
    // engine format.
    if (transfer.IsReading() && (m_Output.Format > 3 || m_Output.Format < 0))
        m_Output.Format = 0;
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture);

void ProceduralTexture::RegisterClass()
{
    RegisterProceduralClass(MakeTypeRegistrationDesc<ProceduralTexture>("ProceduralTexture", "", kProceduralTextureTestTypeID, kTypeIsSealed));
}

void ProceduralTexture::AwakeOnLoadingThread()
{
    // Safe to repeat: a packed normal map becomes usage 4 on the first run and stays 4 on later
    // ones. AwakeAfterLoad calls this again, so objects made in code, which skip the loading
    // thread, get the same derived fields.
    m_Output.engineFormat = SubstanceEngineFormatFromFormat(m_Output.Format);
    if (m_UsageMode == kUsagePackedNormalMap)
        m_UsageMode = kUsageNormalMap;
    m_Output.usageMode = m_UsageMode;
}

void ProceduralTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_Output.textureId = GetInstanceID();
    // The owner id comes from the stored reference unless bit 2 of the mode is set. An unresolved
    // reference leaves the current owner alone.
    if ((mode & 2) == 0)
        if (ProceduralMaterial* material = m_SubstanceMaterial.Dereference())
            m_OwnerMaterialID = material->GetInstanceID();
    // A nonzero baked width says that the asset has stored pixels. They are uploaded if present,
    // also over a placeholder, but not over a generated image. If they are absent, or there never
    // were any, a placeholder is made only when nothing is shown yet, so waking again does not
    // replace good content with red.
    if (m_BakedParameters.width != 0)
    {
        if (!m_BakedData.empty() && (m_Output.uploadState == kSubstanceNothingUploaded || m_Output.uploadState == kSubstancePlaceholderUploaded))
            UploadStoredData();
        else if (m_BakedData.empty() && m_Output.uploadState == kSubstanceNothingUploaded)
            UploadPlaceholder();
    }
    else if (m_Output.uploadState == kSubstanceNothingUploaded)
        UploadPlaceholder();
    AwakeOnLoadingThread();
}

// ---- Device textures ------------------------------------------------------------------

void ProceduralTexture::ApplySamplerSettings(bool mipFiltering)
{
    const bool nonPowerOfTwo = !IsPowerOfTwoOrZero(GetGPUWidth()) || !IsPowerOfTwoOrZero(GetGPUHeight());
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, kTexDim2D, mipFiltering, GetActiveColorSpaceSelector(), GetShadowSamplingMode(),
                                           nonPowerOfTwo);
}

void ProceduralTexture::ReleaseDeviceTexture()
{
    // Without the ownership bit there is nothing of this object's to delete, which makes repeated
    // calls harmless. If the device is already gone, the deletion is skipped but the bit and the
    // upload state are still reset, so a later upload starts afresh.
    if ((m_Output.outputFlags & kSubstanceOutputOwnsDeviceTexture) == 0)
        return;
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->DeleteTexture(m_TexID);
    m_Output.outputFlags &= ~kSubstanceOutputOwnsDeviceTexture;
    m_Output.uploadState = kSubstanceNothingUploaded;
}

void ProceduralTexture::UploadPlaceholder()
{
    // The placeholder is a single texel of four bytes. It does not go through FinishUpload, so
    // m_TextureParameters is not changed to 1 by 1.
    ReleaseDeviceTexture();
    static const uint8_t kOpaqueRed[4] = {255, 0, 0, 255};
    TextureUploadRequest request;
    request.texture = m_TexID;
    request.data = kOpaqueRed;
    request.dataSize = sizeof(kOpaqueRed);
    request.width = request.height = 1;
    request.mipCount = 1;
    request.format = kTexFormatRGBA32;
    request.usageMode = m_UsageMode;
    UploadTexture2DData(request);
    RegisterTextureID(m_TexID, this);
    m_Output.outputFlags |= kSubstanceOutputOwnsDeviceTexture;
    m_Output.uploadState = kSubstancePlaceholderUploaded;
    ApplySamplerSettings(false);
}

// The common end of stored and generated uploads: it makes the texture findable by its device id,
// marks it as owned so that it will be released, and records what was uploaded for later
// comparison.
void ProceduralTexture::FinishUpload(const TextureParameters& parameters, int state)
{
    RegisterTextureID(m_TexID, this);
    m_Output.outputFlags |= kSubstanceOutputOwnsDeviceTexture;
    m_Output.uploadState = state;
    m_TextureParameters = parameters;
}

void ProceduralTexture::UploadStoredData()
{
    ReleaseDeviceTexture();
    const TextureParameters& p = m_BakedParameters;
    // The maximum with 1 avoids a division by zero for a description without a size.
    m_TexelSizeX = 1.0f / static_cast<float>(std::max(1, p.width));
    m_TexelSizeY = 1.0f / static_cast<float>(std::max(1, p.height));
    // Stored pixels that do not cover their own description are not handed
    // to the device.
    const uint64_t needed = IsValidTextureFormat(p.textureFormat) && p.width > 0 && p.height > 0
        ? CalculateMipMapChainSize(p.width, p.height, p.textureFormat, std::max(1, p.mipLevels))
        : UINT64_MAX;
    // An invalid format or size makes the need UINT64_MAX, which no stored size can reach.
    // Otherwise the whole mip chain must be there: 4 by 4 RGBA32 with three levels takes 64 + 16 +
    // 4 = 84 bytes, so 80 stored bytes end in the placeholder.
    if (needed > m_BakedData.size())
    {
        ErrorStringWithInstanceID(FormatString("Procedural texture %s: its stored pixels do not match their description", GetName()).c_str(),
                                  GetInstanceID());
        UploadPlaceholder();
        return;
    }
    TextureUploadRequest request;
    request.texture = m_TexID;
    request.data = m_BakedData.data();
    request.dataSize = m_BakedData.size();
    request.width = p.width;
    request.height = p.height;
    request.mipCount = std::max(1, p.mipLevels);
    request.format = p.textureFormat;
    request.usageMode = m_UsageMode;
    // The texture's own color space counts only while the active one is 1; otherwise 0 is passed.
    request.colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    UploadTexture2DData(request);
    FinishUpload(p, kSubstanceStoredDataUploaded);
    ApplySamplerSettings(p.mipLevels != 1);
    // This has to wait until the upload has read the data. The baked parameters keep their width,
    // and that combination, a width without pixels, is what sends ReloadDeviceTexture to the disk.
    m_BakedData.clear(); // the storage is kept
}

void ProceduralTexture::ReloadDeviceTexture()
{
    // Without a baked width there was never a stored image, and a generated one has to come from
    // the material instead. Pixels still in memory are preferred to reading the object again.
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadStoredData();
        return;
    }
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->ReloadFromDisk(this);
}

void ProceduralTexture::UploadGeneratedOutput(SubstanceOutputImage& image)
{
    // A count of zero asks for a derived one. It is written back into the image because the
    // parameters, the size and the sampler choice below all read it.
    if (image.mipCount == 0)
        image.mipCount = static_cast<uint8_t>(CalculateMipMapCount(image.width, image.height, 1));
    int format = SubstanceKitFormatToEngineFormat(image.pixelFormat);
    if (format < 0)
    {
        ErrorString(FormatString("Substance output format %d is not supposed to be generated by the Substance engine", image.pixelFormat).c_str());
        format = kTexFormatRGBA32;
    }
    const TextureParameters parameters{image.width, image.height, image.mipCount, format};
    // The existing device texture is reused only if it holds generated data of the same size, mip
    // count and format. Going from 512 to 256 releases it first, and so does a first generation
    // after a placeholder, when m_HasDeviceData is still false.
    if (!m_HasDeviceData || !(parameters == m_TextureParameters))
        ReleaseDeviceTexture();
    m_TexelSizeX = 1.0f / static_cast<float>(std::max<int>(1, image.width));
    m_TexelSizeY = 1.0f / static_cast<float>(std::max<int>(1, image.height));
    const uint64_t size = CalculateMipMapChainSize(image.width, image.height, format, image.mipCount);
    TextureUploadRequest request;
    request.texture = m_TexID;
    request.data = static_cast<const uint8_t*>(image.buffer);
    request.dataSize = size;
    request.width = image.width;
    request.height = image.height;
    request.mipCount = image.mipCount;
    request.format = format;
    request.usageMode = m_UsageMode;
    request.colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    UploadTexture2DData(request);
    // The current state is passed through unchanged; the generated state is set only at the end,
    // after the material has been repointed and the sampler applied.
    FinishUpload(parameters, m_Output.uploadState);
    m_HasDeviceData = image.width != 0;

    ProceduralMaterial* material = GetOwnerMaterial();
    // Pixels are kept for reading only if the owner is readable and the format has four 8-bit
    // channels. Only the top level is copied: 256 by 256 gives 262144 bytes.
    if (material && IsEightBitRGBA(format) && material->IsReadable())
    {
        const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
        m_BakedData.assign(static_cast<const uint8_t*>(image.buffer), static_cast<const uint8_t*>(image.buffer) + bytes);
        m_BakedParameters = parameters;
    }
    // The switch waits until this texture has its generated pixels. Until then the material goes
    // on showing the texture it was copied from.
    if (m_Output.outputFlags & kSubstanceOutputRepointMaterial)
        RepointMaterialTextures();
    ApplySamplerSettings(image.mipCount != 1);
    m_Output.uploadState = kSubstanceGeneratedUploaded;
}

void ProceduralTexture::RepointMaterialTextures()
{
    ProceduralMaterial* material = GetOwnerMaterial();
    if (material)
    {
        material->BuildProperties();
        // The material's data may be shared with other materials, so it is made its own before the
        // slots change; otherwise they would switch textures too.
        material->UnshareMaterialData();
        const ShaderPropertySheet& sheet = material->GetProperties();
        // The slots to change are those that still hold the device id of the copied texture. Their
        // names are collected first because SetTexture changes the same property data that this
        // loop walks through. A slot given another texture in the meantime does not match and is
        // kept.
        dynamic_array<int32_t> names(kMemTempAlloc);
        for (int i = sheet.GetKindBegin(kShaderPropTexture); i < sheet.GetKindEnd(kShaderPropTexture); ++i)
        {
            const ShaderTextureValue* value = static_cast<const ShaderTextureValue*>(sheet.GetValuePtr(i));
            if (value->textureID == m_CopiedFromTextureID.m_ID)
                names.push_back(sheet.GetName(i));
        }
        for (int32_t name : names)
            material->SetTexture(name, this);
    }
    // Cleared even without an owner, so the switch is tried once per copy.
    m_Output.outputFlags &= ~kSubstanceOutputRepointMaterial;
}

// ---- Readable pixels -------------------------------------------------------------------

bool ProceduralTexture::GetPixels32(ColorRGBA32* destination)
{
    ProceduralMaterial* material = GetOwnerMaterial();
    const char* materialName = material ? material->GetName() : GetName();
    // The checks go from settings the user can correct, which are logged, to missing or unsuitable
    // pixels, which give a silent false. A texture without an owner skips the readable check.
    if (m_Output.Format != 1)
    {
        LogString(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", materialName).c_str());
        return false;
    }
    if (material && !material->IsReadable())
    {
        LogString(FormatString("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its texture outputs.",
                               materialName).c_str());
        return false;
    }
    const TextureParameters& p = m_BakedParameters;
    // The product is formed in 64 bits, since a large width and height would overflow an int. The
    // destination must have room for width times height texels; its size is not known here.
    if (m_BakedData.empty() || !IsEightBitRGBA(p.textureFormat) || p.width <= 0 || p.height <= 0 ||
        static_cast<uint64_t>(p.width) * p.height * 4 > m_BakedData.size() || !destination)
        return false;
    // Source and target have the same size, so the copy only converts the channel order, for
    // example from ARGB32 to RGBA32.
    const ImageReference source = MakeImageView(p.width, p.height, p.width * 4, p.textureFormat, m_BakedData.data());
    const ImageReference target = MakeImageView(p.width, p.height, p.width * 4, kTexFormatRGBA32, destination);
    BlitImageView(target, source, 0);
    return true;
}

bool ProceduralTexture::ExtractImageFromData(ImageReference& image, int blitMode, bool, int)
{
    const TextureParameters& p = m_BakedParameters;
    // GetPixels32 writes tightly packed RGBA32 at the baked size, so it can write into the image
    // only if that matches exactly. At width 100 a row of 400 bytes qualifies, while a padded row
    // of 416 goes through the temporary image, as does any other size or format.
    const bool direct = image.format == kTexFormatRGBA32 && image.width == p.width && image.height == p.height &&
                        image.rowBytes == image.width * 4;
    OwnedImage temporary;
    if (!direct && p.width > 0 && p.height > 0)
        temporary.Reinitialize(p.width, p.height, kTexFormatRGBA32, true);
    uint8_t* pixels = direct ? image.pixels : temporary.pixels;
    // With no baked size the temporary image is never allocated, and its null pixels end the call
    // here.
    if (!pixels)
        return false;
    if (!GetPixels32(reinterpret_cast<ColorRGBA32*>(pixels)))
    {
        ErrorStringWithInstanceID("Texture data not accessible.", GetInstanceID());
        return false;
    }
    if (!direct)
        BlitImageView(image, temporary, blitMode);
    return true;
}

// ---- Owners and copies -----------------------------------------------------------------

ProceduralMaterial* ProceduralTexture::GetOwnerMaterial() const
{
    // The owner is kept as an id and looked up on every call, so a destroyed material gives null
    // and not a dangling pointer. Callers must allow for null.
    return dynamic_pptr_cast<ProceduralMaterial>(Object::IDToPointer(m_OwnerMaterialID));
}

void ProceduralTexture::SetOwnerMaterial(ProceduralMaterial* material)
{
    m_OwnerMaterialID = material ? material->GetInstanceID() : 0;
}

void ProceduralTexture::SetBakedData(const void* pixels, size_t size, const TextureParameters& parameters)
{
    // Nothing is uploaded and the size is not compared with the parameters here; UploadStoredData
    // and GetPixels32 check that before they use the pixels.
    m_BakedData.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + size);
    m_BakedParameters = parameters;
}

ProceduralTexture* ProceduralTexture::CloneFor(const ProceduralTexture& source, ProceduralMaterial* material)
{
    ProceduralTexture* copy = NewProceduralObject<ProceduralTexture>();
    if (!copy)
        return nullptr;
    copy->Reset();
    // Waking a fresh object uploads a placeholder, so the copy has a device texture of its own
    // before it takes over any of the source's fields. The owner is still unset at this point,
    // which is why both the reference and the id are assigned afterwards.
    copy->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    const int32_t materialID = material ? material->GetInstanceID() : 0;
    copy->m_SubstanceMaterial = PPtr<ProceduralMaterial>(materialID);
    copy->m_OwnerMaterialID = materialID;
    copy->m_Output = source.m_Output;
    // The assignment above brought the source's id along. Left so, Bind would list the source as
    // the output, and generated results would go to the wrong texture.
    copy->m_Output.textureId = copy->GetInstanceID();
    // RepointMaterialTextures compares slots with this id, so it must be the source's device
    // texture as the material shows it now.
    copy->m_CopiedFromTextureID = source.m_TexID;
    copy->SetName(source.GetName());
    // Bit 0x8 is not inherited, and the repoint bit is set whatever the source had, so the first
    // generated upload moves the material's slots to this copy.
    copy->m_Output.outputFlags = (copy->m_Output.outputFlags & ~(kSubstanceOutputRepointMaterial | 0x8u)) | kSubstanceOutputRepointMaterial;
    copy->m_UsageMode = source.m_UsageMode;
    copy->m_ColorSpace = source.m_ColorSpace;
    return copy;
}

bool IsProceduralTexture(const Texture& texture)
{
    return texture.Is<ProceduralTexture>();
}
