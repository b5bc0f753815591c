#pragma once
// Filling a mip chain in place from its level 0: each level is the bilinear
// half-size blit of the one before; volume levels also average pairs of
// depth slices.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

void GenerateMipMaps(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
