/*
 * Carries out the managed vector, quaternion, matrix, bounds, curve, gradient, rect offset and
 * random calls on the engine's own maths types. Calls on plain values read structs through
 * pointers and write their result through the last one or return it. Curves, gradients and rect
 * offsets are native records owned by a managed handle: Init creates one, Cleanup takes it out and
 * deletes it, and other calls raise when it is absent. The gradient evaluation and random number
 * functions near the end are also open to other native code. All random calls here draw from one
 * global state, so each draw changes the ones after it.
 */
#include "Runtime/Mono/Bindings/MathBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Platform/Xentra/XentraObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrappers.h"
#include "Runtime/Utilities/Random.h"

namespace
{
// Key arrays are copied or read in place as raw memory, so a size that differs from the managed
// struct would misplace every element after the first.
static_assert(sizeof(KeyframeTpl<float>) == 16, "managed Keyframe is 16 bytes");
static_assert(sizeof(Gradient::AlphaKey) == 8, "managed GradientAlphaKey is two floats");

const float kPi = 3.1415927f;

// NaN fails both comparisons and comes back as NaN.
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Goes through a matrix to get the rotation that carries +Z onto the direction. The caller divides
// by the length first, so the direction has length 1.
Quaternionf RotationFromPlusZ(const Vector3f& direction)
{
    Matrix3x3f m;
    FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), direction, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

// ---- Vector3 -------------------------------------------------------------

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpVectors(*a, *b, Clamp01(t));
}

void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians, float maxMagnitude,
                                         Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// ---- Quaternion ----------------------------------------------------------

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out)
{
    float length = Magnitude(*axis);
    // An axis too short to give a direction yields no rotation instead of a division by almost
    // zero.
    if (length > 0.000001f)
    {
        // Turns degrees into half the angle in radians: 90 gives 0.7854.
        float h = angle / 360.0f * 2.0f * kPi * 0.5f;
        // Dividing by the length here normalises the axis in the same step. For 90 degrees about
        // (0, 2, 0), s is 0.7071 / 2 = 0.3536, so y becomes 0.7071 and w is 0.7071.
        float s = std::sin(h) / length;
        *out = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(h));
    }
    else
        *out = Quaternionf::identity();
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out)
{
    *out = FromToRotation(*from, *to);
}

void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* out)
{
    Quaternionf q = Quaternionf::identity();
    // When forward and up give no rotation together, the code falls back in two steps: a usable
    // forward is still followed with up ignored, and one of almost no length gives identity.
    if (!LookRotationToQuaternion(*forward, *up, &q))
    {
        float length = Magnitude(*forward);
        if (length > 0.00001f)
            q = RotationFromPlusZ(*forward / length);
        else
        {
            // Logged as an ordinary message, not an error; the script continues with the identity
            // rotation.
            LogMessage("Look rotation viewing vector is zero", 0, "", 92, kLogModeLog, 0, 0, nullptr);
            q = Quaternionf::identity();
        }
    }
    *out = q;
}

void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, Clamp01(t));
}

// Without the clamp, t below 0 or above 1 continues past the end rotations.
void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, t);
}

Quaternionf LerpQuaternion(const Quaternionf& a, Quaternionf b, float t)
{
    // q and -q are the same rotation, so b is flipped when it lies on the far side; otherwise the
    // blend would take the long way round.
    if (Dot(a, b) < 0.0f)
        b = -b;
    Quaternionf r = a + (b - a) * t;
    // A straight blend of two unit quaternions is shorter than 1. Halfway from (0, 0, 0, 1) to
    // (0.7071, 0, 0, 0.7071) it is (0.3536, 0, 0, 0.8536) with length 0.9239; dividing gives
    // (0.3827, 0, 0, 0.9239), a turn of 45 degrees.
    return r / Magnitude(r);
}

void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = LerpQuaternion(*a, *b, Clamp01(t));
}

void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = LerpQuaternion(*a, *b, t);
}

// Negating the vector part inverts a quaternion of length 1; the length is not corrected here, so
// callers must pass a unit one.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* out)
{
    *out = Quaternionf(-q->x, -q->y, -q->z, q->w);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* out)
{
    float length = Magnitude(*q);
    // Scripts may pass a quaternion that is not of length 1, so it is normalised first; one of
    // almost no length counts as no rotation.
    Quaternionf n = length < 0.00001f ? Quaternionf::identity() : *q / length;
    *out = QuaternionToEuler(n, kOrderYXZ);
}

