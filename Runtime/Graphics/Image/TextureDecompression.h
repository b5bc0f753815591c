#pragma once
// Software decompression of the compressed texture formats a device lacks:
// the dispatcher over the PVRTC, ETC/ETC2/EAC and ASTC decoders, conversion
// of images between device formats, and the extraction of one converted mip
// level from a texture's stored pixels.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ImageReference;

// Decodes a width x height image of srcFormat, stored in srcSize bytes (reads
// never go past them; missing bytes read as 0), into dst: dstWidth x
// dstHeight pixels of dstFormat, rows dstWidth pixels apart. The decoders
// write RGBA32 (RGB565 and RGBA4444 too for ETC); any other destination
// format is decoded through an RGBA32 scratch image and narrowed, so nothing
// is written past dst. False when nothing was written: formats without a
// decoder (DXT, BC, ATC, crunched, signed EAC, legacy ETC), destinations the
// pixels cannot be narrowed into, PVRTC sizes that are not powers of two and
// codec errors.
bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                   const void* src, size_t srcSize, int dstWidth, int dstHeight, void* dst);

// "WARNING: <family> texture format is not supported, decompressing texture\n".
void WarnCompressedFormatUnsupported(TextureFormat format);

// Converts count images between graphics formats: a compressed source is
// one image decoded by the dispatcher, a 16-bit unsigned normalized source
// is narrowed into the 8-bit format of its channels, others are blitted image
// by image. False when nothing was converted: the source data is short, or
// the formats are a pair neither the dispatcher nor the blit converts.
bool ConvertFormatImages(GraphicsFormat srcFormat, const void* src, size_t srcSize, GraphicsFormat dstFormat, void* dst,
                         int dstRowBytes, int width, int height, int count);
bool ConvertFormatImagesPacked(GraphicsFormat srcFormat, const void* src, size_t srcSize, GraphicsFormat dstFormat,
                               void* dst, int width, int height, int count);

// Puts one mip level (levelWidth x levelHeight pixels of format in
// levelSize bytes) into a destination view: compressed levels are decoded
// into a scratch image rounded up to whole blocks; then the level is blitted
// with the mode, or for NoScale copied to the top-left with its last column
// and row repeated over the rest. halfForBC6H asks for an RGBAHalf scratch
// (no BC6H decoder exists, so such levels still fail). Crunched data must be
// decrunched first. False when the level could not be decoded.
bool ExtractImageLevelConverted(const void* level, size_t levelSize, int levelWidth, int levelHeight,
                                TextureFormat format, const ImageReference& destination, int blitMode,
                                bool halfForBC6H);
