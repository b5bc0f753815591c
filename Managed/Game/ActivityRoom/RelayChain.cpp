/*
 * Runs a ring of pads that a held finger works through: holding catches a pad's body, letting go
 * launches it toward the next pad, which pops up in turn. Every RelayLink runs its own timers and
 * a state machine from 0 to 8, and reaches its neighbour through Advance and IsActive. RelayChain
 * prepares the groups, picks one of them, shares its curves with the pads and keeps the counters
 * and timers they have in common. When a launch reaches a pad that is still busy, the pads travel
 * into one another in sequence, and the chain's end timer leads to the reward. Prepare must run
 * before a group is shown, and ResetLinks puts the round back to its start.
 */
#include "Managed/Game/ActivityRoom/RelayChain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraKeptStrings.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const RelayChain::kTextureProperty = "_MainTex";
// The order matters: Prepare pairs these names by position with colourA, colourB and colourC, and
// the two float names with floatA and floatB.
const char* const RelayChain::kColourProperties[3] = {"_Color", "_RelayColorB", "_RelayColorC"};
const char* const RelayChain::kFloatProperties[2] = {"_RelayFloatA", "_RelayFloatB"};
const char* const RelayChain::kScrollProperty = "_RelayScroll";

namespace
{
namespace relay_chain_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace relay_chain_local
Vector3 Shape(Vector2Curve* curve, float t) { return Required(curve)->EvaluateAsVector3(t, 1.0f); }
namespace relay_chain_local
{
Vector3 Times(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
} // namespace relay_chain_local
// Squash curves can overshoot below zero, and a negative scale would turn the mesh inside out.
Vector3 NonNegative(Vector3 v) { return Vector3{std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f)}; }
// Every element of a managed array; a null array has none.
template <class T, class F>
void Each(XentraArrayRef<T> items, F&& call)
{
    const int32_t n = items ? items.Length() : 0;
    for (int32_t i = 0; i < n; ++i)
        call(items.Data()[i]);
}
Vector3 Uniform(float f) { return Vector3{f, f, f}; }
void SetActive(Transform* t, bool on) { Required(t)->get_gameObject()->SetActive(on); }
namespace relay_chain_local
{
LevelSoundLibrary* Sounds() { return LevelSoundLibraryGet(); }
} // namespace relay_chain_local

VelmoEngine::Camera* RootCamera()
{
    // Gives null when there is no root, which CaptureHome takes as a centred sound.
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? root->mainCamera : nullptr;
}

ActivityEffects1* RelayEffects()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    // Callers use the result without a test, so a missing effect set raises here instead of
    // returning null.
    if (!content->effectSet || !content->effectSet->activity1Effects)
        RaiseNullReference();
    return content->effectSet->activity1Effects;
}

void Shake(float duration, float jitter, float amplitude)
{
    // A scene without a camera rig just does not shake.
    if (CameraRig* rig = VelmoEngine::Generic::FindObjectOfType<CameraRig>())
        rig->StartShake(duration, jitter, amplitude);
}
} // namespace

RotationSnapshot* RotationSnapshot::Of(Transform* target)
{
    RotationSnapshot* s = xentra_new<RotationSnapshot>();
    s->target = target;
    // Local rotation, so restoring it stays right after the parent has moved or turned.
    s->localRotation = Required(target)->get_localRotation();
    return s;
}

void RotationSnapshot::Restore() { Required(target)->set_localRotation(localRotation); }

// ---- the pad
// ----------------------------------------------------------------------------

void RelayLink::Ctor()
{
    // For all these timers -1 means stopped and 0 or more means running, so starting one is a
    // matter of setting it to 0.
    launchTimer = landTimer = bounceTimer = popInTimer = popOutTimer = -1.0f;
    beepTimer = entranceTimer = travelTimer = travelTimerPrev = finaleScaleTimer = finaleTime = beepSquashTimer = -1.0f;
    bouncePhase = 1;
    speed = 1.0f;
    pushed = true;
    homeScale = Vector3{1.0f, 1.0f, 1.0f};
    homeRotation = Quaternion::get_identity();
    trailColour = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

void RelayLink::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Has to happen before anything moves the pad, because every later movement is worked out from
    // this pose.
    CaptureHome();
}

bool RelayLink::IsLast() { return owner && owner->LastLink() == this; }

void RelayLink::Setup(RelayChain* chain, RelayLink* nextLink, int32_t position)
{
    // Called by the group once the ring order is known. The curve lengths are cached here, so
    // curves changed later keep their old durations in the state machine.
    owner = chain;
    next = nextLink;
    index = position;
    landDuration = Required(chain->landSquash)->get_Duration();
    popInDuration = Required(chain->popInScale)->get_Duration();
    popOutDuration = Required(chain->popOutScale)->get_Duration();
    travelDelay = CurveGetEndTime(Required(chain->travelDelayCurve));
    Transform* bodyParent = Required(body)->get_parent();
    const Vector3 nextAnchor = Required(Required(next)->anchor)->get_position();
    // Put into the space of the body's parent, because UpdateBody writes the body's local
    // position. Without a parent, local and world space are the same.
    hopTarget = bodyParent ? bodyParent->InverseTransformPoint(nextAnchor) : nextAnchor;
    if (RelayMaterialSlot* slot = chain->SlotFor(index))
        Each(VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(this),
             [&](VelmoEngine::Renderer* r)
             {
                 // Only renderers still on the shared base material are switched, so parts with a
                 // material of their own keep it. The slot's copy must exist by now, which is why
                 // Prepare builds the materials before it sets up the groups.
                 if (Object::op_Equality(r->get_sharedMaterial(), chain->baseMaterial))
                     r->set_sharedMaterial(slot->material);
             });
    // Made once per pad; a repeated Setup keeps the first trail. It waits switched off and far
    // below the room until Activate moves it to the body.
    if (!Object::op_Implicit(trail))
    {
        VelmoEngine::TrailRenderer* prefab = Required(RelayEffects()->relayTrailPrefab);
        trail = VelmoEngine::Generic::Instantiate(prefab, Vector3::get_down() * 666.0f, Quaternion::get_identity());
        Required(trail)->get_gameObject()->SetActive(false);
        // Keeps the prefab's full alpha, since UpdateTrail overwrites the start colour while
        // fading and needs a value to fade back to.
        trailColour = trail->get_startColor();
    }
}

