#pragma once
// The texture object that stands for the engine's own rendering surface while
// the shell shows it at a lower resolution than the screen. The present path
// fills its size and texel size and maps its id to the native texture it
// wraps; it holds no pixels and stores nothing of its own.

#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    DECLARE_OBJECT_CLASS(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    // Forgets the native texture the id maps to, then the texture part.
    void CleanupBeforeDestroy() override;
    void ApplySettings() override {}
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool force) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override { return false; }

    // The present path's view of the wrapped surface: size, and texel size
    // 1 / width by sign / height.
    void SetSize(int width, int height, bool flipped);

private:
    int32_t m_Width;
    int32_t m_Height;
};
