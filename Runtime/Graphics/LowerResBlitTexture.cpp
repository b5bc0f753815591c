/*
 * Registers the texture class and keeps only the dimensions and texel size of a surface whose
 * pixels live elsewhere, so teardown has just the id's native mapping to drop.
 */
#include "Runtime/Graphics/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

TypeRecord LowerResBlitTexture::s_TypeRecord;

void LowerResBlitTexture::RegisterClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationDesc<LowerResBlitTexture>("LowerResBlitTexture", "", 1480428607, 0));
}

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Width(0)
    , m_Height(0)
{
}

LowerResBlitTexture::~LowerResBlitTexture() {}

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->UnregisterNativeTexture(m_TexID);
    Super::CleanupBeforeDestroy();
}

void LowerResBlitTexture::SetSize(int width, int height, bool flipped)
{
    m_Width = width;
    m_Height = height;
    m_TexelSizeX = width > 0 ? 1.0f / (float)width : 0.0f;
    // A flipped surface gets a negative vertical step: height 720 gives -1/720. Non-positive sizes
    // give 0 instead of dividing by zero.
    m_TexelSizeY = height > 0 ? (flipped ? -1.0f : 1.0f) / (float)height : 0.0f;
}
