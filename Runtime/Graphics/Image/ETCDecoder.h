#pragma once
// Software decoders of ETC, ETC2 and EAC blocks (the ES 3.0 codings, 64-bit
// halves read big-endian, blocks in row-major order) into RGBA32, RGB565 or
// RGBA4444, and the unpacking of normal maps kept as X in alpha, Y in green.
//
// Every decoder reads at most srcSize bytes of src: the bytes of blocks the
// data lack read as 0, so levels stored by the bit-rate size rules (fewer
// bytes than their whole blocks) decode without reading past them. Blocks
// are clipped against the destination, which is dstWidth x dstHeight pixels
// at a pitch of dstWidth pixels.

#include <cstddef>
#include <cstdint>

struct ImageReference;

void DecodeETCToRGB565(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeETC2RGBA1ToRGBA4444(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeETC2RGBA8ToRGBA4444(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeETCToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeETC2RGBA1ToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeETC2RGBA8ToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeEACRToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
void DecodeEACRGToRGBA32(void* dst, const void* src, size_t srcSize, int srcWidth, int srcHeight, int dstWidth, int dstHeight);

// One block into 16 RGBA32 pixels, row by row.
void DecodeETC2ColorBlock(uint64_t word, bool punchThrough, uint8_t (&pixels)[16][4]);
// One EAC half into 16 8-bit values, row by row.
void DecodeEACBlock(uint64_t word, uint8_t (&values)[16]);

// x = byte3 / 255 * 2 - 1, y = byte1 / 255 * 2 - 1; the pixel becomes
// (old byte3, byte1, z, 255) with z = sqrt(1 - x^2 - y^2) * 255.
void UnpackNormalMapXY(uint8_t* pixels, int count);
void UnpackNormalMapImage(const ImageReference& image);
