#pragma once
// A minimal concrete texture for the base-class tests: a size, a dimension
// and counters of its unload and upload calls.

#include "Runtime/Graphics/Texture.h"

class TestTexture : public Texture
{
    DECLARE_OBJECT_CLASS(TestTexture, Texture)
public:
    TestTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetDimension() const override { return kTexDim2D; }
    bool IsReloadable() const override { return reloadable; }
    bool IsDepthTexture() const override { return depth; }
    void UnloadFromGfxDevice(bool) override { ++unloads; }
    void UploadToGfxDevice() override { ++uploads; }
    bool ExtractImageFromData(ImageReference&, int, bool, int) override { return false; }
    void SetMipCount(int count) { m_MipCount = count; }

    int width = 4, height = 4;
    bool reloadable = true;
    bool depth = false;
    int unloads = 0, uploads = 0;
};
