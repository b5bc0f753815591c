/*
 * Reverses a scalar in place by copying its bits into an unsigned integer of the same size,
 * swapping that and copying the result back.
 */
#pragma once
// Byte-order reversal of scalars (8-byte values as a whole).

#include <cstring>

#include "Runtime/Serialize/SerializeTypes.h"

// Both shifts happen in int: 0x1234 gives 0x123412, and the cast keeps the low half, 0x3412.
inline UInt16 SwapEndianUInt16(UInt16 v) { return static_cast<UInt16>((v >> 8) | (v << 8)); }
inline UInt32 SwapEndianUInt32(UInt32 v) { return __builtin_bswap32(v); }
inline UInt64 SwapEndianUInt64(UInt64 v) { return __builtin_bswap64(v); }

template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "scalar expected");
    // Going through memcpy lets floats and signed types be swapped without breaking aliasing
    // rules. A one-byte value matches no branch and stays unchanged.
    if constexpr (sizeof(T) == 2)
    {
        UInt16 v;
        memcpy(&v, &value, 2);
        v = SwapEndianUInt16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        UInt32 v;
        memcpy(&v, &value, 4);
        v = SwapEndianUInt32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        UInt64 v;
        memcpy(&v, &value, 8);
        v = SwapEndianUInt64(v);
        memcpy(&value, &v, 8);
    }
}
