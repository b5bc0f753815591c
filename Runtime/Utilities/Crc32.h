#pragma once
// CRC-32 with the reflected IEEE 802.3 polynomial (0xEDB88320): start with
// Crc32Init, feed bytes with Crc32Update, finish with Crc32Finalize.

#include <cstddef>
#include <cstdint>

inline uint32_t Crc32Init() { return 0xFFFFFFFFu; }
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length);
inline uint32_t Crc32Finalize(uint32_t crc) { return ~crc; }

// The byte-at-a-time form (one table look-up per byte); Crc32Update gives
// the same results faster.
uint32_t Crc32UpdateBytewise(uint32_t crc, const void* bytes, size_t length);