// The axis order must stay the same as in the conversion to angles above, or a round trip would
// give another rotation.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kOrderYXZ);
}

// ---- Matrix4x4 and Bounds ------------------------------------------------

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Working on local copies lets m and out be the same matrix. The result starts as the input,
    // so it holds defined values whatever the inversion writes.
    Matrix4x4f copy = *m;
    Matrix4x4f result = copy;
    InvertMatrix4x4Full(copy, result);
    *out = result;
}

void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    out->SetTRS(*position, *rotation, *scale);
}

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return bounds->ContainsPoint(*point);
}

float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    return SqrDistancePointAABB(*point, *bounds);
}

bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return IntersectRayAABB(*ray, *bounds, distance);
}

void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* out)
{
    // The helper also reports the squared distance, which this call has no output for, so it is
    // dropped.
    float sqrDistance = 0.0f;
    ClosestPointOnAABB(*point, *bounds, *out, sqrDistance);
}

// ---- AnimationCurve ------------------------------------------------------

typedef KeyframeTpl<float> Keyframe;

void AnimationCurve_Cleanup(ScriptingObjectPtr self);

// A handle whose constructor runs again frees its record first.
void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    AnimationCurve_Cleanup(self);
    AnimationCurve* curve = VELMO_NEW(AnimationCurve, kMemDefault);
    // The record is stored before the keys are examined, so the early return for an empty or
    // mismatched array leaves a usable curve without keys rather than a handle that raises.
    ManagedWrapperSetNativePtr(self, curve);
    uint32_t n = ScriptingArrayLength(keys);
    if (n == 0 || !ScriptingArrayHasElementSize(keys, sizeof(Keyframe), "keys"))
        return;
    const Keyframe* first = static_cast<const Keyframe*>(ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)));
    curve->Assign(first, first + n);
    dynamic_array<Keyframe>& stored = curve->GetKeys();
    // Scripts may pass keys in any order. The sort is not stable, so keys with equal times can end
    // up in either order.
    std::sort(stored.begin(), stored.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // The sort changed the keys through a reference without the curve knowing, so anything it
    // cached has to be dropped.
    curve->InvalidateCache();
}

void AnimationCurve_Cleanup(ScriptingObjectPtr self)
{
    // Whoever takes the pointer deletes the curve; a repeated or simultaneous Cleanup gets null
    // and stops.
    AnimationCurve* curve = static_cast<AnimationCurve*>(ManagedWrapperTakeNativePtr(self));
    if (!curve)
        return;
    VELMO_DELETE(curve, kMemDefault);
}

float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time)
{
    return ManagedHandleGetRecordOrThrow<AnimationCurve>(self)->Evaluate(time);
}

int32_t AnimationCurve_get_length(ScriptingObjectPtr self)
{
    return ManagedHandleGetRecordOrThrow<AnimationCurve>(self)->GetKeyCount();
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe* out)
{
    // A negative index is refused before the handle is looked at, so it raises the index exception
    // even on a handle without a record. The upper limit needs the curve and is tested after it.
    if (index < 0)
        RaiseIndexOutOfRangeException("GetKey");
    AnimationCurve* curve = ManagedHandleGetRecordOrThrow<AnimationCurve>(self);
    if (index >= curve->GetKeyCount())
        RaiseIndexOutOfRangeException("GetKey");
    *out = curve->GetKey(index);
}

ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    AnimationCurve* curve = ManagedHandleGetRecordOrThrow<AnimationCurve>(self);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    int32_t n = curve->GetKeyCount();
    ScriptingArrayPtr array = CreateScriptingArray(core ? core->keyframe : nullptr, sizeof(Keyframe), n);
    // The script gets a copy, so changing the array leaves the curve alone. An empty curve skips
    // the copy, as there is no element 0 to point at.
    if (array && n > 0)
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Keyframe)), curve->GetKeys().data(), n * sizeof(Keyframe));
    return array;
}

// ---- Gradient ------------------------------------------------------------

void Gradient_Cleanup(ScriptingObjectPtr self);

