/*
 * Turns the state of a touch target into one scale on its visual. Awake or Appear records the rest
 * scale first; after that the appearance, the hold and the beat each set their own fields, and
 * ApplyScale multiplies their factors together. Update repeats this every frame, so callers may
 * change the hold or the beat phase at any time. The hold methods record a mode and a result for
 * the caller and do not look at touches themselves.
 */
#include "Managed/Game/TargetTouch/ChallengeTarget.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

bool ChallengeTarget::showOnHold = true;

Transform* ChallengeTarget::Visual()
{
    return Object::op_Implicit(visual) ? visual : Transform::Of(this);
}

void ChallengeTarget::Awake()
{
    // A collider or renderer that is already assigned is kept; the children are searched just for
    // missing ones.
    if (!Object::op_Implicit(targetCollider))
        targetCollider = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(targetRenderer))
        targetRenderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    // Must be read before ApplyScale first writes the scale, or an already shrunken size would
    // become the rest size.
    restScale = Visual()->get_localScale();
    hasRestScale = true;
}

void ChallengeTarget::Appear()
{
    Transform* shown = Visual();
    shown->get_gameObject()->SetActive(true);
    // Covers an Appear that comes before Awake: the rest scale is taken now, before the growth
    // starts it from zero.
    if (!hasRestScale)
    {
        restScale = shown->get_localScale();
        hasRestScale = true;
    }
    Required(targetCollider)->set_enabled(true);
    if (Object::op_Implicit(targetRenderer))
        targetRenderer->set_enabled(true);
    // A duration of 0 or less starts at full size, which also keeps Update from dividing by it.
    appearProgress = appearDuration > 0.0f ? 0.0f : 1.0f;
    // Applied at once so that the target does not stay at its old size until the next Update.
    ApplyScale();
    SoundPlay(appearSound, 0.0f, -1.0f, -1.0f);
}

void ChallengeTarget::SetBeatPhase(float phase)
{
    // No method here clears this flag, so the last phase given stays in force until the next call.
    beatDriven = true;
    beatPhase = phase;
}

bool ChallengeTarget::IsTouchOnTarget(TouchRecord* touch, int32_t newTouch, VelmoEngine::Camera* camera)
{
    if (!touch)
        return false;
    // A new touch must also be in its first phase, so a finger that slides onto the target cannot
    // count as new.
    if (newTouch != 0 && (touch->claimed || touch->phase != TouchRecord::kBegan))
        return false;
    VelmoEngine::Collider* collider = Required(targetCollider);
    // Disabling the collider makes the target untouchable, for held touches too, until Appear
    // enables it again.
    if (!collider->get_enabled())
        return false;
    VelmoEngine::RaycastHit hit = {};
    return collider->Raycast(TouchToWorldRayWithCamera(touch, camera), &hit, hitDistance);
}

// Just remembers the touch; marking it as claimed is left to the caller.
void ChallengeTarget::TakeTouch(TouchRecord* touch) { currentTouch = touch; }

void ChallengeTarget::BeginHold(int32_t mode, bool show)
{
    holding = true;
    touchInside = true;
    holdMode = mode;
    // Clears the previous outcome, so GetLastResult reports kNoResult for as long as this hold
    // runs.
    lastResult = kNoResult;
    if (show && showOnHold && Object::op_Implicit(targetRenderer))
        targetRenderer->set_enabled(true);
    ApplyScale();
}

void ChallengeTarget::UpdateHold(bool inside)
{
    if (!holding)
        return;
    // No scale is applied here; the next Update shows the change.
    touchInside = inside;
}

void ChallengeTarget::EndHold(int32_t result)
{
    // Once a hold has ended, a second ending is ignored and the first result stands.
    if (!holding)
        return;
    holding = false;
    touchInside = false;
    lastResult = result;
    ApplyScale();
}

void ChallengeTarget::CompleteHold(int32_t mode)
{
    holdMode = mode;
    EndHold(kCompleted);
}

void ChallengeTarget::CancelHold(int32_t mode)
{
    holdMode = mode;
    EndHold(kCancelled);
}

