#pragma once
// `Cubemap`: a Texture2D whose data holds six square faces, each with its
// mip chain, uploaded as one cube texture.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetSliceCount() const override { return 6; }
    int GetDimension() const override { return kTexDimCube; }
    void UploadTexture() override;
    bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount,
                     intptr_t nativeTexture) override;
    void RebuildMipMap() override;
    void AwakeOnLoadingThread() override;
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) override;

    const dynamic_array<PPtr<Texture2D> >& GetSourceTextures() const { return m_SourceTextures; }

protected:
    int GetExpectedImageCount() const override { return 6; }

private:
    dynamic_array<PPtr<Texture2D> > m_SourceTextures;
};

// The cube upload: all six faces (face after face, each with its chain).
bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int width,
                       int height, int mipCount, int format, int colorSpace, uint32_t uploadFlags, GfxDevice* device);

Cubemap* CreateCubemapObject(int awakeMode, MemLabelId label);