void RelayLink::CaptureHome()
{
    Transform* r = Required(root);
    homePosition = r->get_position();
    homeRotation = r->get_rotation();
    homeScale = r->get_localScale();
    // Lets the last pad be placed by its anchor: adding this to a point gives the root position
    // that puts the anchor on it.
    anchorOffset = homePosition - Required(anchor)->get_position();
    bodyHome = Required(body)->get_localPosition();
    auto snapshots = [](XentraArrayRef<Transform*>& parts)
    {
        // A null part list gives an empty snapshot array and not a null one.
        const int32_t n = parts ? parts.Length() : 0;
        XentraArrayRef<RotationSnapshot*> out{xentra_array_new(XentraClassBinding<RotationSnapshot>::klass, n)};
        for (int32_t i = 0; i < n; ++i)
            out.Data()[i] = RotationSnapshot::Of(parts.Data()[i]);
        return out;
    };
    snapshotsA = snapshots(tiltPartsA);
    snapshotsB = snapshots(tiltPartsB);
    VelmoEngine::Camera* camera = RootCamera();
    // Doubles the pan for a wider spread and cuts it at full left or right: 0.3 becomes 0.6 and
    // 0.7 becomes 1. Without a camera the pad sounds from the centre.
    pan = Object::op_Implicit(camera) ? Mathf::Clamp(2.0f * SoundPanFromWorldPoint(camera, homePosition), -1.0f, 1.0f) : 0.0f;
}

void RelayLink::Activate()
{
    get_gameObject()->SetActive(true);
    // Both shadows spawned here are given back in HideLink, so the two calls must stay paired.
    mainShadow = Required(owner)->SpawnDropShadow(Required(shadowTarget));
    bodyShadow = DropShadowSpawn(Required(body)->get_gameObject(), 0, Vector3{1.0f, 0.01f, 1.0f}, 0.01f);
    // Without the room's shadow manager there is no shadow to set up.
    if (bodyShadow)
    {
        bodyShadow->SetRenderers(VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(body));
        ActivityRoomContent* content = ActivityRoomContentRequire();
        bodyShadow->SetFloorHeight(true, Required(content->floorReference)->get_position().y);
    }
    if (Object::op_Implicit(trail))
    {
        trail->get_gameObject()->SetActive(true);
        // Move first, clear second; the other way round the jump from the old place would be drawn
        // as a streak.
        Transform::Of(trail)->set_position(body->get_position());
        trail->Clear();
    }
    if (index == 0)
    {
        // The first pad grows in. Running one update at once applies the start of the entrance
        // curve, so the pad is not seen at full size for a frame.
        entranceTimer = 0.0f;
        OnUpdateHook();
    }
}

bool RelayLink::Advance(bool push)
{
    // A busy pad is not popped up again but starts to travel, and the true result tells the caller
    // that its body has arrived and can be hidden. An idle pad pops up and returns false.
    if (state != 0)
    {
        SetActive(body, false);
        // A pad can be reached more than once in a round, but the sounds and the chain's timers
        // may start only once.
        if (!passedOn)
        {
            passedOn = true;
            if (index == 0)
            {
                PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayFirstPass : nullptr, -1.0f);
                finaleScaleTimer = 0.0f;
            }
            // Tested before the last-pad case, so in a ring of two the second pad starts the
            // wobble and not the end run; the end run takes at least three pads.
            if (index == 1)
                owner->finaleTimer = 0.0f;
            else if (index != 0 && IsLast())
            {
                lastPassed = true;
                owner->endTimer = 0.0f;
            }
        }
        // Both timers start level, so the first crossing test has an empty interval. A pad already
        // travelling is not restarted.
        if (travelTimer < 0.0f)
            travelTimer = travelTimerPrev = 0.0f;
        return true;
    }
    if (push)
    {
        popInTimer = 0.0f;
        owner->pushCount += 1;
        // Two semitones per pad, so the tones climb by whole steps: pad 3 sounds 6 semitones up.
        PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayPopTone : nullptr, PitchFromSemitones(2 * index));
    }
    else
        popInTimer = popInDuration;
    pushed = push;
    return false;
}

// Resets the pad's progress and its body. The root's own position and scale are put back by
// HideLink instead.
void RelayLink::ResetLink()
{
    launchTimer = landTimer = bounceTimer = popInTimer = popOutTimer = beepTimer = -1.0f;
    travelTimer = travelTimerPrev = finaleScaleTimer = finaleTime = beepSquashTimer = -1.0f;
    bouncePhase = 1;
    speed = 1.0f;
    pushed = true;
    handedOver = passedOn = lastPassed = beepAlt = false;
    beepCount = 0;
    state = 0;
    shrink = 0.0f;
    if (snapshotsB)
        Each(snapshotsB, [&](RotationSnapshot* s) { s->Restore(); });
    Required(body)->set_localPosition(bodyHome);
    SetActive(body, true);
    SetActive(anchor, true);
}

void RelayLink::HideLink()
{
    Transform* r = Required(root);
    // Undoes the finale's travel, which moved the root itself and not just the body.
    r->SetPositionAndRotation(homePosition, homeRotation);
    r->set_localScale(homeScale);
    // Null after a handover, because UpdateTravel has already let go of that shadow.
    if (mainShadow)
        mainShadow->Release();
    if (bodyShadow)
        bodyShadow->Release();
    mainShadow = bodyShadow = nullptr;
    get_gameObject()->SetActive(false);
}

void RelayLink::ReturnToIdle()
{
    state = 0;
    launchTimer = landTimer = bounceTimer = finaleScaleTimer = finaleTime = -1.0f;
    bouncePhase = 1;
    speed = 1.0f;
    // Drops the rider even if the finger is still down, so the pad is not caught again by the same
    // hold.
    rider = nullptr;
    SetActive(anchor, true);
    // A pushed pad goes back to waiting for the next Advance. The unpushed first pad keeps its
    // pop-in timer at the full duration, so state 0 moves on again by itself and the pad is ready
    // for another catch.
    if (pushed)
        popInTimer = popOutTimer = -1.0f;
}

