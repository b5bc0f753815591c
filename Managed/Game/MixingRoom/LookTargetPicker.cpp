/*
 * Chooses something to look at and answers with a point in its direction, limited to a set
 * distance from a base. UpdatePicker refreshes the references and the base position, and
 * GetLookPoint builds on what it last stored, so an update has to come first. A chosen target is
 * kept until it is destroyed or PickTarget is called again.
 */
#include "Managed/Game/MixingRoom/LookTargetPicker.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/MixingRoom/MixRoomContent.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

void LookTargetPicker::UpdatePicker()
{
    ResolveReferences();
    basePosition = Transform::Of(Required(provider))->get_position();
}

void LookTargetPicker::ResolveReferences()
{
    // A provider or default target that is already set and alive wins; the room's own are filled
    // in just where one is missing or destroyed.
    if (!Object::op_Implicit(provider))
        provider = Required(MixRoomView())->lookTargets;
    LookTargets* set = Required(Required(provider)->targets);
    if (!Object::op_Implicit(defaultTarget))
        defaultTarget = set->defaultTarget;
    // Refreshed every call; the array itself is reused, so a frame allocates nothing.
    if (!candidates || candidates.Length() != 2)
        candidates = NewArray<Transform*>(2);
    candidates.At(0) = set->firstCandidate;
    candidates.At(1) = set->secondCandidate;
}

void LookTargetPicker::PickTarget()
{
    const int32_t count = candidates ? static_cast<int32_t>(candidates.Length()) : 0;
    // The upper bound is exclusive, and the extra value stands for the default target: with two
    // candidates 0 and 1 pick a slot and 2 the default. With no array yet, the draw can only be 0,
    // which equals count and so also gives the default.
    const int32_t i = VelmoEngine::Random::RangeInt(0, count + 1);
    if (i == count)
    {
        currentTarget = defaultTarget;
        currentKind = kDefault;
        return;
    }
    currentTarget = candidates.At(i);
    currentKind = kCandidate;
}

Vector3 LookTargetPicker::GetLookPoint()
{
    if (!Object::op_Implicit(currentTarget))
        PickTarget();
    // A destroyed target stays in its slot, so the new pick can land on it
    // again: then the first live candidate is looked at, or the base itself
    // when every target is gone.
    if (!Object::op_Implicit(currentTarget))
    {
        currentTarget = FirstLiveCandidate();
        currentKind = kCandidate;
    }
    if (!Object::op_Implicit(currentTarget))
        return basePosition;
    // With maxDistance 2, a target 5 units away gives the point 2 units along the way to it, while
    // one 1.5 units away gives its own position.
    return basePosition + Vector3::ClampMagnitude(currentTarget->get_position() - basePosition, maxDistance);
}

Transform* LookTargetPicker::FirstLiveCandidate()
{
    const int32_t count = candidates ? static_cast<int32_t>(candidates.Length()) : 0;
    // Slot order decides when both are alive. The engine's own test is used because a destroyed
    // object can still have a non-null pointer. Null means that no candidate is left.
    for (int32_t i = 0; i < count; ++i)
        if (Object::op_Implicit(candidates.At(i)))
            return candidates.At(i);
    return nullptr;
}

void RegisterLookTargetPickerClasses(XentraImage* image)
{
    // References and the distance limit are left serializable, while the values rebuilt during
    // play are not. UpdatePicker is registered under the name Update, so a lookup by name must use
    // that.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<LookTargets, XentraObject>(image, "", "LookTargets", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("defaultTarget", &LookTargets::defaultTarget)
        .Field("firstCandidate", &LookTargets::firstCandidate)
        .Field("secondCandidate", &LookTargets::secondCandidate);
    XentraClassBuilder<LookTargetSet, VelmoEngine::MonoBehaviour>(image, "", "LookTargetSet").Field("targets", &LookTargetSet::targets);
    XentraClassBuilder<LookTargetPicker, VelmoEngine::MonoBehaviour>(image, "", "LookTargetPicker")
        .Field("maxDistance", &LookTargetPicker::maxDistance)
        .Field("defaultTarget", &LookTargetPicker::defaultTarget)
        .Field("candidates", &LookTargetPicker::candidates, runtime)
        .Field("provider", &LookTargetPicker::provider)
        .Field("basePosition", &LookTargetPicker::basePosition, runtime)
        .Field("currentTarget", &LookTargetPicker::currentTarget, runtime)
        .Field("currentKind", &LookTargetPicker::currentKind, runtime)
        .Constructor(&LookTargetPicker::Ctor)
        .Method("Update", &LookTargetPicker::UpdatePicker, kXentraMethodPrivate)
        .Method("ResolveReferences", &LookTargetPicker::ResolveReferences)
        .Method("PickTarget", &LookTargetPicker::PickTarget)
        .Method("GetLookPoint", &LookTargetPicker::GetLookPoint)
        .Method("ClearKind", &LookTargetPicker::ClearKind)
        .Method("get_CurrentKind", &LookTargetPicker::get_CurrentKind);
}
} // namespace Game