void Gradient_Init(ScriptingObjectPtr self)
{
    Gradient_Cleanup(self);
    Gradient* gradient = VELMO_NEW(Gradient, kMemDefault);
    // Construct runs before the pointer is stored, so the handle does not expose a gradient that
    // is not yet set up.
    gradient->Construct();
    ManagedWrapperSetNativePtr(self, gradient);
}

void Gradient_Cleanup(ScriptingObjectPtr self)
{
    Gradient* gradient = static_cast<Gradient*>(ManagedWrapperTakeNativePtr(self));
    if (!gradient)
        return;
    VELMO_DELETE(gradient, kMemDefault);
}

void Gradient_INTERNAL_CALL_Evaluate(ScriptingObjectPtr self, float time, ColorRGBAf* out)
{
    *out = EvaluateGradient(*ManagedHandleGetRecordOrThrow<Gradient>(self), Clamp01(time));
}

ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self)
{
    Gradient* gradient = ManagedHandleGetRecordOrThrow<Gradient>(self);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    int32_t n = gradient->GetNumAlphaKeys();
    ScriptingArrayPtr array = CreateScriptingArray(core ? core->gradientAlphaKey : nullptr, sizeof(Gradient::AlphaKey), n);
    if (!array)
        return nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        Gradient::AlphaKey* key = static_cast<Gradient::AlphaKey*>(ScriptingArrayElementPtr(array, i, sizeof(Gradient::AlphaKey)));
        // Slot i holds alpha key i in its a and colour key i in its r, g and b. The two can have
        // different times, so the keys are gathered one by one instead of being copied as a block.
        key->alpha = gradient->GetKey(i).a;
        // Times are stored as 16-bit fractions: 65535 becomes 1 and 13107 becomes 0.2.
        key->time = gradient->GetAlphaTime(i) / 65535.0f;
    }
    return array;
}

void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    // The array is checked before the handle, so a null or overlong array is logged even when the
    // handle has no record. Each refusal returns before SetAlphaKeys and leaves the gradient as it
    // was.
    if (!keys)
    {
        LogMessage("SetKeys: Invalid input AlphaKey array", 0, "", 93, kLogModeError, 0, 0, nullptr);
        return;
    }
    uint32_t n = ScriptingArrayLength(keys);
    if (n > Gradient::kMaxKeys)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Max number of alpha keys is %d (given %d)", static_cast<int>(Gradient::kMaxKeys),
                      static_cast<int>(n));
        LogMessage(text, 0, "", 100, kLogModeError, 0, 0, nullptr);
        return;
    }
    Gradient* gradient = ManagedHandleGetRecordOrThrow<Gradient>(self);
    // An empty array skips the size test and goes on as a null pointer with count 0.
    if (n > 0 && !ScriptingArrayHasElementSize(keys, sizeof(Gradient::AlphaKey), "keys"))
        return;
    const Gradient::AlphaKey* first = n ? static_cast<const Gradient::AlphaKey*>(ScriptingArrayElementPtr(keys, 0, sizeof(Gradient::AlphaKey))) : nullptr;
    gradient->SetAlphaKeys(first, static_cast<int>(n));
}

// ---- RectOffset ----------------------------------------------------------
// The managed RectOffset owns the same native value that script fields of
// the type serialize.

RectOffset* Offset(ScriptingObjectPtr self) { return ManagedHandleGetRecordOrThrow<RectOffset>(self); }

