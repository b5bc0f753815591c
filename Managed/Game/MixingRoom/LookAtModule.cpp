/*
 * Steers a character's joints toward a target for a limited time. The LookAt calls just store a
 * request; the work happens in UpdateLook, where ComputeAngles turns the target into a yaw and
 * pitch, the current angles follow them gradually, and ApplyToJoints adds the result to the
 * joints. When the hold time has run out the wanted angles become zero, so the look eases back
 * instead of snapping. A new request overwrites the previous one, and the smoothed angles carry
 * over, so a change of target is gradual too.
 */
#include "Managed/Game/MixingRoom/LookAtModule.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
constexpr float kRad2Deg = 57.29578f;
} // namespace

void LookAtModule::Ctor()
{
    speed = 5.0f;
    weight = 1.0f;
}

void LookAtModule::LookAtTransform(Transform* t, int32_t keepTarget, float hold)
{
    LookAtTransformOffset(t, keepTarget, Vector3{}, hold);
}

void LookAtModule::LookAtTransformOffset(Transform* t, int32_t keepTarget, Vector3 offset, float hold)
{
    // Mode 1 follows a transform, mode 2 a fixed point. The hold time must be positive even when
    // keepTarget is set, because ComputeAngles tests it before it looks at keep.
    mode = 1;
    target = t;
    holdTime = hold;
    keep = keepTarget;
    targetOffset = offset;
}

void LookAtModule::LookAtPoint(int32_t keepTarget, Vector3 point, float hold)
{
    mode = 2;
    targetPoint = point;
    holdTime = hold;
    keep = keepTarget;
}

void LookAtModule::SetWeight(float value) { weight = Mathf::Clamp01(value); }

void LookAtModule::UpdateLook()
{
    // At zero weight the module pauses entirely: the hold time stops counting down, and the angles
    // and isLooking keep their last values until the weight rises again.
    if (weight <= 0.0f)
        return;
    ComputeAngles(&targetYaw, &targetPitch);
    // The share of the remaining gap closed this frame: at speed 5 and a frame of 0.02 s it is
    // 0.1, so a yaw of 0 heading for 0.5 reaches 0.05.
    const float t = VelmoEngine::Time::get_deltaTime() * speed;
    yaw = Mathf::Lerp(yaw, targetYaw, t);
    pitch = Mathf::Lerp(pitch, targetPitch, t);
    ApplyToJoints(yaw, pitch);
}

void LookAtModule::ComputeAngles(float* outYaw, float* outPitch)
{
    if (holdTime <= 0.0f)
    {
        *outYaw = *outPitch = 0.0f;
        isLooking = false;
        return;
    }
    // Starting from the last known position lets the head go on looking at the place where a
    // target was destroyed or switched off. In that case countDown stays true, so even a kept
    // target is given up once the hold time is spent.
    Vector3 p = lastTargetPosition;
    bool countDown = true;
    if (mode == 1 && Object::op_Implicit(target) && target->get_gameObject()->get_activeSelf())
    {
        p = lastTargetPosition = target->get_position() + targetOffset;
        // A nonzero keep freezes the hold time for as long as the target is live and active.
        countDown = keep == 0;
    }
    else if (mode == 2)
    {
        p = lastTargetPosition = targetPoint;
        countDown = keep == 0;
    }
    if (countDown)
        holdTime = Mathf::Max(0.0f, holdTime - VelmoEngine::Time::get_deltaTime());
    const Vector3 d = p - Required(head)->get_position();
    // The facing is subtracted from the direction component by component.
    const Vector3 f = Required(component)->get_forward();
    *outYaw = std::atan2(d.x - f.x, d.z - f.z) * kRad2Deg / 90.0f;
    *outPitch = std::atan2(d.y - f.y, d.z - f.z) * kRad2Deg / -90.0f;
    isLooking = true;
}

void LookAtModule::ApplyToJoints(float y, float p)
{
    for (uint32_t i = 0; joints && i < joints.Length(); ++i)
    {
        LookAtJoint* entry = Required(joints.At(static_cast<int32_t>(i)));
        if (entry->disabled)
            continue;
        const float a = CurveEvaluate(entry->yawCurve, y);
        const float b = CurveEvaluate(entry->pitchCurve, p);
        Quaternion q;
        // Modes 2 and 3 put the yaw curve's angle on the z axis and the pitch curve's on x, with
        // signs mirrored between the two; other modes turn yaw about y. Blending from identity
        // makes weight 0.5 give about half the turn.
        if (entry->axisMode == 2)
            q = Quaternion::Lerp(Quaternion::get_identity(), Quaternion::Euler(-b, 0.0f, a), weight);
        else if (entry->axisMode == 3)
            q = Quaternion::Lerp(Quaternion::get_identity(), Quaternion::Euler(b, 0.0f, -a), weight);
        else
            q = Quaternion::Slerp(Quaternion::get_identity(), Quaternion::Euler(b, a, 0.0f), weight);
        Transform* joint = Required(entry->joint);
        // The turn is multiplied onto the rotation found here, so the pose has to be written
        // afresh before each call; otherwise the turns would add up frame after frame.
        joint->set_rotation(joint->get_rotation() * q);
    }
}

void RegisterLookAtModuleClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks the state worked out while running as not serialized; speed, head and joints go
    // without this mark.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<LookAtJoint, XentraObject>(image, "", "LookAtJoint", serializable)
        .Field("joint", &LookAtJoint::joint)
        .Field("yawCurve", &LookAtJoint::yawCurve)
        .Field("pitchCurve", &LookAtJoint::pitchCurve)
        .Field("disabled", &LookAtJoint::disabled)
        .Field("axisMode", &LookAtJoint::axisMode);
    OwnerComponentModule<Transform>::RegisterClass(image, "OwnerComponentModule`1<Transform>");
    using T = LookAtModule;
    XentraClassBuilder<T, OwnerComponentModule<Transform> >(image, "", "LookAtModule", serializable)
        .Field("speed", &T::speed)
        .Field("targetYaw", &T::targetYaw, runtime)
        .Field("targetPitch", &T::targetPitch, runtime)
        .Field("yaw", &T::yaw, runtime)
        .Field("pitch", &T::pitch, runtime)
        .Field("mode", &T::mode, runtime)
        .Field("targetPoint", &T::targetPoint, runtime)
        .Field("target", &T::target, runtime)
        .Field("targetOffset", &T::targetOffset, runtime)
        .Field("lastTargetPosition", &T::lastTargetPosition, runtime)
        .Field("holdTime", &T::holdTime, runtime)
        .Field("keep", &T::keep, runtime)
        .Field("weight", &T::weight, runtime)
        .Field("isLooking", &T::isLooking, runtime)
        .Field("head", &T::head)
        .Field("joints", &T::joints)
        .Constructor(&T::Ctor)
        .Method("OnAttachHook", &T::OnAttachHook, slot)
        .Method("OnUpdate2Hook", &T::OnUpdate2Hook, slot)
        .Method("LookAtTransform", &T::LookAtTransform)
        .Method("LookAtTransformOffset", &T::LookAtTransformOffset)
        .Method("LookAtPoint", &T::LookAtPoint)
        .Method("SetWeight", &T::SetWeight)
        .Method("get_IsLooking", &T::get_IsLooking)
        .Method("UpdateLook", &T::UpdateLook)
        .Method("ComputeAngles", &T::ComputeAngles)
        .Method("ApplyToJoints", &T::ApplyToJoints);
}
} // namespace Game
