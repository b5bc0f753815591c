/*
 * Supplies stateless helpers for random values, remapping, soft limits, vectors, layers and
 * material colours, and registers them for managed code under three static classes. Most are pure
 * functions of their arguments; the random ones draw from the engine's shared generator, so the
 * number and order of their draws affect later results. The one piece of kept state is the shared
 * wait instruction, made on first use. Several helpers build on others, such as the soft clamps,
 * which share SoftUpper.
 */
#include "Managed/Game/Helpers/GameMath.h"

#include <cmath>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/YieldInstructions.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Random;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

VelmoEngine::YieldInstruction* MathUtil::sharedWaitInstruction = nullptr;
// The order matters: SetMaterialColors pairs entry k with colour k.
const char* const MathUtil::kMaterialColorNames[4] = {"_ColorA", "_ColorB", "_ColorC", "_ColorD"};

// One object serves every caller, which saves an allocation per wait. Callers must treat it as
// shared.
VelmoEngine::YieldInstruction* MathUtil::SharedWaitInstruction()
{
    if (!sharedWaitInstruction)
    {
        sharedWaitInstruction = xentra_new<VelmoEngine::WaitForEndOfFrame>();
        if (!sharedWaitInstruction)
            xentra_raise_out_of_memory();
    }
    return sharedWaitInstruction;
}

float RandomSignBiased()
{
    const float r = Random::Range(0.0f, 1.0f);
    // The result is -1 only when r is above 0.75, so about one call in four gives -1 and the rest
    // give 1.
    return 2.0f * r - 1.0f > 0.5f ? -1.0f : 1.0f;
}

// The point is drawn from a cube and then normalized, so directions toward the cube's corners come
// up more often than those along its axes.
Vector3 RandomDirection()
{
    const float x = Random::Range(-1.0f, 1.0f);
    const float y = Random::Range(-1.0f, 1.0f);
    const float z = Random::Range(-1.0f, 1.0f);
    return Vector3{x, y, z}.get_normalized();
}

Vector3 RandomInExtents(Vector3 v)
{
    const float x = Random::Range(-v.x, v.x);
    const float y = Random::Range(-v.y, v.y);
    const float z = Random::Range(-v.z, v.z);
    return {x, y, z};
}

// Each axis draws its own factor, so the direction can change as well as the length. With
// minFactor 0.5, (4, 2, 0) gives x from 2 to 4, y from 1 to 2 and z 0.
Vector3 RandomlyScaled(Vector3 v, float minFactor)
{
    const float x = v.x * Random::Range(minFactor, 1.0f);
    const float y = v.y * Random::Range(minFactor, 1.0f);
    const float z = v.z * Random::Range(minFactor, 1.0f);
    return {x, y, z};
}

Vector3 RandomUpTo(Vector3 v)
{
    const float x = Random::Range(0.0f, v.x);
    const float y = Random::Range(0.0f, v.y);
    const float z = Random::Range(0.0f, v.z);
    return {x, y, z};
}

Vector3 RandomDirectionWithLength(float min, float max)
{
    const Vector3 direction = RandomDirection();
    // Signs are dropped from the bounds, so -2 and 5 give a length between 2 and 5. The direction
    // is drawn before the length.
    return direction * Random::Range(std::fabs(min), std::fabs(max));
}

Color RandomColor()
{
    const float r = Random::Range(0.0f, 1.0f);
    const float g = Random::Range(0.0f, 1.0f);
    const float b = Random::Range(0.0f, 1.0f);
    return {r, g, b, 1.0f};
}

