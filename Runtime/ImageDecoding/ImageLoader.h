#pragma once
// Run-time loading of a PNG or JPEG file held in memory into a Texture2D.
// The first byte picks the decoder (0xFF JPEG, 0x89 PNG), which writes
// straight into the texture's level-0 pixels; PNG gives ARGB32 and JPEG
// RGB24, both bottom row first. Bytes that decode to nothing give the 8x8
// error image (a red question mark on white, RGB24). The load fails only
// when the texture cannot even take the error image, or ends compressed.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class Texture2D;
struct ImageReference;

enum { kErrorImageSize = 8 };
// The error image's 64 RGB24 pixels, bottom row first (192 bytes).
extern const uint8_t kErrorImagePixels[kErrorImageSize * kErrorImageSize * 3];

// Decodes, rebuilds the mip chain and uploads.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable);
// Everything but the upload.
bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable);

bool LoadJpegIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, int format,
                         dynamic_array<uint8_t>& scratch);
bool LoadPngIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, int format,
                        dynamic_array<uint8_t>& scratch);

// Gives the texture the size and format (re-made only when they differ,
// keeping its mip setting, with unfilled pixels) and the view to decode
// into: its level 0, or with compress the scratch array as RGBA32.
bool PrepareTextureForImage(Texture2D& texture, int format, uint32_t width, uint32_t height, bool compress,
                            ImageReference& out, dynamic_array<uint8_t>& scratch);
