#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"

void RegisterTextureClasses()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture2DArray::RegisterClass();
    CubemapArray::RegisterClass();
    Texture3D::RegisterClass();
    RenderTexture::RegisterClass();
    LowerResBlitTexture::RegisterClass();
}