// The first pad stays in state 5 while the relay goes round. If that counted as active, the last
// pad would leave state 4 at once and its launch would never reach the passing time; so the first
// pad counts only once it travels.
bool RelayLink::IsActive() { return index == 0 ? travelTimer >= 0.0f : state != 0; }

float RelayLink::GetPassFactor() { return speed == 1.0f ? speed : 2.0f * speed; }

void RelayLink::PlaySound(OneShotSoundAsset* sound, float pitch) { SoundPlay(sound, pan, -1.0f, pitch); }

void RelayLink::PlayPassSound()
{
    // Silent at normal speed, so this is heard only when a launched pad was caught in flight.
    if (speed != 1.0f)
        PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayPassTone : nullptr, PitchFromSemitones((owner->pushCount - index) * 2));
}

void RelayLink::SetPartScale(Transform* t, Vector3 s)
{
    // After a handover the next pad stands in this place, so late scale changes must not bring
    // this one back.
    if (handedOver)
        return;
    Vector3 clamped = NonNegative(s);
    Transform* target = Required(t);
    // The object is switched only when its size changes, and it is off at zero scale. Negative
    // parts are cut to 0 first, so an undershooting curve hides the part.
    if (target->get_localScale().get_sqrMagnitude() != clamped.get_sqrMagnitude())
        target->get_gameObject()->SetActive(clamped.get_sqrMagnitude() > 0.0f);
    target->set_localScale(clamped);
}

void RelayLink::SetBodyScale(Vector3 s)
{
    if (handedOver)
        return;
    Required(root)->set_localScale(NonNegative(s));
    SetActive(anchor, s.get_sqrMagnitude() > 0.0f);
}

// The walks go round the ring at most once: a ring of pads all waiting for
// their next one would otherwise never end.
void RelayLink::AttachRider(RelayRider* newRider)
{
    RelayLink* link = this;
    for (int32_t steps = 0; link && steps < 64 && !link->rider; ++steps)
    {
        // State 5 means waiting for the next pad, so the rider moves on: with pads 0 and 1 waiting
        // and pad 2 popping up, it lands on pad 2. The search ends at a pad that already has a
        // rider and does not go beyond index 3.
        if (link->state != 5)
        {
            link->rider = newRider;
            if (newRider)
                newRider->riding = true;
            return;
        }
        if (link->index == 3)
            return;
        link = link->next;
        if (link == this)
            return;
    }
}

void RelayLink::DetachRider(RelayRider* oldRider)
{
    RelayLink* link = this;
    for (int32_t steps = 0; link && steps < 64; ++steps)
    {
        if (link->state != 5)
        {
            // The pad may have dropped this rider already in ReturnToIdle, hence the comparison
            // before clearing.
            if (link->rider == oldRider)
                link->rider = nullptr;
            return;
        }
        if (link->index == 3)
            return;
        link = link->next;
        if (link == this)
            return;
    }
}

Vector3 RelayLink::TouchPointAtAnchor(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, Required(anchor)->get_position().z); }

// The touch is projected to the anchor's own z, so the limit of 5 world units works as a circle
// around the anchor, whatever the depth of the pad.
bool RelayLink::IsTouchNear(TouchRecord* touch) { return Vector3::Distance(TouchPointAtAnchor(touch), anchor->get_position()) < 5.0f; }

void RelayLink::Burst()
{
    VelmoEngine::ParticleSystem* burst = owner->BurstParticles();
    if (!Object::op_Implicit(burst))
        return;
    // The particle system is shared by the pads, so its colour and place are set anew for each
    // burst.
    if (RelayMaterialSlot* slot = owner->SlotFor(index))
        burst->get_main().set_startColor(VelmoEngine::ParticleSystem::MinMaxGradient::op_ImplicitColor(slot->colourA));
    const Vector3 from = anchor->get_position();
    const Vector3 dir = (Required(next->anchor)->get_position() - from).get_normalized();
    // Starts one unit from the anchor along the way to the next pad and faces along it.
    Transform::Of(burst)->SetPositionAndRotation(from + dir, Quaternion::LookRotation(dir, Vector3::get_forward()));
    burst->Play(true);
}

void RelayLink::UpdateLaunch(float dt)
{
    if (launchTimer < 0.0f)
        return;
    const float old = launchTimer;
    // While the pad is held the timer stops at holdTime, so the events past it wait for the
    // release. With the default 0.3 the burst comes at 0.31, the launch sound at 0.4 and the pass
    // at 0.8.
    const float cap = rider && state == 3 ? owner->holdTime : FLT_MAX;
    launchTimer = std::min(old + dt, cap);
    const float hold = owner->holdTime;
    // Fires in the one frame that steps over the mark, whatever the frame length: 0.30 to 0.33
    // crosses 0.31, and the next frame starts beyond it. The other timed events here use the same
    // test.
    if (old < hold + 0.01f && hold + 0.01f <= launchTimer)
        Burst();
    if (old < hold + 0.1f && hold + 0.1f <= launchTimer)
    {
        PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayLaunch : nullptr, -1.0f);
        PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayLaunchTone : nullptr, PitchFromSemitones(2 * index));
    }
    if (state != 4)
        return;
    const float threshold = IsLast() ? owner->lastPassTime : owner->passTime;
    if (old < threshold && threshold <= launchTimer)
    {
        // An idle neighbour pops up and this body stays in view, held at the top; a busy one takes
        // over, so the body is hidden.
        if (Required(next)->Advance(true))
            SetActive(body, false);
        // Set back to the exact mark, so a long frame does not overshoot the pose at which the
        // pass happens.
        launchTimer = threshold;
    }
}

