#pragma once
// Operations on bit arrays stored in 32-bit words.

#include <cstdint>
#include <cstring>

inline uint32_t BitArrayWordCount(uint32_t bits) { return (bits + 31) >> 5; }

inline void BitArrayClear(uint32_t* words, uint32_t bits)
{
    memset(words, 0, BitArrayWordCount(bits) * sizeof(uint32_t));
}

inline void BitArrayCopy(const uint32_t* source, uint32_t bits, uint32_t* destination)
{
    memcpy(destination, source, BitArrayWordCount(bits) * sizeof(uint32_t));
}

// Clears in the destination every bit that is set in the mask.
inline void BitArrayAndNot(const uint32_t* mask, uint32_t bits, uint32_t* inout)
{
    uint32_t n = BitArrayWordCount(bits);
    for (uint32_t i = 0; i < n; ++i)
        inout[i] &= ~mask[i];
}
