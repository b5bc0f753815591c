#pragma once
// The engine textures that hold GI data of one kind (the kit's outputs, the
// inputs and the previews), all-zero and uploaded when made.

#include <cstdint>

class Texture2D;

enum GITextureType
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

// Null when the texture cannot be made (its size or format refused). An
// unknown type logs and gives a plain 8-bit texture.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type);
