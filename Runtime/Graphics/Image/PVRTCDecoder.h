#pragma once
// Software decoding of PVRTC (2 and 4 bits per pixel) into RGBA32: 64-bit
// blocks in Morton order over a block grid of at least 2 x 2, colours A and
// B bilinearly upscaled from the four nearest blocks, per-pixel modulation.

#include <cstddef>
#include <cstdint>

// Decodes width x height pixels (rows dstWidth pixels apart, at most
// dstHeight rows) from srcSize bytes (missing blocks read as 0). Only
// power-of-two sizes have a Morton order inside their block grid: any other
// size returns false and writes nothing. A height of 0 returns true.
bool DecodePVRTC(const uint8_t* src, size_t srcSize, int width, int height, bool twoBitsPerPixel, uint8_t* dst,
                 int dstWidth, int dstHeight);

// Blocks across and down for an image: max(2, width / block width) by
// max(2, height / 4).
void GetPVRTCBlockGrid(int width, int height, bool twoBitsPerPixel, int& blocksX, int& blocksY);
