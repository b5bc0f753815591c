#pragma once
// Whole numbers from floats that come from data or scripts, without the
// undefined conversion of a value no int32 holds.

#include <cstdint>

// Truncated toward zero and saturated at the ends of int32; not a number
// gives 0.
inline int32_t TruncateToInt32Saturated(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
