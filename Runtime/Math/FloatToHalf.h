#pragma once
// Float to half conversion through a table indexed by the float's biased
// exponent: each entry holds a 16-bit base (with one extra low bit for
// rounding) and, in bits 16 to 23, the shift applied to the mantissa.
// Values round half up, overflow gives infinity, NaN stays a quiet NaN.

#include <cstdint>
#include <cstring>

extern uint32_t FloatToHalfTable[256];

// Fills the table; run at start-up through the runtime initialisation registry.
void InitFloatToHalfTable();

inline uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    const uint32_t entry = FloatToHalfTable[(bits >> 23) & 0xFF];
    const uint32_t mantissa = bits & 0x007FFFFF;
    const uint32_t b = (entry & 0xFFFF) | (mantissa >> ((entry >> 16) & 0xFF));
    const uint32_t sign = (bits >> 16) & 0x8000;
    if ((bits & 0x7FFFFFFF) > 0x7F800000)
        return static_cast<uint16_t>(sign | ((b >> 1) & 0x7FFF) | 0x0100);
    return static_cast<uint16_t>(sign | (((b & 0xFFFF) + 1) >> 1));
}
