#pragma once
// Plain decoders of ETC2 RGB, ETC2 RGBA8 (EAC alpha) and PVRTC 4 bpp into
// RGBA32, written straight from the formats' definitions: one block, one
// pixel at a time, every field unpacked where it is used. They are the
// baselines the engine's decoders are measured beside, and a cross-check
// of their output.

#include <cstddef>
#include <cstdint>

// width and height multiples of 4; blocks row by row.
void ReferenceDecodeETC2RGB(const uint8_t* blocks, int width, int height, uint8_t* rgba);
void ReferenceDecodeETC2RGBA8(const uint8_t* blocks, int width, int height, uint8_t* rgba);
// Power-of-two width and height of at least 8; blocks in Morton order.
void ReferenceDecodePVRTC4(const uint8_t* blocks, int width, int height, uint8_t* rgba);