bool HasNaN(Vector3 v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// Values outside the input range carry on along the same line: 15 from 0..10 to 0..1 gives 1.5.
// inMin and inMax must differ, as their difference is the divisor.
float Remap(float value, float inMin, float inMax, float outMin, float outMax)
{
    return (value - inMin) / (inMax - inMin) * (outMax - outMin) + outMin;
}

// outMin must not exceed outMax, because they also serve as the clamp's limits. To reverse a
// mapping, swap the input ends instead: 2 from 10..0 to 0..1 gives 0.8.
float RemapClamped(float value, float inMin, float inMax, float outMin, float outMax)
{
    return Mathf::Clamp(Remap(value, inMin, inMax, outMin, outMax), outMin, outMax);
}

float DistanceXZ(Vector3 a, Vector3 b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

void AddSquashStretch(Vector3& v, float h, float vertical)
{
    v.x += h;
    v.y += vertical;
    v.z += h;
}

// For n = 3 the array is 0, 1, 2.
XentraArrayRef<int32_t> MakeIndexArray(int32_t n)
{
    XentraArrayRef<int32_t> a{xentra_array_new(xentra_core_classes().int32, n)};
    if (!a)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < n; ++i)
        a.At(i) = i;
    return a;
}

// The base is the twelfth root of two, rounded, so 12 semitones give very nearly 2 and -12 very
// nearly 0.5.
float PitchFromSemitones(int32_t n) { return std::pow(1.05946f, static_cast<float>(n)); }

float NotePitchFromSemitones(float semitones) { return std::pow(1.05946f, semitones); }

Vector3 ZeroNegatives(Vector3 v)
{
    // NaN compares false, so it stays.
    return {v.x <= 0.0f ? 0.0f : v.x, v.y <= 0.0f ? 0.0f : v.y, v.z <= 0.0f ? 0.0f : v.z};
}

// Follows value but pulls the result back to centre as value nears a limit. With centre 0, limits
// -10 and 10 and width 4, 5 stays 5, 8 gives 4, and 10 or more gives 0. The width must be above 0.
float EdgeDampedLerp(float centre, float value, float min, float max, float width)
{
    const float c = Mathf::Clamp(value, min, max);
    // The limit on value's side of the centre is the one that damps it.
    const float edge = value - centre < 0.0f ? min : max;
    return centre + Mathf::Lerp(0.0f, c - centre, std::fabs(c - edge) / width);
}

namespace
{
// Steps 2 and 3 of the soft clamp: the upper shoulder.
float SoftUpper(float value, float max, float softness)
{
    // u is how far value has gone past max - softness, where the shoulder begins.
    const float u = value - max + softness;
    if (u <= 0.0f)
        return value;
    // The curve leaves the straight part with the same value and slope and approaches max without
    // passing it. With max 10 and softness 2, 8 stays 8 and 10 gives about 9.26. A softness of 0
    // works as a hard limit, since the exponential then falls to 0.
    return max - softness + (1.0f - std::exp(-u / softness)) * softness;
}
} // namespace

float SoftClampMax(float value, float max, float softness) { return SoftUpper(value, max, softness); }

// The low shoulder mirrors the upper one: with min 0 and lowSoftness 2, a value of 0 gives about
// 0.74. The low branch returns without looking at max, so min + lowSoftness must not exceed max -
// highSoftness, or the result jumps where the branches meet.
float SoftClampRange(float value, float min, float max, float lowSoftness, float highSoftness)
{
    const float d = value - min - lowSoftness;
    if (d < 0.0f)
        return min + lowSoftness - (1.0f - std::exp(d / lowSoftness)) * lowSoftness;
    return SoftUpper(value, max, highSoftness);
}

float SoftClamp(float value, float min, float max, float softness) { return SoftClampRange(value, min, max, softness, softness); }

// There is no test for zero, so each component of b must be non-zero for a finite result.
Vector3 DivideComponents(Vector3 a, Vector3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }

Vector3 ClampComponents(Vector3 v, float min, float max)
{
    return {Mathf::Clamp(v.x, min, max), Mathf::Clamp(v.y, min, max), Mathf::Clamp(v.z, min, max)};
}

// t is not limited: t = 1.5 goes half the distance again past b.
Vector3 LerpVectorUnclamped(Vector3 a, Vector3 b, float t)
{
    return {Mathf::LerpUnclamped(a.x, b.x, t), Mathf::LerpUnclamped(a.y, b.y, t), Mathf::LerpUnclamped(a.z, b.z, t)};
}

Vector3 Vector3LerpPerAxis(Vector3 a, Vector3 b, Vector3 t)
{
    return {Mathf::LerpUnclamped(a.x, b.x, t.x), Mathf::LerpUnclamped(a.y, b.y, t.y), Mathf::LerpUnclamped(a.z, b.z, t.z)};
}

float LerpClamped(float a, float b, float t) { return Mathf::Lerp(a, b, t); }

// Values close to zero count as 0, so rounding noise doesn't pick a sign.
float SignOrZero(float value) { return Mathf::Approximately(value, 0.0f) ? 0.0f : Mathf::Sign(value); }

XentraArrayRef<VelmoEngine::Material*> SetMaterialColors(VelmoEngine::Renderer* renderer, XentraArrayRef<VelmoEngine::Color32> colors)
{
    if (!VelmoEngine::Object::op_Implicit(renderer) || !colors)
        RaiseNullReference();
    // Checked before any material is touched, so a short array changes nothing. Entries after the
    // fourth are ignored.
    if (colors.Length() < 4)
        RaiseIndexOutOfRange();
    XentraArrayRef<VelmoEngine::Material*> materials = renderer->get_materials();
    for (uint32_t i = 0; i < materials.Length(); ++i)
    {
        VelmoEngine::Material* m = materials.At(static_cast<int32_t>(i));
        // An empty slot raises partway through, when the materials before it already have their
        // new colours.
        if (!VelmoEngine::Object::op_Implicit(m))
            RaiseNullReference();
        for (int32_t k = 0; k < 4; ++k)
        {
            const VelmoEngine::Color32 c = colors.At(k);
            // Byte channels become 0 to 1 floats, so 255 gives 1.
            m->SetColor(xentra_string_new(MathUtil::kMaterialColorNames[k]), Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
        }
    }
    return materials;
}

// The length of the cross product is the distance only when the ray's direction has length 1. It
// measures to the whole line, including the part behind the origin: from the origin along z, the
// point (3, 0, -5) is 3 away.
float DistanceToRay(VelmoEngine::Ray ray, Vector3 point) { return Vector3::Cross(ray.m_Direction, point - ray.m_Origin).get_magnitude(); }

bool RaycastCollider(VelmoEngine::Collider* collider, VelmoEngine::Ray ray)
{
    if (!VelmoEngine::Object::op_Implicit(collider))
        RaiseNullReference();
    VelmoEngine::RaycastHit hit{};
    // Hits farther than 100 units count as misses, and the hit details are dropped.
    return collider->Raycast(ray, &hit, 100.0f);
}

// Masking with 31 keeps the shift in range, so layer 33 tests the same bit as layer 1. The
// comparison is with 0, not above 0, because layer 31 is the sign bit.
bool LayerMaskContains(int32_t mask, int32_t layer) { return ((1 << (layer & 31)) & mask) != 0; }

// The limit's sign is ignored, so -3 and 3 both allow -3 to 3.
float ClampSymmetric(float value, float limit) { return Mathf::Clamp(value, -std::fabs(limit), std::fabs(limit)); }

float RandomBetween(Vector2 range) { return Random::Range(range.x, range.y); }

// With y up, (0, 1) becomes (1, 0).
Vector2 RotateClockwise(Vector2 v) { return {v.y, -v.x}; }

// The sign is the reverse of the usual a.x * b.y - a.y * b.x: positive means b lies clockwise of a
// with y up, so (0, 1) and (1, 0) give 1.
float Cross2D(Vector2 a, Vector2 b) { return a.y * b.x - a.x * b.y; }

float CrossSign(Vector2 a, Vector2 b) { return Mathf::Sign(Cross2D(a, b)); }

// The upper end is left out, so the ranges 2..5 and 5..8 don't both claim 5.
bool RangeContains(Vector2 range, float value) { return range.x <= value && value < range.y; }

// Uses the same half-open ends as RangeContains: for 2..5, 2 gives 0 and 5 gives 1. A NaN value
// fails both tests and gives 0, though RangeContains says false.
int32_t RangeCompare(Vector2 range, float value)
{
    if (value < range.x)
        return -1;
    if (value >= range.y)
        return 1;
    return 0;
}

float LengthXZ(Vector3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

namespace
{
void DebugDraw(Vector3 a, Vector3 b, Color c, bool f) { DebugDrawHook(a, b, c, f); }
// Serves both DebugHookA and DebugHookB, which therefore do nothing when called.
void Empty() {}
} // namespace

void RegisterGameMathClasses(XentraImage* image)
{
    // Abstract and sealed together mark a static class, which can be neither instantiated nor
    // derived from.
    const uint32_t statics = kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed;
    XentraClassBuilder<MathUtil, XentraObject>(image, "", "MathUtil", statics)
        .StaticField("sharedWaitInstruction", &MathUtil::sharedWaitInstruction)
        .Method("RandomSignBiased", &RandomSignBiased)
        .Method("RandomDirection", &RandomDirection)
        .Method("RandomInExtents", &RandomInExtents)
        .Method("RandomlyScaled", &RandomlyScaled)
        .Method("RandomUpTo", &RandomUpTo)
        .Method("RandomDirectionWithLength", &RandomDirectionWithLength)
        .Method("RandomColor", &RandomColor)
        .Method("HasNaN", &HasNaN)
        .Method("Remap", &Remap)
        .Method("RemapClamped", &RemapClamped)
        .Method("DistanceXZ", &DistanceXZ)
        .Method("MakeIndexArray", &MakeIndexArray)
        .Method("PitchFromSemitones", &PitchFromSemitones)
        .Method("ZeroNegatives", &ZeroNegatives)
        .Method("EdgeDampedLerp", &EdgeDampedLerp)
        .Method("SoftClampMax", &SoftClampMax)
        .Method("SoftClamp", &SoftClamp)
        .Method("SoftClampRange", &SoftClampRange)
        .Method("DivideComponents", &DivideComponents)
        .Method("ClampComponents", &ClampComponents)
        .Method("LerpVectorUnclamped", &LerpVectorUnclamped)
        .Method("Vector3LerpPerAxis", &Vector3LerpPerAxis)
        .Method("LerpClamped", &LerpClamped)
        .Method("SignOrZero", &SignOrZero)
        .Method("SetMaterialColors", &SetMaterialColors)
        .Method("DistanceToRay", &DistanceToRay)
        .Method("DebugDrawHook", &DebugDraw)
        .Method("DebugHookA", &Empty)
        .Method("DebugHookB", &Empty)
        .Method("RaycastCollider", &RaycastCollider)
        .Method("LayerMaskContains", &LayerMaskContains)
        .Method("ClampSymmetric", &ClampSymmetric)
        .Method("NotePitchFromSemitones", &NotePitchFromSemitones);
    // The casts pick one overload each, since the bare name would be ambiguous. Both overloads
    // keep the same managed name and differ by their parameters.
    XentraClassBuilder<Vector2RangeUtil, XentraObject>(image, "", "Vector2RangeUtil", statics)
        .Method("RandomBetween", static_cast<float (*)(Vector2)>(&RandomBetween))
        .Method("RandomBetween", static_cast<float (*)(float, float)>(&RandomBetween))
        .Method("RotateClockwise", &RotateClockwise)
        .Method("CrossSign", &CrossSign)
        .Method("Cross2D", &Cross2D)
        .Method("RangeContains", static_cast<bool (*)(Vector2, float)>(&RangeContains))
        .Method("RangeContains", static_cast<bool (*)(float, float, float)>(&RangeContains))
        .Method("RangeCompare", static_cast<int32_t (*)(Vector2, float)>(&RangeCompare))
        .Method("RangeCompare", static_cast<int32_t (*)(float, float, float)>(&RangeCompare));
    XentraClassBuilder<Vector3Util, XentraObject>(image, "", "Vector3Util", statics)
        .Method("LengthXZ", &LengthXZ)
        .Method("PassThrough", &PassThrough);
}
} // namespace Game
