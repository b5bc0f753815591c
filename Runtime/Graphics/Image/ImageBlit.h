#pragma once
// Copying pixels from one image into another: format conversion, scaling
// (point, bilinear in 16.16 fixed point, or the high-quality rescaler),
// placement at an offset and vertical flips. The format work is decided once
// per blit; the inner loops run on whole rows.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ImageReference;

enum ImageBlitMode
{
    kImageBlitNoScale = 0,
    kImageBlitPointScale = 1,
    kImageBlitBilinearScale = 2,
    kImageBlitHighQualityScale = 3
};

void BlitImage(const ImageReference& destination, int x, int y, const ImageReference& source, bool srgb,
               int mode, bool flipY);
void BlitImageView(const ImageReference& destination, const ImageReference& source, int mode);
void BlitImageViewAt(const ImageReference& destination, int x, int y, const ImageReference& source);

// True for the formats a blit converts and scales: the twelve integer
// formats with channel layouts, and the float and half formats.
bool IsBlitConvertibleFormat(TextureFormat format);

// Half floats: widening is exact; narrowing rounds to nearest, ties away
// from zero, by the first dropped bit.
float HalfToFloat(uint16_t half);
uint16_t FloatToHalfRounded(float value);
