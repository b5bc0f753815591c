#pragma once
// Four-component float vector (shader constants, homogeneous points).

#include <cmath>

#include "Runtime/Math/Float4Components.h"

struct Vector4f : Float4Components<Vector4f>
{
    constexpr Vector4f() : Float4Components(0.0f, 0.0f, 0.0f, 0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : Float4Components(inX, inY, inZ, inW) {}

    // Serialized as "Vector4f" with one float field per component.
    static const char* GetTypeString() { return "Vector4f"; }
};
