#pragma once
// VelmoEngine.Mathf, the scalar maths of scripts, computed here in single
// precision (transcendentals through double), and VelmoEngine.Random, whose
// values come from the engine's process-wide generator.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
struct Vector3;

class Mathf : public XentraObject
{
public:
    static constexpr float PI = 3.14159274f;
    static constexpr float Infinity = __builtin_inff();
    static constexpr float NegativeInfinity = -__builtin_inff();
    static constexpr float Deg2Rad = 0.017453292f;
    static constexpr float Rad2Deg = 57.29578f;
    // The smallest positive normal single while the maths limits report
    // flush-to-zero arithmetic, else the smallest denormal; set by
    // InitializeStatics.
    static float Epsilon;
    static void InitializeStatics();

    static float Sin(float f);
    static float Cos(float f);
    static float Acos(float f);
    static float Atan2(float y, float x);
    static float Sqrt(float f);
    static float Abs(float f);
    static int32_t AbsInt(int32_t value);
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
    static float Pow(float f, float p);
    static float Exp(float power);
    static float Log(float f, float p);
    static float LogE(float f);
    static float Floor(float f);
    static float Round(float f);
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    static int32_t RoundToInt(float f);
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Clamp(float value, float min, float max);
    static int32_t ClampInt(int32_t value, int32_t min, int32_t max);
    // NaN stays NaN.
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static float LerpAngle(float a, float b, float t);
    static float MoveTowards(float current, float target, float maxDelta);
    static float SmoothStep(float from, float to, float t);
    static bool Approximately(float a, float b);
    static float SmoothDamp(float current, float target, float* currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
    static float Repeat(float t, float length);
    static float PingPong(float t, float length);
    static float InverseLerp(float a, float b, float value);
    static float DeltaAngle(float current, float target);
};

// Converts a float to int32 as the runtime's checked-free conversion of an
// integral double does here: beyond the range saturates, NaN gives 0.
int32_t SaturatingToInt32(double value);

class Random : public XentraObject
{
public:
    static float Range(float min, float max);
    // min + draw mod (max - min), max excluded; min when equal.
    static int32_t RangeInt(int32_t min, int32_t max);
    static int32_t RandomRangeInt(int32_t min, int32_t max);
    static float get_value();
    static Vector3 get_insideUnitSphere();
};

void RegisterMathfClasses(XentraImage* image);
} // namespace VelmoEngine
