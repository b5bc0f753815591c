#pragma once
// ASTC decoding through the ASTC codec: one decompress-only context per
// block edge, made on first use and reused, each used by one thread at a
// time.

#include <cstddef>
#include <cstdint>

// Decodes a width x height image of blockEdge x blockEdge blocks from
// srcSize bytes (missing blocks read as 0) and copies min(height, dstHeight)
// rows of min(width, dstWidth) RGBA32 pixels to dst, rows dstWidth pixels
// apart. False for an unknown block edge or a codec error.
bool DecodeASTC(const uint8_t* src, size_t srcSize, int width, int height, int blockEdge, uint8_t* dst, int dstWidth,
                int dstHeight);