float RelayLink::UpdateTravel(float& extra)
{
    // Gives the time at which the hop curve is read: the launch timer as a rule, or the travel
    // progress once the pad travels.
    extra = 0.0f;
    if (travelTimer < 0.0f)
        return launchTimer;
    // The first pad waits 3 seconds longer, which leaves room for its own scale animation before
    // it sets off.
    extra = index == 0 ? 3.0f : 0.0f;
    const float delay = travelDelay + extra;
    // The crossing is tested on the curve's output and not on the timers, so reshaping
    // travelProgress also moves the moment of the handover.
    const float prev = relay_chain_local::Eval(owner->travelProgress, travelTimerPrev - delay);
    const float x = relay_chain_local::Eval(owner->travelProgress, travelTimer - delay);
    if (prev < owner->lastPassTime && owner->lastPassTime <= x)
    {
        Required(next)->Advance(true);
        // The last pad has no pad to merge into and stays visible for the end run; the others
        // disappear into their neighbour.
        handedOver = !IsLast();
        if (handedOver)
        {
            SetActive(anchor, false);
            // The shadow stays behind, fixed in place. Clearing the pointer keeps HideLink from
            // releasing it.
            if (mainShadow)
                mainShadow->PinPosition();
            mainShadow = nullptr;
        }
    }
    return x;
}

void RelayLink::UpdateBody(float x, float extra, float dt)
{
    const float h = relay_chain_local::Eval(owner->hopCurve, x);
    // Blends between the resting height and the next anchor's: rest 1, target 5 and a curve value
    // of 0.5 give 3.
    float y = bodyHome.y + h * (hopTarget.y - bodyHome.y);
    if (travelTimer >= 0.0f && !IsLast())
    {
        if (travelTimerPrev - extra < owner->travelSoundTime && owner->travelSoundTime <= travelTimer - extra)
            PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayTravel : nullptr, PitchFromSemitones(2 * index));
        Transform* r = Required(root);
        // Aims the root so that this pad's anchor, not its root, ends on the next anchor: with the
        // root 1 left of its anchor and the next anchor at x 10, the root goes to 9.
        const Vector3 target = Required(next->anchor)->get_position() + (r->get_position() - anchor->get_position());
        r->set_position(Vector3::Lerp(homePosition, target, h));
        // The whole pad moves now, so the body stays at rest inside it; otherwise the hop would be
        // added twice.
        y = bodyHome.y;
    }
    if (bounceTimer >= 0.0f)
    {
        bounceTimer += dt * speed;
        // The bounce sits on top of the hop height and never goes below rest. A doubled speed
        // plays the fall in half the time.
        y = std::max(y + relay_chain_local::Eval(owner->bounceCurve, bounceTimer), bodyHome.y);
    }
    body->set_localPosition(Vector3{bodyHome.x, y, bodyHome.z});
}

void RelayLink::UpdateTrail(float dt)
{
    if (!Object::op_Implicit(trail))
        return;
    Color c = trail->get_startColor();
    const float a = c.a;
    // A nearly invisible trail is left where it is instead of following the body.
    if (a > 0.05f)
        Transform::Of(trail)->set_position(body->get_position());
    float faded;
    // Visible during the launch and the fall, fading out in the other states, including the wait
    // in state 5. The blend covers a share of the remaining gap, about 16 percent in a 0.016
    // second frame.
    if (state == 4 || state == 6)
        faded = Mathf::Lerp(a, trailColour.a, dt * 10.0f);
    else
    {
        faded = Mathf::Lerp(a, 0.0f, dt * 10.0f);
        // Cleared once, on the frame where the fade passes 0.01, so old points do not show up when
        // the trail returns.
        if (a > 0.01f && faded <= 0.01f)
            trail->Clear();
    }
    c.a = faded;
    trail->set_startColor(c);
}

void RelayLink::UpdateScales(float x, float dt)
{
    // The unpushed first pad skips this and keeps the scale its part already has.
    if (pushed && popInTimer >= 0.0f)
    {
        popInTimer += dt;
        if (popOutTimer >= 0.0f)
            popOutTimer += dt;
        // The two curves multiply, and until the pop-out starts its curve is read at -1, so its
        // value there must leave the scale as it is.
        Vector3 s = relay_chain_local::Times(Shape(owner->popInScale, popInTimer), Shape(owner->popOutScale, popOutTimer));
        if (travelTimer >= 0.0f)
            s = relay_chain_local::Times(s, Shape(owner->travelScale, travelTimer));
        SetPartScale(part, s);
    }
    // Built from the home scale every frame, with the running effects stacked on top, so nothing
    // is carried over from the frame before.
    Vector3 v = homeScale;
    auto squash = [&v](Vector2Curve* curve, float t)
    {
        const VelmoEngine::Vector2 k = Required(curve)->Evaluate(t, 1.0f);
        AddSquashStretch(v, k.x, k.y);
    };
    if (launchTimer >= 0.0f)
        squash(owner->launchSquash, launchTimer);
    if (landTimer >= 0.0f)
    {
        landTimer += dt;
        squash(owner->landSquash, landTimer);
    }
    if (beepSquashTimer >= 0.0f)
    {
        beepSquashTimer += dt;
        squash(owner->beepSquash, beepSquashTimer);
    }
    // Only stored here; UpdateFinale adds it to the scale. A progress of 0.25 gives -0.25, so the
    // pad dwindles as it nears its neighbour.
    if (travelTimer >= 0.0f && !IsLast())
        shrink = Mathf::Lerp(0.0f, -0.5f, 2.0f * x);
    if (entranceTimer >= 0.0f)
    {
        entranceTimer += dt;
        v = relay_chain_local::Times(v, Shape(owner->entranceScale, entranceTimer));
    }
    // Must come before UpdateFinale, whose SetBodyScale replaces this value during the finale.
    root->set_localScale(v);
}

