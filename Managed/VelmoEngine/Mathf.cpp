/*
 * Supplies the managed maths functions and the entry points of the engine's random generator. The
 * maths is computed here, mostly in float, with the transcendental functions worked out in double
 * and rounded once at the end. The angle functions and PingPong build on Repeat, which in turn
 * relies on Clamp. Random keeps no state on this side and forwards to internal calls. Registration
 * sets Epsilon before publishing it, and Approximately depends on that value too.
 */
#include "Managed/VelmoEngine/Mathf.h"

#include <cmath>
#include <cstring>

#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
float Mathf::Epsilon = 1.17549435E-38f;

void Mathf::InitializeStatics()
{
    // A zero MinNormal means the limits haven't been set up yet, so this works whichever class is
    // initialised first.
    if (MathfLimits::MinNormal == 0.0f)
        MathfLimits::InitializeStatics();
    // Where the processor flushes denormals to zero, the smallest denormal would compare equal to
    // 0, so the smallest normal float is used instead.
    Epsilon = MathfLimits::FlushToZero ? MathfLimits::MinNormal : MathfLimits::MinDenormal;
}

float Mathf::Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
float Mathf::Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
float Mathf::Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
float Mathf::Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
float Mathf::Sqrt(float f) { return std::sqrt(f); }
float Mathf::Abs(float f) { return std::fabs(f); }

int32_t Mathf::AbsInt(int32_t value)
{
    // Two's complement: the minimum int32 is its own negation.
    uint32_t bits = static_cast<uint32_t>(value);
    // Negating in unsigned arithmetic avoids signed overflow, which is undefined. For -5 the bits
    // are 4294967291, and 0 minus that wraps to 5.
    return value < 0 ? static_cast<int32_t>(0u - bits) : value;
}

float Mathf::Pow(float f, float p) { return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p))); }
float Mathf::Exp(float power) { return static_cast<float>(std::exp(static_cast<double>(power))); }

float Mathf::Log(float f, float p)
{
    double q = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
    // Turns a negative zero into a plain one: Log(1, 0.5) divides 0 by a negative number and gives
    // -0.
    if (q == 0.0)
        return 0.0f;
    return static_cast<float>(q);
}

float Mathf::LogE(float f) { return static_cast<float>(std::log(static_cast<double>(f))); }
float Mathf::Floor(float f) { return std::floor(f); }

// Half to even, in double: nearbyint under the default rounding mode.
float Mathf::Round(float f) { return static_cast<float>(std::nearbyint(static_cast<double>(f))); }

// Converting an out-of-range double or NaN to an integer is undefined in C++, so those cases are
// settled first: NaN gives 0 and the rest stick to the nearest limit. Both limits are exact in
// double, which they wouldn't be in float.
int32_t SaturatingToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The rounding happens before the conversion, whose cast would only cut toward zero:
// FloorToInt(-2.1) is -3, CeilToInt(2.1) is 3, and RoundToInt sends both 1.5 and 2.5 to 2.
int32_t Mathf::CeilToInt(float f) { return SaturatingToInt32(std::ceil(static_cast<double>(f))); }
int32_t Mathf::FloorToInt(float f) { return SaturatingToInt32(std::floor(static_cast<double>(f))); }
int32_t Mathf::RoundToInt(float f) { return SaturatingToInt32(std::nearbyint(static_cast<double>(f))); }

