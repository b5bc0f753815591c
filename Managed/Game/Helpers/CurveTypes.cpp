/*
 * Samples two or three animation curves together as one vector and builds such curve sets from
 * code. Evaluate takes curve time directly, while EvaluateNormalized turns a 0 to 1 position into
 * curve time through the cached length and then calls Evaluate. The New functions allocate through
 * Constructed, which runs the object's Ctor, and CurveTriple's Ctor in turn builds its curves with
 * NewFlatCurve. Allocation failures raise the out-of-memory error instead of returning null.
 */
#include "Managed/Game/Helpers/CurveTypes.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Mathf.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Allocation and construction are separate steps here, so T must have a Ctor that takes no
// arguments. Vector2Curve and Vector3Curve come back with null curves, which the caller has to
// assign; CurveTriple comes back with its curves made.
template<class T>
T* Constructed()
{
    T* object = xentra_new<T>();
    if (!object)
        xentra_raise_out_of_memory();
    object->Ctor();
    return object;
}

// A component whose flag is off ignores the amplitude: 0.5 with scale 3 gives 1.5 when flagged and
// 0.5 when not.
float Scaled(float value, bool flag, float scale) { return value * (flag ? scale : 1.0f); }
} // namespace

// The keys pointer must hold at least count rows of (time, value), since the length can't be
// checked here. The rows are read during the call and the pointer is not kept.
VelmoEngine::AnimationCurve* NewFlatCurve(const float (*keys)[2], int count)
{
    XentraArrayRef<VelmoEngine::Keyframe> array{xentra_array_new(XentraClassBinding<VelmoEngine::Keyframe>::klass, count)};
    if (!array)
        xentra_raise_out_of_memory();
    for (int i = 0; i < count; ++i)
        array.At(i).Ctor(keys[i][0], keys[i][1]);
    VelmoEngine::AnimationCurve* curve = xentra_new<VelmoEngine::AnimationCurve>();
    if (!curve)
        xentra_raise_out_of_memory();
    // The key array has to be filled before this call, which hands it to the curve's constructor.
    VelmoEngine::CurveMembers::CtorWithKeys(curve, array);
    return curve;
}

Vector2 Vector2Curve::Evaluate(float t, float scale)
{
    return {Scaled(CurveEvaluate(xCurve, t), scaleX, scale), Scaled(CurveEvaluate(yCurve, t), scaleY, scale)};
}

Vector3 Vector2Curve::EvaluateAsVector3(float t, float scale)
{
    const Vector2 v = Evaluate(t, scale);
    // The z component reuses the finished x, so it follows scaleX as well as xCurve.
    return {v.x, v.y, v.x};
}

Vector2 Vector2Curve::EvaluateNormalized(float t, float scale)
{
    // -1 marks a length not yet worked out. To make edited curves count, set cachedDuration back
    // to -1.
    if (cachedDuration == -1.0f)
        cachedDuration = GetDuration();
    // With a length of 2, t = 0.25 samples at time 0.5. Clamping means t below 0 reads the start
    // and t above 1 reads the end.
    return Evaluate(Mathf::Clamp01(t) * cachedDuration, scale);
}

// The longer curve sets the length, so a shorter one is also sampled past its own last key. This
// works the length out afresh and leaves cachedDuration alone.
float Vector2Curve::GetDuration() { return Mathf::Max(CurveGetEndTime(xCurve), CurveGetEndTime(yCurve)); }

Vector3 Vector3Curve::Evaluate(float t, float scale)
{
    return {Scaled(CurveEvaluate(xCurve, t), scaleX, scale), Scaled(CurveEvaluate(yCurve, t), scaleY, scale),
            Scaled(CurveEvaluate(zCurve, t), scaleZ, scale)};
}

Vector3 Vector3Curve::EvaluateNormalized(float t, float scale)
{
    // The same -1 marker as in Vector2Curve; the length is kept per object.
    if (cachedDuration == -1.0f)
        cachedDuration = GetDuration();
    return Evaluate(Mathf::Clamp01(t) * cachedDuration, scale);
}

float Vector3Curve::GetDuration()
{
    return Mathf::Max(Mathf::Max(CurveGetEndTime(xCurve), CurveGetEndTime(yCurve)), CurveGetEndTime(zCurve));
}

void CurveTriple::Ctor()
{
    static const float kEase[2][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Each axis gets its own curve object, so changing one later leaves the other two as they
    // were.
    xCurve = NewFlatCurve(kEase, 2);
    yCurve = NewFlatCurve(kEase, 2);
    zCurve = NewFlatCurve(kEase, 2);
}

Vector3 CurveTriple::Evaluate(float t) { return {CurveEvaluate(xCurve, t), CurveEvaluate(yCurve, t), CurveEvaluate(zCurve, t)}; }

Vector2Curve* NewVector2Curve() { return Constructed<Vector2Curve>(); }
Vector3Curve* NewVector3Curve() { return Constructed<Vector3Curve>(); }
CurveTriple* NewCurveTriple() { return Constructed<CurveTriple>(); }

void RegisterCurveTypeClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<Vector2Curve, XentraObject>(image, "", "Vector2Curve", serializable)
        .Field("xCurve", &Vector2Curve::xCurve)
        .Field("scaleX", &Vector2Curve::scaleX)
        .Field("yCurve", &Vector2Curve::yCurve)
        .Field("scaleY", &Vector2Curve::scaleY)
        .Field("cachedDuration", &Vector2Curve::cachedDuration, kXentraFieldPrivate)
        .Constructor(&Vector2Curve::Ctor)
        .Method("Evaluate", &Vector2Curve::Evaluate)
        .Method("EvaluateAsVector3", &Vector2Curve::EvaluateAsVector3)
        .Method("EvaluateNormalized", &Vector2Curve::EvaluateNormalized)
        .Method("GetDuration", &Vector2Curve::GetDuration)
        .Method("get_Duration", &Vector2Curve::get_Duration);
    XentraClassBuilder<Vector3Curve, XentraObject>(image, "", "Vector3Curve", serializable)
        .Field("xCurve", &Vector3Curve::xCurve)
        .Field("scaleX", &Vector3Curve::scaleX)
        .Field("yCurve", &Vector3Curve::yCurve)
        .Field("scaleY", &Vector3Curve::scaleY)
        .Field("zCurve", &Vector3Curve::zCurve)
        .Field("scaleZ", &Vector3Curve::scaleZ)
        .Field("cachedDuration", &Vector3Curve::cachedDuration, kXentraFieldPrivate)
        .Constructor(&Vector3Curve::Ctor)
        .Method("Evaluate", &Vector3Curve::Evaluate)
        .Method("EvaluateNormalized", &Vector3Curve::EvaluateNormalized)
        .Method("GetDuration", &Vector3Curve::GetDuration)
        .Method("get_Duration", &Vector3Curve::get_Duration);
    XentraClassBuilder<CurveTriple, XentraObject>(image, "", "CurveTriple", serializable)
        .Field("xCurve", &CurveTriple::xCurve)
        .Field("yCurve", &CurveTriple::yCurve)
        .Field("zCurve", &CurveTriple::zCurve)
        .Constructor(&CurveTriple::Ctor)
        .Method("Evaluate", &CurveTriple::Evaluate);
}
} // namespace Game
