#pragma once
// The small textures that exist without any asset: neutral colours, a flat
// normal map, random rotations, ramps and lookup curves, a default texture
// per dimension and the level-of-detail dither masks. Made once when the
// graphics start and bound to the device's built-in texture properties.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture2D;
class Cubemap;

// A texture property slot: {texture id, dimension, expected dimension
// (1: any), sampler value, flag, -1}, the layout of the device's built-in
// texture entries.
struct TexturePropertySlot
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1;
    int32_t samplerValue = 0;
    int32_t flag = 0;
    int32_t last = -1;
};
// Fills a slot, logging a dimension mismatch (the values are stored anyway).
void SetTexturePropertySlot(TexturePropertySlot& slot, int32_t textureID, int32_t dimension, int32_t samplerValue,
                            int32_t flag, const char* propertyName);

void InitializeBuiltinTextures();
void ClearBuiltinTextures();

Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
Cubemap* GetBuiltinBlackCubeTexture();
TextureID GetBuiltinBlackTextureID();
TextureID GetBuiltinBlackCubeTextureID();
const TexturePropertySlot& GetDefaultTextureSlotForDimension(int dimension, bool special);
// Dimension 1 gives the 2D default; 0 where there is none.
TextureID GetDefaultTextureID(int dimension);