void RelayLink::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Until Setup has run there are no curves to read.
    if (!owner)
        return;
    const float dt = relay_chain_local::Dt();
    UpdateLaunch(dt);
    float extra = 0.0f;
    const float x = UpdateTravel(extra);
    UpdateBody(x, extra, dt);
    UpdateTrail(dt);
    UpdateScales(x, dt);
    if (travelTimer >= 0.0f)
    {
        // Stepped after launch, travel, body and scales have used both values, so the crossing
        // tests see the interval of one frame.
        travelTimerPrev = travelTimer;
        travelTimer += dt;
    }
    UpdateFinale();
    // Comes after the movement because state 6 decides the landing from the body position just
    // written.
    UpdateState();
    UpdateBeeps();
}

void RelayLink::UpdateFinale()
{
    const float dt = relay_chain_local::Dt();
    if (finaleScaleTimer >= 0.0f)
    {
        finaleScaleTimer += dt;
        // One curve bends the time at which the shape is read and the other weighs the result, so
        // the shape itself can be reused.
        const float a = relay_chain_local::Eval(owner->finaleScaleTime, finaleScaleTimer);
        const float w = relay_chain_local::Eval(owner->finaleScaleAmount, finaleScaleTimer);
        SetBodyScale(homeScale + Shape(owner->finaleScale, a) * w + Uniform(shrink));
    }
    // For pads on the move or at the end. Their base position is written afresh every frame, so
    // the wobble offset does not build up over time.
    const bool wobbles = (travelTimer >= 0.0f && !IsLast()) || lastPassed;
    if (!wobbles || owner->finaleTimer < 0.0f)
        return;
    finaleTime = owner->finaleTimer;
    const float k = relay_chain_local::Eval(owner->wobbleTime, finaleTime);
    const Vector3 o = Required(owner->wobbleOffset)->Evaluate(k, 1.0f);
    Transform* r = Required(root);
    if (lastPassed)
    {
        Vector3 p = Vector3::Lerp(homePosition, Required(owner->endPoint)->get_position() + anchorOffset,
                                  relay_chain_local::Eval(owner->arrivalCurve, owner->endTimer));
        // After arriving, the height runs between the drop reference at 0 and the arrival height
        // at 1. Reference 0, arrival 4 and a curve value of 0.25 give 1; the blend is unclamped so
        // the curve may swing past either end.
        if (owner->endTimer > owner->arrivalDuration)
            p.y = Mathf::LerpUnclamped(Required(owner->dropReference)->get_position().y, p.y,
                                       relay_chain_local::Eval(owner->settleCurve, owner->endTimer - owner->arrivalDuration));
        r->set_position(p + o);
    }
    r->set_position(r->get_position() + o);
    SetBodyScale(homeScale + Shape(owner->wobbleScale, k) * relay_chain_local::Eval(owner->wobbleAmount, finaleTime) + Uniform(shrink));
}

void RelayLink::Catch()
{
    state = 3;
    launchTimer = 0.0f;
    bouncePhase = 1;
    speed = 1.0f;
    LevelSoundLibrary* library = relay_chain_local::Sounds();
    PlaySound(library ? (index == 0 ? library->relayFirstCatch : library->relayCatch) : nullptr, -1.0f);
}

void RelayLink::Land()
{
    if (index != 0)
    {
        PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayLaunchTone : nullptr, PitchFromSemitones(-2 * index));
        return;
    }
    // The first pad's landing closes a round: with three pushes counted it beeps four times. The
    // count is taken before it is cleared for the next round.
    beepCount = owner->pushCount + 1;
    owner->pushCount = 0;
    // Zero, not 0.5, so the first beep comes as soon as the timer is next reduced.
    beepTimer = 0.0f;
    beepAlt = speed != 1.0f;
}

void RelayLink::UpdateState()
{
    switch (state)
    {
    // State 0 is idle, 1 popping in, 2 ready, 3 held, 4 launched, 5 waiting for the next pad, 6
    // falling back, 7 landing and 8 popping out.
    case 0:
        if (popInTimer >= 0.0f)
            state = 1;
        break;
    case 1:
        if (rider)
            Catch();
        else if (popInTimer >= popInDuration)
            state = 2;
        break;
    case 2:
        if (rider)
            Catch();
        else if (pushed)
            state = 8;
        break;
    case 3:
        if (!rider)
            state = 4;
        break;
    case 4:
        if (Required(next)->IsActive())
            state = 5;
        else if (rider)
        {
            // Caught again in flight before the next pad became active: the body falls back at
            // double speed, and the changed speed later selects the other beep.
            speed = 2.0f;
            PlayPassSound();
            state = 6;
        }
        break;
    case 5:
        if (!Required(next)->IsActive())
        {
            state = 6;
            speed *= next->GetPassFactor();
            bouncePhase = -1;
            // The wait at the top is over; starting the bounce curve brings the body down.
            bounceTimer = 0.0f;
            PlayPassSound();
        }
        break;
    case 6:
        if (bouncePhase == 1)
        {
            // A body caught in flight rises until this point of the launch before its fall begins.
            if (launchTimer > 0.2f)
            {
                bouncePhase = -1;
                bounceTimer = 0.0f;
            }
        }
        else if (Required(body)->get_localPosition().y < bodyHome.y + 0.2f)
        {
            Land();
            landTimer = 0.0f;
            state = 7;
        }
        break;
    case 7:
        if (landTimer > landDuration)
        {
            // Pushed pads leave the room after landing, while the first one goes straight back to
            // idle and can be used again.
            if (pushed)
                state = 8;
            else
                ReturnToIdle();
        }
        break;
    case 8:
        // Doubles as the entry step: the timer is still at -1 on the first pass, so the sound
        // plays once.
        if (popOutTimer < 0.0f)
        {
            popOutTimer = 0.0f;
            PlaySound(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayPopTone : nullptr, PitchFromSemitones(-2 * index));
        }
        if (popOutTimer > popOutDuration)
            ReturnToIdle();
        break;
    default:
        break;
    }
}

void RelayLink::UpdateBeeps()
{
    if (beepTimer < 0.0f)
        return;
    beepTimer -= relay_chain_local::Dt();
    if (beepTimer >= 0.0f)
        return;
    beepCount -= 1;
    beepSquashTimer = 0.0f;
    LevelSoundLibrary* library = relay_chain_local::Sounds();
    PlaySound(library ? (beepAlt ? library->relayBeepAlt : library->relayBeep) : nullptr, -1.0f);
    // Beeps follow at half-second steps. After the last one the timer stays below 0, which
    // switches this method off.
    if (beepCount > 0)
        beepTimer = 0.5f;
}