// NaN fails both comparisons and comes back unchanged. With min above max, the min test wins for
// values below min.
float Mathf::Clamp(float value, float min, float max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::ClampInt(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::LerpAngle(float a, float b, float t)
{
    // Takes the shorter way round. From 350 to 10 the difference -340 wraps to 20, so halfway
    // gives 360; the result isn't wrapped back into one turn.
    float d = Repeat(b - a, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    return a + d * Clamp01(t);
}

float Mathf::MoveTowards(float current, float target, float maxDelta)
{
    // Landing on the target within reach prevents overshoot: with maxDelta 3, moving from 9 to 10
    // returns 10, not 12.
    if (Abs(target - current) <= maxDelta)
        return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::SmoothStep(float from, float to, float t)
{
    float u = Clamp01(t);
    // The cubic is flat at both ends, so motion starts and stops gently: t = 0.25 becomes -0.03125
    // + 0.1875 = 0.15625.
    u = -2.0f * u * u * u + 3.0f * u * u;
    return to * u + from * (1.0f - u);
}

bool Mathf::Approximately(float a, float b)
{
    // The tolerance grows with the larger operand, about 0.001 near 1000. Around zero that share
    // vanishes, and the Epsilon term keeps the strict comparison true for two equal zeros.
    return Abs(b - a) < Max(1e-06f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

// Advances a critically damped spring by one step. The caller keeps currentVelocity between calls,
// as it carries the motion on. From 0 to 10 at rest, with smoothTime 1, deltaTime 0.5 and no
// effective speed limit, omega is 2, x is 1, k is about 0.368, and the result is about 2.63 with
// velocity 7.37.
float Mathf::SmoothDamp(float current, float target, float* currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    float velocity = *currentVelocity;
    // The floor keeps the division for omega finite.
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float targetAtStart = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // Limiting the distance limits the speed. The spring then aims at this nearer point, while
    // targetAtStart keeps the real one for the overshoot test.
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * k;
    float output = target + (change + temp) * k;
    // True when the step has passed the real target, from either side; the value then snaps onto
    // it.
    if ((targetAtStart - current > 0.0f) == (output > targetAtStart))
    {
        output = targetAtStart;
        // Without time passed the quotient would be 0 / 0.
        velocity = deltaTime != 0.0f ? (output - targetAtStart) / deltaTime : 0.0f;
    }
    *currentVelocity = velocity;
    return output;
}

// Floor makes negative input wrap upward: Repeat(-30, 360) is -30 + 360 = 330. The clamp catches
// rounding that would land just outside the range.
float Mathf::Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }

float Mathf::PingPong(float t, float length)
{
    // One full swing is twice the length: with length 3, t = 4 gives 3 - 1 = 2, on the way back
    // down.
    t = Repeat(t, length * 2.0f);
    return length - Abs(t - length);
}

float Mathf::InverseLerp(float a, float b, float value)
{
    // Equal ends would divide by zero, so they give 0. Reversed ends work: 15 between 20 and 10 is
    // -5 / -10 = 0.5.
    if (a != b)
        return Clamp01((value - a) / (b - a));
    return 0.0f;
}

float Mathf::DeltaAngle(float current, float target)
{
    float d = Repeat(target - current, 360.0f);
    // Brings the result to at most 180 either way: from 10 to 350 the 340 becomes -20, while
    // exactly 180 stays positive.
    if (d > 180.0f)
        d -= 360.0f;
    return d;
}

// ---- Random ------------------------------------------------------------------

float Random::Range(float min, float max)
{
    static InternalCall<float (*)(float, float)> s_Call("VelmoEngine.Random::Range(System.Single,System.Single)");
    return s_Call(min, max);
}

int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    static InternalCall<int32_t (*)(int32_t, int32_t)> s_Call("VelmoEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    return s_Call(min, max);
}

int32_t Random::RangeInt(int32_t min, int32_t max) { return RandomRangeInt(min, max); }

float Random::get_value()
{
    static InternalCall<float (*)()> s_Call("VelmoEngine.Random::get_value()");
    return s_Call();
}

Vector3 Random::get_insideUnitSphere()
{
    static InternalCall<void (*)(Vector3*)> s_Call("VelmoEngine.Random::INTERNAL_get_insideUnitSphere(VelmoEngine.Vector3&)");
    Vector3 result = {};
    s_Call(&result);
    return result;
}

void RegisterMathfClasses(XentraImage* image)
{
    const uint32_t flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // Must run before the managed class exists, so that managed code doesn't read the initial
    // Epsilon.
    Mathf::InitializeStatics();
    // The fields are registered by address, so these copies need static storage to stay valid
    // after this function returns.
    static float s_PI = Mathf::PI, s_Infinity = Mathf::Infinity, s_NegativeInfinity = Mathf::NegativeInfinity;
    static float s_Deg2Rad = Mathf::Deg2Rad, s_Rad2Deg = Mathf::Rad2Deg;
    const uint16_t constant = kXentraFieldPublic | kXentraFieldInitOnly;
    XentraClassBuilder<Mathf, XentraObject>(image, "VelmoEngine", "Mathf", flags)
        .StaticField("PI", &s_PI, constant)
        .StaticField("Infinity", &s_Infinity, constant)
        .StaticField("NegativeInfinity", &s_NegativeInfinity, constant)
        .StaticField("Deg2Rad", &s_Deg2Rad, constant)
        .StaticField("Rad2Deg", &s_Rad2Deg, constant)
        .StaticField("Epsilon", &Mathf::Epsilon, constant)
        .Method("Sin", &Mathf::Sin)
        .Method("Cos", &Mathf::Cos)
        .Method("Acos", &Mathf::Acos)
        .Method("Atan2", &Mathf::Atan2)
        .Method("Sqrt", &Mathf::Sqrt)
        .Method("Abs", &Mathf::Abs)
        .Method("Abs", &Mathf::AbsInt)
        .Method("Min", &Mathf::Min)
        .Method("Min", &Mathf::MinInt)
        .Method("Max", &Mathf::Max)
        .Method("Max", &Mathf::MaxInt)
        .Method("Pow", &Mathf::Pow)
        .Method("Exp", &Mathf::Exp)
        .Method("Log", &Mathf::Log)
        .Method("Log", &Mathf::LogE)
        .Method("Floor", &Mathf::Floor)
        .Method("Round", &Mathf::Round)
        .Method("CeilToInt", &Mathf::CeilToInt)
        .Method("FloorToInt", &Mathf::FloorToInt)
        .Method("RoundToInt", &Mathf::RoundToInt)
        .Method("Sign", &Mathf::Sign)
        .Method("Clamp", &Mathf::Clamp)
        .Method("Clamp", &Mathf::ClampInt)
        .Method("Clamp01", &Mathf::Clamp01)
        .Method("Lerp", &Mathf::Lerp)
        .Method("LerpUnclamped", &Mathf::LerpUnclamped)
        .Method("LerpAngle", &Mathf::LerpAngle)
        .Method("MoveTowards", &Mathf::MoveTowards)
        .Method("SmoothStep", &Mathf::SmoothStep)
        .Method("Approximately", &Mathf::Approximately)
        .Method("SmoothDamp", &Mathf::SmoothDamp)
        .Method("Repeat", &Mathf::Repeat)
        .Method("PingPong", &Mathf::PingPong)
        .Method("InverseLerp", &Mathf::InverseLerp)
        .Method("DeltaAngle", &Mathf::DeltaAngle);

    XentraClassBuilder<Random, XentraObject>(image, "VelmoEngine", "Random", flags)
        .Method("Range", &Random::Range)
        .Method("Range", &Random::RangeInt)
        .Method("RandomRangeInt", &Random::RandomRangeInt, kXentraMethodPrivate)
        .Method("get_value", &Random::get_value)
        .Method("get_insideUnitSphere", &Random::get_insideUnitSphere);
}
} // namespace VelmoEngine