void RectOffset_Cleanup(ScriptingObjectPtr self)
{
    RectOffset* record = static_cast<RectOffset*>(ManagedWrapperTakeNativePtr(self));
    if (!record)
        return;
    VELMO_DELETE(record, kMemDefault);
}
void RectOffset_Init(ScriptingObjectPtr self)
{
    // Frees a record left by an earlier Init, which the store below would otherwise leak.
    RectOffset_Cleanup(self);
    ManagedWrapperSetNativePtr(self, VELMO_NEW(RectOffset, kMemDefault));
}
// Every accessor reaches the record through Offset, so after Cleanup it raises instead of touching
// freed memory.
int32_t RectOffset_get_left(ScriptingObjectPtr self) { return Offset(self)->left; }
void RectOffset_set_left(ScriptingObjectPtr self, int32_t v) { Offset(self)->left = v; }
int32_t RectOffset_get_right(ScriptingObjectPtr self) { return Offset(self)->right; }
void RectOffset_set_right(ScriptingObjectPtr self, int32_t v) { Offset(self)->right = v; }
int32_t RectOffset_get_top(ScriptingObjectPtr self) { return Offset(self)->top; }
void RectOffset_set_top(ScriptingObjectPtr self, int32_t v) { Offset(self)->top = v; }
int32_t RectOffset_get_bottom(ScriptingObjectPtr self) { return Offset(self)->bottom; }
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t v) { Offset(self)->bottom = v; }
// Sums of two sides wrap around as the scripts' own integer sums do.
int32_t WrappingSum(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    RectOffset* r = Offset(self);
    // A left of 2147483647 with a right of 1 gives -2147483648; adding them as signed ints would
    // be undefined in C++.
    return WrappingSum(r->left, r->right);
}
int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    RectOffset* r = Offset(self);
    return WrappingSum(r->top, r->bottom);
}

// ---- Random --------------------------------------------------------------

float Random_get_value() { return RandomFloat(GetGlobalRandom()); }

float Random_Range(float min, float max)
{
    float u = RandomFloat(GetGlobalRandom());
    // The draw weights min, not max, so 0 gives max and 1 gives min. For Range(2, 6) a draw of
    // 0.25 gives 0.5 + 4.5 = 5. Swapping the weights would change the values scripts get from a
    // given state.
    return u * min + (1.0f - u) * max;
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max) { return RandomRangeInt(GetGlobalRandom(), min, max); }

void Random_INTERNAL_get_insideUnitSphere(Vector3f* out)
{
    RandState& state = GetGlobalRandom();
    // The three draws are separate statements to fix their order; inside one call's arguments the
    // order would be up to the compiler.
    float u1 = RandomFloat(state);
    float u2 = RandomFloat(state);
    float u3 = RandomFloat(state);
    // A height spread evenly over -1 to 1, with an even angle around the axis, spreads directions
    // evenly over the sphere.
    float z = 1.0f - 2.0f * u1;
    float angle = u2 * 0.0f + (1.0f - u2) * 6.2831855f;
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding at the
    // centre: a draw of 0.125 gives radius 0.5.
    float radius = std::pow(u3, 0.33333334f);
    float s = std::sqrt(1.0f - z * z);
    *out = Vector3f(s * std::cos(angle) * radius, s * std::sin(angle) * radius, z * radius);
}

// One channel (or alpha) of a gradient: keys' times and values.
float EvaluateChannel(int count, int mode, const uint16_t* times, const float* values, float T)
{
    // Needs at least two keys, which EvaluateGradient checks, with times in ascending order.
    // Outside the first and last key the end values hold.
    float lo = times[0];
    float hi = times[count - 1];
    T = T < lo ? lo : (T > hi ? hi : T);
    if (mode == Gradient::kGradientModeBlend)
    {
        // j becomes the right end of the segment containing T: the first key after key 0 whose
        // time is not below T.
        int j = count - 1;
        for (int k = 1; k < count; ++k)
            if (T <= times[k])
            {
                j = k;
                break;
            }
        // The lower limit avoids dividing by zero when two keys share a time. With keys at 0 and
        // 65535 and values 1 and 0, T = 16383.75 gives f = 0.25 and the result 0.75.
        float span = std::max(static_cast<float>(times[j]) - static_cast<float>(times[j - 1]), 1e-6f);
        float f = std::min((T - static_cast<float>(times[j - 1])) / span, 1.0f);
        return values[j - 1] + f * (values[j] - values[j - 1]);
    }
    // Outside blend mode there is no mixing: a key's value holds from just after the previous key
    // up to and including its own time. With keys at 32768 and 65535, T = 39321 takes the second
    // value.
    for (int k = 0; k < count; ++k)
        if (static_cast<float>(times[k]) >= T)
            return values[k];
    // With ascending times the last key meets the test for every clamped T, so this answers a NaN
    // time.
    return values[count - 1];
}
} // namespace