void ChallengeTarget::Update()
{
    if (appearProgress < 1.0f)
    {
        // With a duration of 0.3, a frame of 0.015 s adds 0.05, so the growth takes about 20
        // frames.
        appearProgress += VelmoEngine::Time::get_deltaTime() / appearDuration;
        if (appearProgress > 1.0f)
            appearProgress = 1.0f;
    }
    ApplyScale();
}

void ChallengeTarget::ApplyScale()
{
    if (!hasRestScale)
        return;
    // Ease out of the appearance: fast start, soft landing.
    const float a = 1.0f - (1.0f - appearProgress) * (1.0f - appearProgress);
    // Half way through the appearance the factor is already 1 - 0.5 * 0.5 = 0.75.
    float factor = a;
    if (holding && touchInside)
        factor *= pressedScale;
    if (beatDriven)
    {
        // A short swell on each beat that fades before the next.
        const float swell = 1.0f - beatPhase * 4.0f;
        // At phase 0 the swell is 1, at 0.125 it is 0.5, and from 0.25 on there is none. With the
        // default pulse of 0.08 those give factors of 1.08, 1.04 and 1, on top of the pressed
        // scale.
        if (swell > 0.0f)
            factor *= 1.0f + beatPulse * swell;
    }
    // Starts from the rest scale each time, so the factors of successive frames do not build up.
    Visual()->set_localScale(restScale * factor);
}

void RegisterChallengeTargetClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ChallengeTarget, VelmoEngine::MonoBehaviour>(image, "", "ChallengeTarget")
        .Field("visual", &ChallengeTarget::visual)
        .Field("targetRenderer", &ChallengeTarget::targetRenderer)
        .Field("targetCollider", &ChallengeTarget::targetCollider)
        .Field("appearSound", &ChallengeTarget::appearSound)
        .Field("appearDuration", &ChallengeTarget::appearDuration)
        .Field("pressedScale", &ChallengeTarget::pressedScale)
        .Field("beatPulse", &ChallengeTarget::beatPulse)
        .Field("hitDistance", &ChallengeTarget::hitDistance)
        .Field("currentTouch", &ChallengeTarget::currentTouch, runtime)
        .Field("holding", &ChallengeTarget::holding, runtime)
        .Field("touchInside", &ChallengeTarget::touchInside, runtime)
        .Field("holdMode", &ChallengeTarget::holdMode, runtime)
        .Field("lastResult", &ChallengeTarget::lastResult, runtime)
        .Field("beatDriven", &ChallengeTarget::beatDriven, runtime)
        .Field("beatPhase", &ChallengeTarget::beatPhase, runtime)
        .Field("appearProgress", &ChallengeTarget::appearProgress, runtime)
        .Field("hasRestScale", &ChallengeTarget::hasRestScale, runtime)
        .Field("restScale", &ChallengeTarget::restScale, runtime)
        .StaticField("showOnHold", &ChallengeTarget::showOnHold)
        .Method("Awake", &ChallengeTarget::Awake, kXentraMethodPrivate)
        .Method("Update", &ChallengeTarget::Update, kXentraMethodPrivate)
        .Method("Appear", &ChallengeTarget::Appear)
        .Method("SetBeatPhase", &ChallengeTarget::SetBeatPhase)
        .Method("IsTouchOnTarget", &ChallengeTarget::IsTouchOnTarget, slot)
        .Method("TakeTouch", &ChallengeTarget::TakeTouch)
        .Method("GetCurrentTouch", &ChallengeTarget::GetCurrentTouch)
        .Method("ClearTouch", &ChallengeTarget::ClearTouch)
        .Method("BeginHold", &ChallengeTarget::BeginHold, slot)
        .Method("UpdateHold", &ChallengeTarget::UpdateHold, slot)
        .Method("CompleteHold", &ChallengeTarget::CompleteHold, slot)
        .Method("CancelHold", &ChallengeTarget::CancelHold, slot)
        .Method("IsHolding", &ChallengeTarget::IsHolding)
        .Method("GetLastResult", &ChallengeTarget::GetLastResult);
}
} // namespace Game
