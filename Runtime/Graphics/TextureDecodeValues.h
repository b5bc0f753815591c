#pragma once
// The four numbers with which shaders decode textures stored in an encoded
// form (lightmaps, reflection probes, HDR-encoded textures): they depend on
// the texture's usage mode and on whether decoding happens in linear space.

#include <cstdint>

#include "Runtime/Math/Vector4.h"

Vector4f GetTextureDecodeValues(int32_t usageMode, bool linear);
// The same values scaled by an intensity (a lightmap's or probe's):
// linearTexture when the active colour space is linear and the texture holds
// sRGB data; activeColorSpace 1 is linear.
Vector4f GetTextureDecodeValuesWithIntensity(int32_t usageMode, bool linearTexture, int32_t activeColorSpace,
                                             float intensity);
