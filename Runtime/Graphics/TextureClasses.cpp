#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"

void RegisterTextureClasses()
{
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
}
