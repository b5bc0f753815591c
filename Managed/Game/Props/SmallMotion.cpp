/*
 * Moves scenery every frame in three unrelated ways: following another rotation, bobbing, and
 * sliding a row of items. Each component records a rest pose first and computes every later pose
 * from it instead of adding to the current one, so rounding errors do not pile up and outside
 * changes to the driven value are overwritten. The start step therefore has to come before the
 * updates; only the rotation follower can catch up on it later.
 */
#include "Managed/Game/Props/SmallMotion.h"

#include <cmath>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

void RotationFollower::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Without a target the rest is not taken and restTaken stays false, which leaves the job to
    // OnUpdateHook.
    if (!Object::op_Implicit(followTarget))
        return;
    restLocalRotation = Transform::Of(this)->get_localRotation();
    restTaken = true;
}

void RotationFollower::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (!Object::op_Implicit(followTarget))
        return;
    Transform* own = Transform::Of(this);
    // The stored rest begins as four zeros, which is not a rotation, so it must be filled before
    // the product below. It is read before the first write to this transform, while the original
    // pose is still there. A later change of target keeps the same rest.
    if (!restTaken)
    {
        restLocalRotation = own->get_localRotation();
        restTaken = true;
    }
    // Quaternion products depend on order, so swapping the factors would turn the offset about
    // different axes. With an identity rest the object simply copies the target's rotation.
    own->set_rotation(restLocalRotation * followTarget->get_rotation());
}

void RandomBob::OnStart()
{
    startPosition = Transform::Of(this)->get_position();
    interval = countdown = VelmoEngine::Random::Range(minInterval, maxInterval);
}

void RandomBob::OnUpdate()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Tested before the subtraction, so the animation plays on the frame after the count runs out:
    // 0.01 less a 0.02 s frame leaves -0.01, and the next frame plays. The overshoot is dropped,
    // as a fresh interval replaces the count.
    if (countdown <= 0.0f)
    {
        interval = countdown = VelmoEngine::Random::Range(minInterval, maxInterval);
        Required(VelmoEngine::Generic::GetComponent<VelmoEngine::Animation>(static_cast<VelmoEngine::Component*>(this)))->PlayDefault();
    }
    countdown -= dt;
    // The sine repeats every two pi, so wrapping changes nothing visible and keeps the phase small
    // enough for float precision. At phase 6.2, a speed of 10 and a 0.02 s frame give 6.4, which
    // wraps to about 0.117.
    phase = std::fmod(phase + dt * angularSpeed, 6.2831855f);
    Transform::Of(this)->set_position(startPosition + Vector3::upVector * (std::sin(phase) * amplitude));
}

void AngleDrivenRow::OnStart()
{
    // Sized and ordered like items, so that OnUpdate can use one index for both.
    startPositions = NewArray<Vector3>(static_cast<int32_t>(items.Length()));
    for (uint32_t i = 0; i < items.Length(); ++i)
        startPositions.At(static_cast<int32_t>(i)) = Transform::Of(Required(items.At(static_cast<int32_t>(i))))->get_position();
}

void AngleDrivenRow::OnUpdate()
{
    // Turns the angle into a blend factor: with z at 45 and a divisor of 90, t is 0.5, and an
    // offset range of -1 to 3 gives an offset of 1.
    const float t = Required(reference)->get_eulerAngles().z / divisor;
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        const int32_t at = static_cast<int32_t>(i);
        // Read at the item's own index, so offsetRanges needs an entry for each item.
        const VelmoEngine::Vector2 range = offsetRanges.At(at);
        const float offset = VelmoEngine::Mathf::Lerp(range.x, range.y, t);
        Transform::Of(Required(items.At(at)))->set_position(startPositions.At(at) + Vector3::rightVector * offset);
    }
}

void RegisterSmallMotionClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RotationFollower, ModularBehaviour>(image, "", "RotationFollower")
        .Field("followTarget", &RotationFollower::followTarget)
        .Field("restLocalRotation", &RotationFollower::restLocalRotation, runtime)
        .Field("restTaken", &RotationFollower::restTaken, runtime)
        .Method("OnInitHook", &RotationFollower::OnInitHook, slot)
        .Method("OnUpdateHook", &RotationFollower::OnUpdateHook, slot);
    // phase is registered without the runtime flags, unlike startPosition and countdown, so a
    // scene can store a starting phase and set several objects out of step.
    XentraClassBuilder<RandomBob, VelmoEngine::MonoBehaviour>(image, "", "RandomBob")
        .Field("minInterval", &RandomBob::minInterval)
        .Field("maxInterval", &RandomBob::maxInterval)
        .Field("interval", &RandomBob::interval, runtime)
        .Field("countdown", &RandomBob::countdown, runtime)
        .Field("startPosition", &RandomBob::startPosition, runtime)
        .Field("amplitude", &RandomBob::amplitude)
        .Field("angularSpeed", &RandomBob::angularSpeed)
        .Field("phase", &RandomBob::phase)
        .Method("Start", &RandomBob::OnStart, kXentraMethodPrivate)
        .Method("Update", &RandomBob::OnUpdate, kXentraMethodPrivate);
    XentraClassBuilder<AngleDrivenRow, VelmoEngine::MonoBehaviour>(image, "", "AngleDrivenRow")
        .Field("reference", &AngleDrivenRow::reference)
        .Field("divisor", &AngleDrivenRow::divisor)
        .Field("items", &AngleDrivenRow::items)
        .Field("startPositions", &AngleDrivenRow::startPositions, runtime)
        .Field("offsetRanges", &AngleDrivenRow::offsetRanges)
        .Method("Start", &AngleDrivenRow::OnStart, kXentraMethodPrivate)
        .Method("Update", &AngleDrivenRow::OnUpdate, kXentraMethodPrivate);
}
} // namespace Game