// ---- the groups and the chain
// -----------------------------------------------------------

void RelayLinkGroup::SetUp(RelayChain* chain)
{
    links = VelmoEngine::Generic::GetComponentsInChildren<RelayLink>(Required(root));
    const int32_t n = links ? links.Length() : 0;
    // The remainder closes the ring: of 4 pads, pad 3 gets pad 0 as its next, and a lone pad gets
    // itself. The order of the found components sets the index.
    for (int32_t i = 0; i < n; ++i)
        links.Data()[i]->Setup(chain, links.Data()[(i + 1) % n], i);
}

Vector3 RelayLinkGroup::FirstLinkPosition() { return Transform::Of(links.Data()[0])->get_position(); }

void RelayChain::Ctor()
{
    RoomCharacter::Ctor();
    holdTime = 0.3f;
    passTime = 0.8f;
    lastPassTime = 0.6f;
    travelSoundTime = 0.3f;
    finaleTimer = endTimer = -1.0f;
}

void RelayChain::Begin()
{
    // Outside play nothing is prepared, so viewing the room in the editor makes no material copies
    // and does not touch the pads.
    if (VelmoEngine::Application::get_isPlaying())
        Prepare();
    RoomCharacter::Begin();
}

void RelayChain::Prepare()
{
    arrivalDuration = CurveGetEndTime(Required(arrivalCurve));
    // Arrival and settling run one after the other: 1.5 and 0.8 seconds end the run at 2.3.
    endDuration = arrivalDuration + CurveGetEndTime(Required(settleCurve));
    rider = xentra_new<RelayRider>();
    Each(materialSlots,
         [&](RelayMaterialSlot* slot)
         {
             VelmoEngine::Material* copy = xentra_new<VelmoEngine::Material>();
             if (!copy)
                 xentra_raise_out_of_memory();
             // Every slot gets its own copy, so colours and scrolling can be set without changing
             // the base material. The base must stay the same object, as Setup finds the renderers
             // by it.
             copy->CtorWithMaterial(Required(baseMaterial));
             copy->SetTexture(xentra_string_new(kTextureProperty), slot->texture);
             const Color colours[3] = {slot->colourA, slot->colourB, slot->colourC};
             for (int i = 0; i < 3; ++i)
                 copy->SetColor(xentra_string_new(kColourProperties[i]), colours[i]);
             copy->SetFloat(xentra_string_new(kFloatProperties[0]), slot->floatA);
             copy->SetFloat(xentra_string_new(kFloatProperties[1]), slot->floatB);
             slot->material = copy;
         });
    // Last, because the pads pick up the slot materials made above.
    if (groups)
        Each(groups, [&](RelayLinkGroup* group) { Required(group)->SetUp(this); });
}

RelayMaterialSlot* RelayChain::SlotFor(int32_t i)
{
    const int32_t n = materialSlots ? materialSlots.Length() : 0;
    // Wraps in both directions: with 3 slots, index 4 gives slot 1 and index -1 gives slot 2.
    // There can thus be more pads than slots.
    return n > 0 ? materialSlots.Data()[((i % n) + n) % n] : nullptr;
}

VelmoEngine::ParticleSystem* RelayChain::BurstParticles() { return RelayEffects()->relayBurst; }

RelayLink* RelayChain::FirstLink() { return links && links.Length() > 0 ? links.Data()[0] : nullptr; }

RelayLink* RelayChain::LastLink() { return links && links.Length() > 0 ? links.Data()[links.Length() - 1] : nullptr; }

Vector3 RelayChain::SelectFarthestGroup(Vector3 p)
{
    // Lower than any distance, so the first usable group is taken even when it lies exactly at p.
    float best = -FLT_MAX;
    Vector3 result{0.0f, 0.0f, 0.0f};
    if (!groups)
        return result;
    Each(groups,
         [&](RelayLinkGroup* group)
         {
             // A group without pads has no first pad to measure.
             if (!group || !group->links || group->links.Length() == 0)
                 return;
             const Vector3 q = group->FirstLinkPosition();
             // Squared floor distance, height ignored: from the origin, pads at 3, 4 and at 6, 0
             // give 25 and 36, so the second wins. On a tie the earlier group stays.
             const float d = (q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z);
             if (d > best)
             {
                 // The choice also decides which pads the rest of the chain works on, including
                 // which one counts as last, so it belongs before OnShown. With no usable group
                 // the links stay as they were.
                 links = group->links;
                 best = d;
                 result = q;
             }
         });
    return result;
}

void RelayChain::OnShown()
{
    if (VelmoEngine::ParticleSystem* burst = BurstParticles(); Object::op_Implicit(burst))
        burst->get_gameObject()->SetActive(true);
    // Pads are activated before the first is armed, since activating runs an update of pad 0.
    if (links)
        Each(links, [&](RelayLink* link) { link->Activate(); });
    if (RelayLink* first = FirstLink())
        first->Advance(false);
    done = false;
    if (Transform* parent = Transform::Of(this)->get_parent())
        parent->get_gameObject()->SetActive(true);
    Shake(0.2f, 2.0f, 0.05f);
}

