/*
 * Turns a head toward a target and moves a module's owner after another. LookAtController records
 * the head's rest pose in Start and blends from it in each LateUpdate. FocusTargetModule is armed
 * by SetTarget, and its update hook then eases the owner toward FocusPoint. The two classes share
 * no state.
 */
#include "Managed/Game/Helpers/FocusAndLook.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

void LookAtController::Start()
{
    // The rest pose is taken once. With no head at this point it stays the identity rotation, even
    // if a head is assigned later.
    if (Object::op_Implicit(head))
        restRotation = head->get_localRotation();
}

void LookAtController::LateUpdate()
{
    if (!Object::op_Implicit(head) || !Object::op_Implicit(target))
        return;
    Vector3 toward = target->get_position() - head->get_position();
    // With both at the same spot there is no direction to look along, so the head keeps its
    // present rotation.
    if (toward.get_sqrMagnitude() <= 0.0f)
        return;
    Transform* parent = head->get_parent();
    // The rest pose is local, so it is carried into world space by the parent's current rotation
    // before blending with a world-space look rotation.
    const Quaternion rest = parent ? parent->get_rotation() * restRotation : restRotation;
    // The blend starts from the rest pose rather than the current rotation, so it doesn't build up
    // over frames. Weight 0 still writes the rest pose over whatever the animation set.
    head->set_rotation(Quaternion::Slerp(rest, Quaternion::LookRotationForward(toward), weight));
}

void LookAtController::SetWeight(float x) { weight = VelmoEngine::Mathf::Clamp01(x); }

void FocusTargetModule::SetTarget(Transform* newTarget, int32_t newFlag, Vector3 newOffset, float newSmoothing)
{
    // Setting a target also switches following on, and nothing moves until the next update.
    mode = 1;
    target = newTarget;
    flag = newFlag;
    offset = newOffset;
    smoothing = newSmoothing;
}

// The offset is added along the world axes and doesn't turn with the target.
Vector3 FocusTargetModule::FocusPoint() { return Required(target)->get_position() + offset; }

void FocusTargetModule::OnUpdateHook()
{
    // The base hook runs in every mode, before the early return.
    BehaviourModule::OnUpdateHook();
    if (mode != 1 || !Object::op_Implicit(target))
        return;
    Transform* t = Required(ownerTransform);
    // An exponential ease that covers about 63 % of the way per smoothing time.
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The share depends on elapsed time, so the ease is independent of frame rate: with smoothing
    // 0.5, one step of 0.5 s or two of 0.25 s both leave about 37 % of the way. A smoothing of 0
    // or less jumps straight to the point and avoids the division.
    const float share = smoothing > 0.0f ? 1.0f - std::exp(-dt / smoothing) : 1.0f;
    t->set_position(Vector3::LerpUnclamped(t->get_position(), FocusPoint(), share));
}

void RegisterFocusAndLookClasses(XentraImage* image)
{
    // The rest rotation is measured at Start, so it is kept out of the serialized data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<LookAtController, VelmoEngine::MonoBehaviour>(image, "", "LookAtController")
        .Field("head", &LookAtController::head)
        .Field("target", &LookAtController::target)
        .Field("weight", &LookAtController::weight)
        .Field("restRotation", &LookAtController::restRotation, hidden)
        .Constructor(&LookAtController::Ctor)
        .Method("Start", &LookAtController::Start)
        .Method("LateUpdate", &LookAtController::LateUpdate)
        .Method("SetWeight", &LookAtController::SetWeight)
        .Method("GetWeight", &LookAtController::GetWeight);
    XentraClassBuilder<FocusTargetModule, BehaviourModule>(image, "", "FocusTargetModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("mode", &FocusTargetModule::mode)
        .Field("target", &FocusTargetModule::target)
        .Field("flag", &FocusTargetModule::flag)
        .Field("offset", &FocusTargetModule::offset)
        .Field("smoothing", &FocusTargetModule::smoothing)
        .Method("OnUpdateHook", &FocusTargetModule::OnUpdateHook, slot)
        .Method("SetTarget", &FocusTargetModule::SetTarget)
        .Method("FocusPoint", &FocusTargetModule::FocusPoint);
}
} // namespace Game
