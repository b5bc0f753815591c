#pragma once
// The gameplay's numeric helpers: MathUtil (random values and vectors,
// remapping, soft clamps, per-component vector work, semitone pitches,
// ranges, layer masks and collider tests), Vector2RangeUtil (a Vector2 as
// the range [x, y) or as a 2-D vector) and Vector3Util.
//
// Every draw comes from the engine's global generator (Random.Range, float
// form, both ends included), so results follow its sequence; the order of
// draws inside each helper is part of its behaviour. PitchFromSemitones is
// powf(1.05946f, n): 12 semitones give 1.99993, not 2.
//
// Some rooms' code knows these under other names: RangeSide is
// RangeCompare, IntRangeArray MakeIndexArray, DebugDrawLine DebugDrawHook,
// RandomOffset RandomDirectionWithLength; RandomBetween, RangeContains and
// RangeCompare also take the range as (min, max).

#include <cstdint>

#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class Collider;
class Material;
class Renderer;
class YieldInstruction;
} // namespace VelmoEngine

namespace Game
{
class MathUtil : public XentraObject
{
public:
    // One parameterless wait (the end of the frame), yielded by coroutines
    // that wait one step without making a wait object each time.
    static VelmoEngine::YieldInstruction* sharedWaitInstruction;
    static VelmoEngine::YieldInstruction* SharedWaitInstruction();

    // The four colour properties SetMaterialColors writes, entries 0 to 3.
    static const char* const kMaterialColorNames[4];
};

class Vector2RangeUtil : public XentraObject
{
};

class Vector3Util : public XentraObject
{
};

float RandomSignBiased();
VelmoEngine::Vector3 RandomDirection();
VelmoEngine::Vector3 RandomInExtents(VelmoEngine::Vector3 extents);
VelmoEngine::Vector3 RandomlyScaled(VelmoEngine::Vector3 v, float minFactor);
VelmoEngine::Vector3 RandomUpTo(VelmoEngine::Vector3 v);
VelmoEngine::Vector3 RandomDirectionWithLength(float min, float max);
inline VelmoEngine::Vector3 RandomOffset(float min, float max) { return RandomDirectionWithLength(min, max); }
VelmoEngine::Color RandomColor();
bool HasNaN(VelmoEngine::Vector3 v);
float Remap(float value, float inMin, float inMax, float outMin, float outMax);
float RemapClamped(float value, float inMin, float inMax, float outMin, float outMax);
float DistanceXZ(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b);
void AddSquashStretch(VelmoEngine::Vector3& v, float h, float vertical);
XentraArrayRef<int32_t> MakeIndexArray(int32_t n);
inline XentraArrayRef<int32_t> IntRangeArray(int32_t n) { return MakeIndexArray(n); }
float PitchFromSemitones(int32_t n);
VelmoEngine::Vector3 ZeroNegatives(VelmoEngine::Vector3 v);
float EdgeDampedLerp(float centre, float value, float min, float max, float width);
float SoftClampMax(float value, float max, float softness);
float SoftClamp(float value, float min, float max, float softness);
float SoftClampRange(float value, float min, float max, float lowSoftness, float highSoftness);
VelmoEngine::Vector3 DivideComponents(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b);
VelmoEngine::Vector3 ClampComponents(VelmoEngine::Vector3 v, float min, float max);
VelmoEngine::Vector3 LerpVectorUnclamped(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b, float t);
VelmoEngine::Vector3 Vector3LerpPerAxis(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b, VelmoEngine::Vector3 t);
float LerpClamped(float a, float b, float t);
float SignOrZero(float value);
XentraArrayRef<VelmoEngine::Material*> SetMaterialColors(VelmoEngine::Renderer* renderer, XentraArrayRef<VelmoEngine::Color32> colors);
float DistanceToRay(VelmoEngine::Ray ray, VelmoEngine::Vector3 point);
inline void DebugDrawHook(VelmoEngine::Vector3, VelmoEngine::Vector3, VelmoEngine::Color, bool) {}
inline void DebugDrawLine(VelmoEngine::Vector3 a, VelmoEngine::Vector3 b, VelmoEngine::Color c, bool f) { DebugDrawHook(a, b, c, f); }
bool RaycastCollider(VelmoEngine::Collider* collider, VelmoEngine::Ray ray);
bool LayerMaskContains(int32_t mask, int32_t layer);
float ClampSymmetric(float value, float limit);

// The semitone pitch with a fractional count (the music's notes).
float NotePitchFromSemitones(float semitones);

// Vector2RangeUtil: a range is (min, max) in (x, y).
float RandomBetween(VelmoEngine::Vector2 range);
inline float RandomBetween(float min, float max) { return RandomBetween(VelmoEngine::Vector2{min, max}); }
VelmoEngine::Vector2 RotateClockwise(VelmoEngine::Vector2 v);
float CrossSign(VelmoEngine::Vector2 a, VelmoEngine::Vector2 b);
float Cross2D(VelmoEngine::Vector2 a, VelmoEngine::Vector2 b);
bool RangeContains(VelmoEngine::Vector2 range, float value);
inline bool RangeContains(float min, float max, float value) { return RangeContains(VelmoEngine::Vector2{min, max}, value); }
int32_t RangeCompare(VelmoEngine::Vector2 range, float value);
inline int32_t RangeCompare(float min, float max, float value) { return RangeCompare(VelmoEngine::Vector2{min, max}, value); }
inline int32_t RangeSide(float min, float max, float value) { return RangeCompare(VelmoEngine::Vector2{min, max}, value); }

// Vector3Util.
float LengthXZ(VelmoEngine::Vector3 v);
inline VelmoEngine::Vector3 PassThrough(VelmoEngine::Vector3 v) { return v; }

void RegisterGameMathClasses(XentraImage* image);
} // namespace Game