void RelayChain::UpdateActive()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    const float t = VelmoEngine::Time::get_time();
    const int32_t n = materialSlots ? materialSlots.Length() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        RelayMaterialSlot* slot = materialSlots.Data()[i];
        // The first slot scrolls the opposite way. The offset is kept within one texture repeat:
        // at 75 seconds 1.5 becomes 0.5, or -0.5 for slot 0.
        if (Object::op_Implicit(slot->material))
            slot->material->SetFloat(xentra_string_intern(kScrollProperty), std::fmod((i == 0 ? -1.0f : 1.0f) * t * 0.02f, 1.0f));
    }
    if (finaleTimer >= 0.0f)
    {
        finaleTimer += dt;
        // The handle goes back in on every frame, so the running loop is carried on and not
        // started anew.
        loopHandle = SoundPlayLoopFaded(relay_chain_local::Sounds() ? relay_chain_local::Sounds()->relayFinaleLoop : nullptr, loopHandle, 0.0f, 1.0f, kSoundNeutralPitch);
    }
    if (endTimer >= 0.0f)
    {
        endTimer += dt;
        // The end timer keeps running past its mark, so done is what limits the reward to one.
        if (endTimer > endDuration && !done)
        {
            RelayLink* last = LastLink();
            // Without any pads the reward appears at the chain itself.
            const Vector3 at = last ? Required(last->marker)->get_position() : Transform::Of(this)->get_position();
            PlayRewardEffect(at.x, at.y, at.z);
            Shake(0.15f, 25.0f, 0.25f);
            done = true;
        }
    }
}

void RelayChain::OnCompleted() { ResetLinks(); }

void RelayChain::ResetLinks()
{
    if (links)
        Each(links, [&](RelayLink* link) { link->ResetLink(); });
    // The pads read these two timers in their finale, so they are stopped together with the pads.
    finaleTimer = endTimer = -1.0f;
    pushCount = 0;
}

void RelayChain::OnHidden()
{
    if (links)
        Each(links, [&](RelayLink* link) { link->HideLink(); });
    if (VelmoEngine::ParticleSystem* burst = BurstParticles(); Object::op_Implicit(burst))
        burst->get_gameObject()->SetActive(false);
    done = true;
    finaleTimer = -1.0f;
    // Forgets the finger, so one still down when the chain is hidden does not block touches at the
    // next showing.
    heldTouch = nullptr;
    if (Transform* parent = Transform::Of(this)->get_parent())
        parent->get_gameObject()->SetActive(false);
}

void RelayChain::AttachRider(RelayRider* r)
{
    if (RelayLink* first = FirstLink())
        first->AttachRider(r);
}

void RelayChain::DetachRider(RelayRider* r)
{
    if (RelayLink* first = FirstLink())
        first->DetachRider(r);
}

int32_t RelayChain::TakePushCount()
{
    const int32_t n = pushCount;
    // Reading empties the counter, so the same pushes are not counted twice.
    pushCount = 0;
    return n;
}

// The finger is the rider: it rides while it is down near a pad.
void RelayChain::OnTouchBegan(TouchRecord* touch)
{
    // One finger rides at a time; a second is ignored until the first is lifted.
    if (heldTouch || !touch || !links)
        return;
    bool near = false;
    Each(links, [&](RelayLink* link) { near = near || link->IsTouchNear(touch); });
    if (!near)
        return;
    touch->claimed = true;
    heldTouch = touch;
    // Being near any pad is enough. The rider starts its search at the first pad, so the pad it
    // gets depends on the states and not on which pad was touched.
    AttachRider(rider);
}

void RelayChain::OnTouchEnded(TouchRecord* touch)
{
    // Lifting another finger must not let go of the pad.
    if (!touch || touch != heldTouch)
        return;
    heldTouch = nullptr;
    DetachRider(rider);
}

void RegisterRelayChainClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Hidden fields hold the state of a round and are not saved; the pad's transforms and the
    // chain's curves are the settings kept with the content.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RelayRider>(image, "", "RelayRider").Field("riding", &RelayRider::riding);
    XentraClassBuilder<RotationSnapshot, XentraObject>(image, "", "RotationSnapshot", record)
        .Field("target", &RotationSnapshot::target)
        .Field("localRotation", &RotationSnapshot::localRotation)
        .Method("Restore", &RotationSnapshot::Restore);
    XentraClassBuilder<RelayLink, ModularBehaviour>(image, "", "RelayLink")
        .Field("root", &RelayLink::root)
        .Field("anchor", &RelayLink::anchor)
        .Field("marker", &RelayLink::marker)
        .Field("body", &RelayLink::body)
        .Field("part", &RelayLink::part)
        .Field("shadowTarget", &RelayLink::shadowTarget)
        .Field("index", &RelayLink::index, hidden)
        .Field("owner", &RelayLink::owner, hidden)
        .Field("next", &RelayLink::next, hidden)
        .Field("tiltPartsA", &RelayLink::tiltPartsA)
        .Field("tiltPartsB", &RelayLink::tiltPartsB)
        .Field("snapshotsA", &RelayLink::snapshotsA, hidden)
        .Field("snapshotsB", &RelayLink::snapshotsB, hidden)
        .Field("homePosition", &RelayLink::homePosition, hidden)
        .Field("anchorOffset", &RelayLink::anchorOffset, hidden)
        .Field("homeRotation", &RelayLink::homeRotation, hidden)
        .Field("homeScale", &RelayLink::homeScale, hidden)
        .Field("launchTimer", &RelayLink::launchTimer, hidden)
        .Field("bouncePhase", &RelayLink::bouncePhase, hidden)
        .Field("landTimer", &RelayLink::landTimer, hidden)
        .Field("landDuration", &RelayLink::landDuration, hidden)
        .Field("bodyHome", &RelayLink::bodyHome, hidden)
        .Field("bounceTimer", &RelayLink::bounceTimer, hidden)
        .Field("shrink", &RelayLink::shrink, hidden)
        .Field("speed", &RelayLink::speed, hidden)
        .Field("popInTimer", &RelayLink::popInTimer, hidden)
        .Field("popInDuration", &RelayLink::popInDuration, hidden)
        .Field("popOutTimer", &RelayLink::popOutTimer, hidden)
        .Field("popOutDuration", &RelayLink::popOutDuration, hidden)
        .Field("travelDelay", &RelayLink::travelDelay, hidden)
        .Field("pushed", &RelayLink::pushed, hidden)
        .Field("rider", &RelayLink::rider, hidden)
        .Field("hopTarget", &RelayLink::hopTarget, hidden)
        .Field("beepCount", &RelayLink::beepCount, hidden)
        .Field("beepTimer", &RelayLink::beepTimer, hidden)
        .Field("beepAlt", &RelayLink::beepAlt, hidden)
        .Field("state", &RelayLink::state, hidden)
        .Field("passedOn", &RelayLink::passedOn, hidden)
        .Field("lastPassed", &RelayLink::lastPassed, hidden)
        .Field("entranceTimer", &RelayLink::entranceTimer, hidden)
        .Field("travelTimer", &RelayLink::travelTimer, hidden)
        .Field("travelTimerPrev", &RelayLink::travelTimerPrev, hidden)
        .Field("finaleScaleTimer", &RelayLink::finaleScaleTimer, hidden)
        .Field("finaleTime", &RelayLink::finaleTime, hidden)
        .Field("beepSquashTimer", &RelayLink::beepSquashTimer, hidden)
        .Field("mainShadow", &RelayLink::mainShadow, hidden)
        .Field("bodyShadow", &RelayLink::bodyShadow, hidden)
        .Field("trail", &RelayLink::trail, hidden)
        .Field("trailColour", &RelayLink::trailColour, hidden)
        .Field("pan", &RelayLink::pan, hidden)
        .Field("handedOver", &RelayLink::handedOver, hidden)
        .Constructor(&RelayLink::Ctor)
        .Method("OnInitHook", &RelayLink::OnInitHook, slot)
        .Method("OnUpdateHook", &RelayLink::OnUpdateHook, slot)
        .Method("Advance", &RelayLink::Advance)
        .Method("IsActive", &RelayLink::IsActive)
        .Method("AttachRider", &RelayLink::AttachRider)
        .Method("DetachRider", &RelayLink::DetachRider);
    XentraClassBuilder<RelayLinkGroup, XentraObject>(image, "", "RelayLinkGroup", record)
        .Field("root", &RelayLinkGroup::root)
        .Field("links", &RelayLinkGroup::links, hidden);
    XentraClassBuilder<RelayMaterialSlot, XentraObject>(image, "", "RelayMaterialSlot", record)
        .Field("material", &RelayMaterialSlot::material, hidden)
        .Field("texture", &RelayMaterialSlot::texture)
        .Field("colourA", &RelayMaterialSlot::colourA)
        .Field("colourB", &RelayMaterialSlot::colourB)
        .Field("colourC", &RelayMaterialSlot::colourC)
        .Field("floatA", &RelayMaterialSlot::floatA)
        .Field("floatB", &RelayMaterialSlot::floatB);
    XentraClassBuilder<RelayChain, RoomCharacter>(image, "", "RelayChain")
        .Field("links", &RelayChain::links)
        .Field("endPoint", &RelayChain::endPoint)
        .Field("dropReference", &RelayChain::dropReference)
        .Field("groups", &RelayChain::groups)
        .Field("baseMaterial", &RelayChain::baseMaterial)
        .Field("materialSlots", &RelayChain::materialSlots)
        .Field("loopHandle", &RelayChain::loopHandle, hidden)
        .Field("entranceScale", &RelayChain::entranceScale)
        .Field("launchSquash", &RelayChain::launchSquash)
        .Field("holdTime", &RelayChain::holdTime)
        .Field("passTime", &RelayChain::passTime)
        .Field("lastPassTime", &RelayChain::lastPassTime)
        .Field("hopCurve", &RelayChain::hopCurve)
        .Field("landSquash", &RelayChain::landSquash)
        .Field("bounceCurve", &RelayChain::bounceCurve)
        .Field("popInScale", &RelayChain::popInScale)
        .Field("popOutScale", &RelayChain::popOutScale)
        .Field("travelDelayCurve", &RelayChain::travelDelayCurve)
        .Field("travelSoundTime", &RelayChain::travelSoundTime)
        .Field("beepSquash", &RelayChain::beepSquash)
        .Field("travelScale", &RelayChain::travelScale)
        .Field("finaleScale", &RelayChain::finaleScale)
        .Field("finaleScaleTime", &RelayChain::finaleScaleTime)
        .Field("finaleScaleAmount", &RelayChain::finaleScaleAmount)
        .Field("wobbleOffset", &RelayChain::wobbleOffset)
        .Field("wobbleScale", &RelayChain::wobbleScale)
        .Field("wobbleTime", &RelayChain::wobbleTime)
        .Field("wobbleAmount", &RelayChain::wobbleAmount)
        .Field("travelProgress", &RelayChain::travelProgress)
        .Field("arrivalCurve", &RelayChain::arrivalCurve)
        .Field("settleCurve", &RelayChain::settleCurve)
        .Field("done", &RelayChain::done, hidden)
        .Field("pushCount", &RelayChain::pushCount, hidden)
        .Field("finaleTimer", &RelayChain::finaleTimer, hidden)
        .Field("endTimer", &RelayChain::endTimer, hidden)
        .Field("arrivalDuration", &RelayChain::arrivalDuration, hidden)
        .Field("endDuration", &RelayChain::endDuration, hidden)
        .Field("rider", &RelayChain::rider, hidden)
        .Field("heldTouch", &RelayChain::heldTouch, hidden)
        .Constructor(&RelayChain::Ctor)
        .Method("Begin", &RelayChain::Begin, slot)
        .Method("OnShown", &RelayChain::OnShown, slot)
        .Method("UpdateActive", &RelayChain::UpdateActive, slot)
        .Method("OnCompleted", &RelayChain::OnCompleted, slot)
        .Method("OnHidden", &RelayChain::OnHidden, slot)
        .Method("IsFinished", &RelayChain::IsFinished, slot)
        .Method("OnTouchBegan", &RelayChain::OnTouchBegan, slot)
        .Method("OnTouchEnded", &RelayChain::OnTouchEnded, slot)
        .Method("SelectFarthestGroup", &RelayChain::SelectFarthestGroup)
        .Method("AttachRider", &RelayChain::AttachRider)
        .Method("DetachRider", &RelayChain::DetachRider)
        .Method("CountPush", &RelayChain::CountPush)
        .Method("TakePushCount", &RelayChain::TakePushCount)
        .Method("StartFinale", &RelayChain::StartFinale)
        .Method("StartEndRun", &RelayChain::StartEndRun);
}
} // namespace Game
