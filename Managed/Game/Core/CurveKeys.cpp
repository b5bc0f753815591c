/*
 * Answers questions about the ends of animation curves and moves a transform by offsets gathered
 * from several callers. The curve queries are free functions, three of which are registered under
 * the managed class CurveKeys. The accumulator works in order: Capture stores the local pose and
 * resets the sums, AddOffsets adds to them, Apply writes pose plus weighted sums, and Restore
 * writes the stored pose back. Apply and Restore raise the null-reference error if no target was
 * captured.
 */
#include "Managed/Game/Core/CurveKeys.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"

namespace Game
{
using VelmoEngine::CurveMembers;

float CurveEvaluate(VelmoEngine::AnimationCurve* curve, float t)
{
    if (!curve)
        RaiseNullReference();
    return CurveMembers::Evaluate(curve, t);
}

float CurveGetEndTime(VelmoEngine::AnimationCurve* curve)
{
    if (!curve)
        RaiseNullReference();
    if (CurveMembers::get_length(curve) == 0)
        return 0.0f;
    // Key indices start at 0, so a curve with three keys is read at index 2. The empty case has to
    // leave first, or the index would be -1.
    return CurveMembers::GetKey(curve, CurveMembers::get_length(curve) - 1).m_Time;
}

float CurveGetEndValue(VelmoEngine::AnimationCurve* curve)
{
    if (!curve)
        RaiseNullReference();
    if (CurveMembers::get_length(curve) == 0)
        return 0.0f;
    XentraArrayRef<VelmoEngine::Keyframe> keys = CurveMembers::get_keys(curve);
    return keys.At(static_cast<int32_t>(keys.Length()) - 1).m_Value;
}

float CurveGetStartValue(VelmoEngine::AnimationCurve* curve)
{
    if (!curve)
        RaiseNullReference();
    if (CurveMembers::get_length(curve) == 0)
        return 0.0f;
    return CurveMembers::get_keys(curve).At(0).m_Value;
}

// Besides storing the pose, this clears the sums to their neutral values: zero, identity and one.
// In this class nothing else clears them, so offsets from earlier calls stay in the sums until the
// next Capture.
void TransformOffsetAccumulator::Capture(VelmoEngine::Transform* transform)
{
    if (!VelmoEngine::Object::op_Implicit(transform))
        RaiseNullReference();
    target = transform;
    baseScale = transform->get_localScale();
    baseRotation = transform->get_localRotation();
    basePosition = transform->get_localPosition();
    positionOffset = VelmoEngine::Vector3::zeroVector;
    rotationOffset = VelmoEngine::Quaternion::identityQuaternion;
    scaleFactor = VelmoEngine::Vector3::oneVector;
}

void TransformOffsetAccumulator::AddOffsets(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation, VelmoEngine::Vector3 scale)
{
    // Positions add up and scales multiply per axis, so two scales of 2 give 4. Rotations are
    // multiplied on the right, so the order of the callers matters for them.
    positionOffset = positionOffset + position;
    rotationOffset = rotationOffset * rotation;
    scaleFactor = VelmoEngine::Vector3::Scale(scaleFactor, scale);
}

// Works on each axis alone: (-1, 2, 0) becomes (0, 2, 0).
VelmoEngine::Vector3 TransformOffsetAccumulator::ClampNonNegative(VelmoEngine::Vector3 v)
{
    return {v.x < 0.0f ? 0.0f : v.x, v.y < 0.0f ? 0.0f : v.y, v.z < 0.0f ? 0.0f : v.z};
}

// Always starts from the captured pose and not from the current one, so repeated calls with the
// same sums do not pile up. The weight drives position and rotation, while scale has its own
// weight per axis.
void TransformOffsetAccumulator::Apply(float weight, VelmoEngine::Vector3 scaleWeight)
{
    if (!VelmoEngine::Object::op_Implicit(target))
        RaiseNullReference();
    // Blends from one, the neutral factor, towards the summed factor. With a factor of 1.5 and a
    // scale weight of 0.5, s is 1.25, and a base scale of 2 then becomes 2.5 in the multiplying
    // mode.
    const VelmoEngine::Vector3 s = Vector3LerpPerAxis(VelmoEngine::Vector3::oneVector, scaleFactor, scaleWeight);
    const VelmoEngine::Vector3 scale = additiveScale ? baseScale + s : VelmoEngine::Vector3::Scale(baseScale, s);
    target->set_localScale(ClampNonNegative(scale));
    // The position blend is unclamped, so a weight of 1.5 moves the target one and a half times
    // the summed offset.
    target->set_localPosition(basePosition + VelmoEngine::Vector3::LerpUnclamped(VelmoEngine::Vector3::zeroVector, positionOffset, weight));
    target->set_localRotation(baseRotation * VelmoEngine::Quaternion::Lerp(VelmoEngine::Quaternion::identityQuaternion, rotationOffset, weight));
}

void TransformOffsetAccumulator::Restore()
{
    if (!VelmoEngine::Object::op_Implicit(target))
        RaiseNullReference();
    target->set_localScale(baseScale);
    target->set_localRotation(baseRotation);
    target->set_localPosition(basePosition);
}

void RegisterCurveKeyClasses(XentraImage* image)
{
    XentraClassBuilder<TransformOffsetAccumulator, XentraObject>(image, "", "TransformOffsetAccumulator")
        .Field("target", &TransformOffsetAccumulator::target)
        .Field("basePosition", &TransformOffsetAccumulator::basePosition)
        .Field("baseRotation", &TransformOffsetAccumulator::baseRotation)
        .Field("baseScale", &TransformOffsetAccumulator::baseScale)
        .Field("positionOffset", &TransformOffsetAccumulator::positionOffset)
        .Field("rotationOffset", &TransformOffsetAccumulator::rotationOffset)
        .Field("scaleFactor", &TransformOffsetAccumulator::scaleFactor)
        .Field("additiveScale", &TransformOffsetAccumulator::additiveScale)
        .Method("Capture", &TransformOffsetAccumulator::Capture)
        .Method("AddOffsets", &TransformOffsetAccumulator::AddOffsets)
        .Method("Apply", &TransformOffsetAccumulator::Apply)
        .Method("Restore", &TransformOffsetAccumulator::Restore)
        .Method("ClampNonNegative", &TransformOffsetAccumulator::ClampNonNegative);
    // Abstract and sealed together make this a static class on the managed side: it cannot be
    // instantiated and only carries the functions.
    XentraClassBuilder<CurveKeys, XentraObject>(image, "", "CurveKeys", kXentraTypeAttrPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
        .Method("CurveGetEndTime", &CurveGetEndTime)
        .Method("CurveGetEndValue", &CurveGetEndValue)
        .Method("CurveGetStartValue", &CurveGetStartValue);
}
} // namespace Game
