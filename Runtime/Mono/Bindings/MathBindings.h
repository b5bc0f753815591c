#pragma once
// Bound functions of Vector3, Quaternion, Matrix4x4, Bounds, AnimationCurve,
// Gradient, RectOffset and Random, and the gradient evaluation the engine
// also calls directly (lines, trails, particle colours).

#include <cstdint>

#include "Runtime/Math/Color.h"

class Gradient;
struct RandState;

// The colour of the gradient at time t in [0, 1]: colours and alpha each
// blended between neighbouring keys (blend mode) or taken from the first
// key at or after the time (fixed mode); a kind with fewer than two keys
// stays 1.
ColorRGBAf EvaluateGradient(const Gradient& gradient, float t);
// The same stored as 8-bit channels (channel * 255 + 0.5, truncated).
ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t);

// One step of the xorshift state and the float draw in [0, 1] made from it.
uint32_t RandomStep(RandState& state);
float RandomFloat(RandState& state);
// min + r mod (max - min) for min < max (difference unsigned), min - r mod
// (min - max) for min > max, min without drawing when equal.
int32_t RandomRangeInt(RandState& state, int32_t min, int32_t max);