ColorRGBAf EvaluateGradient(const Gradient& gradient, float t)
{
    // White and opaque is what remains for a part with fewer than two keys or more than kMaxKeys.
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    // Brings t to the scale of the stored key times. It needs no clamp here, as EvaluateChannel
    // limits it to the keys' range.
    float T = t * 65535.0f;
    int colors = gradient.GetNumColorKeys();
    int alphas = gradient.GetNumAlphaKeys();
    uint16_t colorTimes[Gradient::kMaxKeys];
    uint16_t alphaTimes[Gradient::kMaxKeys];
    float r[Gradient::kMaxKeys], g[Gradient::kMaxKeys], b[Gradient::kMaxKeys], a[Gradient::kMaxKeys];
    // Copies every slot whatever the key counts are; entries past a count are not read by
    // EvaluateChannel.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        colorTimes[i] = gradient.GetColorTime(i);
        alphaTimes[i] = gradient.GetAlphaTime(i);
        r[i] = gradient.GetKey(i).r;
        g[i] = gradient.GetKey(i).g;
        b[i] = gradient.GetKey(i).b;
        a[i] = gradient.GetKey(i).a;
    }
    if (colors >= 2 && colors <= Gradient::kMaxKeys)
    {
        result.r = EvaluateChannel(colors, gradient.GetMode(), colorTimes, r, T);
        result.g = EvaluateChannel(colors, gradient.GetMode(), colorTimes, g, T);
        result.b = EvaluateChannel(colors, gradient.GetMode(), colorTimes, b, T);
    }
    // Alpha has its own count and times, so a gradient with three colour keys and one alpha key
    // blends its colour and keeps alpha at 1.
    if (alphas >= 2 && alphas <= Gradient::kMaxKeys)
        result.a = EvaluateChannel(alphas, gradient.GetMode(), alphaTimes, a, T);
    return result;
}

ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t)
{
    ColorRGBAf c = EvaluateGradient(gradient, t);
    // Clamping first keeps the cast within a byte, and adding 0.5 rounds to nearest: 0.5 gives 128
    // and 1 gives 255.
    auto channel = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// One step of a xorshift generator with four words of state: the words move down one place and the
// new one is returned. A state of four zeros would produce zeros for ever, so seeding must avoid
// it.
uint32_t RandomStep(RandState& s)
{
    uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

float RandomFloat(RandState& state)
{
    // These bits are the float just above 2 to the power -23. The largest 23-bit draw, 8388607,
    // times it rounds to exactly 1, so the result covers 0 to 1 with both ends included.
    uint32_t bits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return static_cast<float>(RandomStep(state) & 0x7FFFFFu) * scale;
}

int32_t RandomRangeInt(RandState& state, int32_t min, int32_t max)
{
    if (min < max)
    {
        // The unsigned difference holds even the full span from -2147483648 to 2147483647, which
        // would overflow a signed int.
        uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
        // max is left out: for 10 and 13, a step value of 7 gives 10 + 7 % 3 = 11, and 12 is the
        // highest result.
        return static_cast<int32_t>(static_cast<uint32_t>(min) + RandomStep(state) % range);
    }
    if (min > max)
    {
        // Reversed limits count down from min and again leave out max, so 5 and 2 give 5, 4 or 3.
        uint32_t range = static_cast<uint32_t>(min) - static_cast<uint32_t>(max);
        return static_cast<int32_t>(static_cast<uint32_t>(min) - RandomStep(state) % range);
    }
    // Equal limits return without a draw, so the random sequence does not advance.
    return min;
}

// The order of these lines has no effect, since the stub table follows InternalCallList.def.
VELMO_REGISTER_BINDING(AnimationCurve, Init, AnimationCurve_Init)
VELMO_REGISTER_BINDING(AnimationCurve, Cleanup, AnimationCurve_Cleanup)
VELMO_REGISTER_BINDING(AnimationCurve, Evaluate, AnimationCurve_Evaluate)
VELMO_REGISTER_BINDING(AnimationCurve, get_length, AnimationCurve_get_length)
VELMO_REGISTER_BINDING(AnimationCurve, INTERNAL_CALL_GetKey_Internal, AnimationCurve_INTERNAL_CALL_GetKey_Internal)
VELMO_REGISTER_BINDING(AnimationCurve, GetKeys, AnimationCurve_GetKeys)
VELMO_REGISTER_BINDING(Bounds, INTERNAL_CALL_Internal_Contains, Bounds_INTERNAL_CALL_Internal_Contains)
VELMO_REGISTER_BINDING(Bounds, INTERNAL_CALL_Internal_SqrDistance, Bounds_INTERNAL_CALL_Internal_SqrDistance)
VELMO_REGISTER_BINDING(Bounds, INTERNAL_CALL_Internal_IntersectRay, Bounds_INTERNAL_CALL_Internal_IntersectRay)
VELMO_REGISTER_BINDING(Bounds, INTERNAL_CALL_Internal_GetClosestPoint, Bounds_INTERNAL_CALL_Internal_GetClosestPoint)
VELMO_REGISTER_BINDING(Gradient, Init, Gradient_Init)
VELMO_REGISTER_BINDING(Gradient, Cleanup, Gradient_Cleanup)
VELMO_REGISTER_BINDING(Gradient, INTERNAL_CALL_Evaluate, Gradient_INTERNAL_CALL_Evaluate)
VELMO_REGISTER_BINDING(Gradient, get_alphaKeys, Gradient_get_alphaKeys)
VELMO_REGISTER_BINDING(Gradient, set_alphaKeys, Gradient_set_alphaKeys)
VELMO_REGISTER_BINDING(Matrix4x4, INTERNAL_CALL_Inverse, Matrix4x4_INTERNAL_CALL_Inverse)
VELMO_REGISTER_BINDING(Matrix4x4, INTERNAL_CALL_TRS, Matrix4x4_INTERNAL_CALL_TRS)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_AngleAxis, Quaternion_INTERNAL_CALL_AngleAxis)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_FromToRotation, Quaternion_INTERNAL_CALL_FromToRotation)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_LookRotation, Quaternion_INTERNAL_CALL_LookRotation)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_Slerp, Quaternion_INTERNAL_CALL_Slerp)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_SlerpUnclamped, Quaternion_INTERNAL_CALL_SlerpUnclamped)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_Lerp, Quaternion_INTERNAL_CALL_Lerp)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_LerpUnclamped, Quaternion_INTERNAL_CALL_LerpUnclamped)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_Inverse, Quaternion_INTERNAL_CALL_Inverse)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_Internal_ToEulerRad, Quaternion_INTERNAL_CALL_Internal_ToEulerRad)
VELMO_REGISTER_BINDING(Quaternion, INTERNAL_CALL_Internal_FromEulerRad, Quaternion_INTERNAL_CALL_Internal_FromEulerRad)
VELMO_REGISTER_BINDING(Random, get_value, Random_get_value)
VELMO_REGISTER_BINDING(Random, Range, Random_Range)
VELMO_REGISTER_BINDING(Random, RandomRangeInt, Random_RandomRangeInt)
VELMO_REGISTER_BINDING(Random, INTERNAL_get_insideUnitSphere, Random_INTERNAL_get_insideUnitSphere)
VELMO_REGISTER_BINDING(RectOffset, Init, RectOffset_Init)
VELMO_REGISTER_BINDING(RectOffset, Cleanup, RectOffset_Cleanup)
VELMO_REGISTER_BINDING(RectOffset, get_left, RectOffset_get_left)
VELMO_REGISTER_BINDING(RectOffset, set_left, RectOffset_set_left)
VELMO_REGISTER_BINDING(RectOffset, get_right, RectOffset_get_right)
VELMO_REGISTER_BINDING(RectOffset, set_right, RectOffset_set_right)
VELMO_REGISTER_BINDING(RectOffset, get_top, RectOffset_get_top)
VELMO_REGISTER_BINDING(RectOffset, set_top, RectOffset_set_top)
VELMO_REGISTER_BINDING(RectOffset, get_bottom, RectOffset_get_bottom)
VELMO_REGISTER_BINDING(RectOffset, set_bottom, RectOffset_set_bottom)
VELMO_REGISTER_BINDING(RectOffset, get_horizontal, RectOffset_get_horizontal)
VELMO_REGISTER_BINDING(RectOffset, get_vertical, RectOffset_get_vertical)
VELMO_REGISTER_BINDING(Vector3, INTERNAL_CALL_Slerp, Vector3_INTERNAL_CALL_Slerp)
VELMO_REGISTER_BINDING(Vector3, INTERNAL_CALL_RotateTowards, Vector3_INTERNAL_CALL_RotateTowards)
