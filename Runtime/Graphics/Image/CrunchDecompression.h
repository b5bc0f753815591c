#pragma once
// Decoding Crunch-compressed texture data into plain block-compressed
// images: the one routine through which the program decrunches.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Decodes mipCount levels of imageCount images (faces) of width x height
// from the container in data (size bytes). On success returns a new buffer
// (alignment 16, under label; the caller frees it under the same label) of
// imageCount full mip chains laid out by the stored size rules, and sets
// size to its bytes and format to the decoded block format. Refuses, with
// "Failed getting crunch texture info.", containers whose size, faces or
// levels do not match the texture and Crunch formats without a texture
// format; mip counts beyond the chain are clamped to it. Levels whose stored
// size cannot hold their whole blocks fail to unpack. Null on failure,
// nothing left allocated, format unchanged.
uint8_t* DecompressCrunch(const void* data, uint64_t& size, TextureFormat& format, int mipCount, int width, int height,
                          int imageCount, MemLabelId label);

// The texture format of a Crunch format code, or 0 for codes without one.
TextureFormat CrunchFormatToTextureFormat(uint32_t crunchFormat);
