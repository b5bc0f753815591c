#include "Runtime/Graphics/Texture.h"

void RegisterTextureClasses()
{
    Texture::RegisterClass();
}
