#pragma once
// A texture that receives one output of a procedural material's graph: a
// placeholder texel or its stored (baked) pixels at load, the generated
// image after each generation.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/ProceduralMaterial/SubstanceTypes.h"

class ProceduralMaterial;
struct ColorRGBA32;

class ProceduralTexture : public Texture
{
    DECLARE_OBJECT_CLASS(ProceduralTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    bool VirtualSlot12() const override { return false; }
    bool HasMipMap() const override { return m_TextureParameters.mipLevels != 1; }
    int GetMipmapCount() const override { return m_TextureParameters.mipLevels; }
    int GetWidth() const override { return m_TextureParameters.width; }
    int GetHeight() const override { return m_TextureParameters.height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override { ReleaseDeviceTexture(); }
    void UploadToGfxDevice() override { ReloadDeviceTexture(); }
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override;

    // Deletes the device texture the texture owns; upload state 0.
    void ReleaseDeviceTexture();
    // Uploads the stored pixels again (or reloads the texture from its
    // file when they were let go); nothing without stored pixels.
    void ReloadDeviceTexture();
    void UploadPlaceholder();
    void UploadStoredData();
    // The texture's device texture takes a generated image.
    void UploadGeneratedOutput(SubstanceOutputImage& image);
    // Points the owning material's texture properties that still name the
    // texture this one was copied from at this one.
    void RepointMaterialTextures();

    // The readable pixels of an 8-bit output; false (logged) otherwise.
    // `destination` holds the stored width x height pixels.
    bool GetPixels32(ColorRGBA32* destination);

    // A private copy for a material that stops sharing its textures.
    static ProceduralTexture* CloneFor(const ProceduralTexture& source, ProceduralMaterial* material);

    ProceduralMaterial* GetOwnerMaterial() const;
    void SetOwnerMaterial(ProceduralMaterial* material);
    int32_t GetOwnerMaterialID() const { return m_OwnerMaterialID; }
    PPtr<ProceduralMaterial>& GetSubstanceMaterial() { return m_SubstanceMaterial; }
    SubstanceOutputRecord& GetOutput() { return m_Output; }
    const SubstanceOutputRecord& GetOutput() const { return m_Output; }
    const TextureParameters& GetTextureParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    dynamic_array<uint8_t>& GetBakedData() { return m_BakedData; }
    void SetBakedData(const void* pixels, size_t size, const TextureParameters& parameters);
    bool HasDeviceData() const { return m_HasDeviceData; }
    void SetHasDeviceData(bool has) { m_HasDeviceData = has; }
    TextureID GetCopiedFromTextureID() const { return m_CopiedFromTextureID; }

private:
    void ApplySamplerSettings(bool mipFiltering);
    void FinishUpload(const TextureParameters& parameters, int state);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    int32_t m_OwnerMaterialID;
    TextureParameters m_TextureParameters;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_CopiedFromTextureID;
    SubstanceOutputRecord m_Output;
    bool m_HasDeviceData;
};

bool IsProceduralTexture(const Texture& texture);
