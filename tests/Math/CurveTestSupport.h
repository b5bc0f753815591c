#pragma once
// Keys for the curve tests.

#include <limits>

#include "Runtime/Math/AnimationCurve.h"

const float kInf = std::numeric_limits<float>::infinity();

// A key at (t, v) with the given tangents.
inline Keyframe Key(float t, float v, float in = 0.0f, float out = 0.0f)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}
