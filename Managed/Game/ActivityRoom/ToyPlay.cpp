/*
 * Presents the room's toys one after another, routes touches to them and moves them. ToyPlayArea
 * owns the queue: ShowNext activates an entry, Emerge animates it and then calls ShowNext again,
 * while OnTouches gives a new touch to one toy and afterwards lets the toys update their held
 * touches. DraggableToy supplies the shared touch and pose handling; PoppingToy adds a motion
 * module, a trail and a pop, and FloatingToy adds a flight with its own states and a follower
 * object. The toys go back to the play area for touch points and limits, so it has to be found and
 * set up before they are dragged. DeclareToyPlayClasses must run before DefineToyPlayClasses.
 */
#include "Managed/Game/ActivityRoom/ToyPlay.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::ParticleSystem;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The largest finite float, used as the distance of a miss so that a real distance compares as
// nearer.
constexpr float kFar = 3.4028235e38f;
namespace toy_play_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
bool Alive(Object* o) { return Object::op_Implicit(o); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace toy_play_local
// A checked cast: a destroyed or null toy, or one of another class, gives null, so callers can
// test the result and treat other toys as plain draggable ones.
PoppingToy* AsPoppingToy(DraggableToy* toy)
{
    return toy_play_local::Alive(toy) && xentra_object_isinst(toy, XentraClassBinding<PoppingToy>::klass) ? static_cast<PoppingToy*>(toy) : nullptr;
}
// Gives null while the room content is not there; the toys keep the result in playArea and check
// it with Required when they use it.
ToyPlayArea* RoomPlayArea()
{
    ActivityRoomContent* content = ActivityRoomContentGet();
    return content ? content->playArea : nullptr;
}
} // namespace

// ---- the draggable toy -------------------------------------------------------------------

void DraggableToy::Begin()
{
    // The pose is recorded before the base Begin runs. ResetPose restores it, and a pop scales the
    // toy relative to initialLocalScale.
    playArea = RoomPlayArea();
    Transform* t = Transform::Of(this);
    initialLocalScale = t->get_localScale();
    initialLocalPosition = t->get_localPosition();
    initialLocalRotation = t->get_localRotation();
    ModularBehaviour::Begin();
}

void DraggableToy::ManagedUpdate()
{
    ModularBehaviour::ManagedUpdate();
    // A zero shadowSize means the toy has no drop shadow, and an inactive toy does not ask for
    // one.
    if (shadowSize.get_sqrMagnitude() <= 0.0f || !get_gameObject()->get_activeInHierarchy())
        return;
    // The pool may have handed our shadow to another object.
    if (shadow && shadow->target != get_gameObject())
        shadow = nullptr;
    if (!shadow)
    {
        // The spawn may yield nothing; shadow then stays null and the next update tries again.
        shadow = DropShadowSpawn(get_gameObject(), 0, shadowSize, 0.01f);
        if (shadow)
            shadow->Collapse();
    }
}

// Eases toward the touch instead of jumping: a frame of 0.02 s covers 10 * 0.02 = 20% of the
// remaining distance. The zero weight leaves the depth curves out of the clamp.
void DraggableToy::OnTouchMoved(TouchRecord* touch)
{
    ToyPlayArea* area = Required(playArea);
    Transform* t = Transform::Of(this);
    const Vector3 p = Vector3::Lerp(t->get_position(), area->TouchPoint(touch), 10.0f * toy_play_local::Dt());
    t->set_position(area->ClampToArea(p, 0.0f));
}

// heldTouch is set before the hook runs, so an override of OnTouchBegan already sees the toy as
// holding this touch.
void DraggableToy::BeginTouch(TouchRecord* touch)
{
    heldTouch = touch;
    OnTouchBegan(touch);
}

// The hook runs before heldTouch is cleared, so it still receives the touch. It also runs when
// nothing is held, and then its argument is null.
void DraggableToy::ReleaseTouch()
{
    OnTouchEnded(heldTouch);
    heldTouch = nullptr;
}

// Drops the touch without calling OnTouchEnded, so a reset triggers no release sound or other
// release behaviour.
void DraggableToy::ResetPose()
{
    cachedTransform = Transform::Of(this);
    cachedTransform->set_localScale(initialLocalScale);
    cachedTransform->set_localPosition(initialLocalPosition);
    cachedTransform->set_localRotation(initialLocalRotation);
    heldTouch = nullptr;
}

// Follows the stored touch record rather than the list passed in. On the ending frame the toy gets
// OnTouchEnded only, with no last move.
void DraggableToy::UpdateTouch(XentraList*)
{
    if (!heldTouch)
        return;
    if (heldTouch->phase != TouchRecord::kEnded)
        OnTouchMoved(heldTouch);
    else
    {
        OnTouchEnded(heldTouch);
        heldTouch = nullptr;
    }
}

bool DraggableToy::HitTest(TouchRecord* touch, float* distance)
{
    *distance = kFar;
    // A toy already in a hand refuses further touches, so a second finger cannot take it over;
    // distance stays at kFar.
    if (heldTouch || !toy_play_local::Alive(Transform::Of(this)))
        return false;
    // The touch is projected onto the plane at the toy's own z and measured to the nearest point
    // of the collider's bounds. A point inside gives 0, and a point up to one unit outside still
    // counts as a hit.
    const Vector3 point = TouchToWorldPointAtZ(touch, Transform::Of(this)->get_position().z);
    VelmoEngine::Bounds bounds = Required(hitCollider)->get_bounds();
    *distance = Vector3::Distance(point, bounds.ClosestPoint(point));
    return *distance < 1.0f;
}

// ---- the play area -----------------------------------------------------------------------

void ToyPlayArea::Ctor()
{
    popDuration = 0.4f;
    areaHalfWidth = 7.0f;
}

void ToyPlayArea::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    SetUp();
}

// Prepares the queue and caches the room's reference points. It belongs to the deferred start and
// runs once, since each call appends another extra entry.
void ToyPlayArea::SetUp()
{
    if (!entries)
        entries = NewList<ToyQueueEntry*>();
    ResetQueue(false);
    ToyQueueEntry* extra = xentra_new<ToyQueueEntry>();
    extra->toy = extraToy;
    // Not queued, so ShowNext steps over this entry when it advances and ResetQueue does not hide
    // its toy. Being in the list still makes the toy available to touches and to FindNearestHeld.
    extra->queued = false;
    ListAdd(entries, extra);
    ActivityRoomContent* content = ActivityRoomContentRequire();
    character = content->handRig;
    areaCenter = Required(content->playAreaCenter)->get_position();
    spawnPoint = Required(character)->SpawnPoint()->get_position();
    // The longer of the two curves decides, so neither is cut short: a scale curve of 0.8 s and a
    // height curve of 1.2 s give 1.2 s.
    emergeDuration = std::max(Required(emergeScaleCurve)->GetDuration(), CurveGetEndTime(emergeHeightCurve));
}

// Makes the entry at nextIndex current and moves the index to the next queued one. Past the end it
// changes neither current nor any toy.
void ToyPlayArea::ShowNext()
{
    const int32_t count = entries ? entries.Count() : 0;
    if (nextIndex < count)
    {
        current = entries.At(nextIndex);
        current->active = true;
        current->timer = 0.0f;
        DraggableToy* toy = Required(current->toy);
        // Read before Emerge starts writing the scale, because Emerge multiplies its curve by this
        // value.
        current->savedScale = Transform::Of(toy)->get_localScale();
        toy->get_gameObject()->SetActive(true);
        if (PoppingToy* popping = AsPoppingToy(toy))
        {
            // With the motion module off, the toy's movement is left to Emerge, which switches the
            // module on again when it is done.
            Required(popping->motion)->SetActive(false);
            popping->ShowTrail();
        }
    }
    // Entries stepped over here are never presented; the one reached is.
    do
    {
        ++nextIndex;
        if (nextIndex >= count)
            break;
    } while (!entries.At(nextIndex)->queued);
}

void ToyPlayArea::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (current)
        Emerge(current);
}

// Drives one toy out of the character. The end is tested before the timer advances, so the frame
// that passes emergeDuration still shows the final pose and the hand-over happens one frame later:
// with 1.2 s, the step from 1.19 to 1.21 is drawn and the next call finishes.
void ToyPlayArea::Emerge(ToyQueueEntry* entry)
{
    DraggableToy* toy = Required(entry->toy);
    if (entry->timer >= emergeDuration)
    {
        if (PoppingToy* popping = AsPoppingToy(toy))
        {
            Required(popping->motion)->SetActive(true);
            popping->motion->Relaunch();
        }
        // Cleared before ShowNext, which leaves current alone when the queue is used up; otherwise
        // the finished entry would be finished again in later updates.
        current = nullptr;
        ShowNext();
        return;
    }
    entry->timer += toy_play_local::Dt();
    Transform* t = Transform::Of(toy);
    t->SetPositionAndRotation(spawnPoint + Vector3{0.0f, toy_play_local::Sample(emergeHeightCurve, entry->timer), 0.0f}, Quaternion::get_identity());
    const VelmoEngine::Vector2 c = Required(emergeScaleCurve)->Evaluate(entry->timer, 1.0f);
    // z follows x: the toys are round in plan.
    t->set_localScale(Vector3{c.x * entry->savedScale.x, c.y * entry->savedScale.y, c.x * entry->savedScale.x});
}

// With restart true it begins showing from the first entry and listens for touches; with false it
// hides the queued toys and stops listening. Entries that are not queued are left as they are.
void ToyPlayArea::ResetQueue(bool restart)
{
    if (restart)
    {
        nextIndex = 0;
        ShowNext();
    }
    else
    {
        for (int32_t i = 0; entries && i < entries.Count(); ++i)
        {
            ToyQueueEntry* entry = entries.At(i);
            if (!entry->queued)
                continue;
            entry->active = false;
            DraggableToy* toy = Required(entry->toy);
            toy->get_gameObject()->SetActive(false);
            // Hidden toys wait two units above the spawn point, with their own motion off.
            Transform::Of(toy)->set_position(spawnPoint + Vector3{0.0f, 2.0f, 0.0f});
            if (PoppingToy* popping = AsPoppingToy(toy))
                Required(popping->motion)->SetActive(false);
        }
    }
    // One delegate is created and kept, so that the handler removed later is the same object that
    // was added. It names OnTouches by string, which has to match the name registered below.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    if (restart)
        TouchInputAddHandler(touchHandler, TouchPriority::Entry(3) + 1);
    else
        TouchInputRemoveHandler(touchHandler);
}

// The poses are reset first because PoppingToy::ResetPose switches the motion module on and sends
// the toy home; ResetQueue then hides the queued toys and switches their motion off again.
void ToyPlayArea::ResetAllToys()
{
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
        Required(entries.At(i)->toy)->ResetPose();
    ResetQueue(false);
}

// True as soon as the last queued toy starts to emerge, not when it has finished. With three
// queued toys and the extra entry, showing index 2 moves nextIndex past 3 to 4, which equals the
// count. An empty or missing list also counts as shown.
bool ToyPlayArea::AllShown() { return nextIndex >= (entries ? entries.Count() : 0); }

// A step index outside 0 to StepCount() - 1 means that no step is running, and so does a character
// that is destroyed or inactive.
bool ToyPlayArea::CharacterRunsAStep()
{
    if (!toy_play_local::Alive(character) || !character->get_gameObject()->get_activeInHierarchy())
        return false;
    const int32_t step = character->GetCurrentStep();
    return step >= 0 && step < character->StepCount();
}

// Works in two passes: new touches are first assigned to toys, then the toys update the touches
// they hold. A toy grabbed here therefore gets its first move in the same call. When no step runs,
// both passes are skipped.
void ToyPlayArea::OnTouches(XentraList* touchList)
{
    if (!CharacterRunsAStep())
        return;
    XentraListRef<TouchRecord*> touches{touchList};
    for (int32_t i = 0; touches && i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        // Only touches that began in this update and that nobody has claimed may grab a toy, so a
        // finger sliding over a toy does not pick it up.
        if (!touch || touch->phase != TouchRecord::kBegan || touch->claimed)
            continue;
        DraggableToy* best = nullptr;
        float bestDistance = kFar;
        float bestZ = -kFar;
        for (int32_t e = 0; e < entries.Count(); ++e)
        {
            DraggableToy* toy = entries.At(e)->toy;
            if (!toy_play_local::Alive(toy) || !toy->get_gameObject()->get_activeInHierarchy())
                continue;
            float d = kFar;
            const float z = Transform::Of(toy)->get_position().z;
            if (toy->HitTest(touch, &d) && d < bestDistance && z > bestZ)
            {
                best = toy;
                bestDistance = d;
                bestZ = z;
            }
        }
        // The character may take the touch first, judged against the depth of the toy that was
        // hit; it is not asked here when no toy was hit.
        if (!best || character->TryTakeTouch(touch, bestZ))
            continue;
        touch->claimed = true;
        best->BeginTouch(touch);
    }
    // Inactive toys are updated too, so a toy hidden while held still hears the end of its touch.
    for (int32_t e = 0; e < entries.Count(); ++e)
        if (toy_play_local::Alive(entries.At(e)->toy))
            entries.At(e)->toy->UpdateTouch(touchList);
}

// The target lies 1.5 units below the finger, on the plane at the spawn point's z.
Vector3 ToyPlayArea::TouchPoint(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, spawnPoint.z) + Vector3{0.0f, -1.5f, 0.0f}; }

// Limits a point softly to the play area. The floor is areaCenter.y, while the upper limit of 1000
// leaves the height practically open. weight scales an extra depth read from the two curves: 0
// adds none and 1 adds all of it. depthCurves must be set even when weight is 0.
Vector3 ToyPlayArea::ClampToArea(Vector3 p, float weight)
{
    const float x = SoftClamp(p.x, areaCenter.x - areaHalfWidth, areaCenter.x + areaHalfWidth, 1.0f);
    const float y = SoftClamp(p.y, areaCenter.y, 1000.0f, 0.2f);
    ToyDepthCurves* curves = Required(depthCurves);
    const float z = SoftClamp(p.z, areaCenter.z - areaHalfWidth, areaCenter.z + areaHalfWidth, 2.0f) +
                    toy_play_local::Sample(curves->depthByX, std::fabs(x)) * toy_play_local::Sample(curves->depthByY, y) * weight;
    return {x, y, z};
}

void ToyPlayArea::PopBoth()
{
    Required(popToyA)->StartPop();
    Required(popToyB)->StartPop();
}

// Emits one core particle exactly at the position and fifty spray particles that the emitter's own
// shape spreads around it, which is what applyShapeToPosition switches on.
void ToyPlayArea::EmitPopBurst(Vector3 position)
{
    ParticleSystem::EmitParams core{};
    core.set_position(position);
    Required(burstCoreParticles)->EmitWith(core, 1);
    ParticleSystem::EmitParams spray{};
    spray.set_position(position);
    spray.set_applyShapeToPosition(true);
    Required(burstSprayParticles)->EmitWith(spray, 50);
}

void ToyPlayArea::PlayTouchFeedback(Vector3 position)
{
    Transform::Of(Required(touchFeedbackParticles))->set_position(position);
    touchFeedbackParticles->PlayAll();
}

// bestDistance starts at maxDistance, so one comparison enforces both the limit and the search for
// the nearest. The limit itself is excluded: with 3.5, a toy exactly 3.5 away is not returned.
// Equal distances keep the earlier entry, and null means that no held toy of the class was in
// range.
DraggableToy* ToyPlayArea::FindNearestHeld(XentraClass* toyClass, Vector3 point, float maxDistance)
{
    DraggableToy* best = nullptr;
    float bestDistance = maxDistance;
    for (int32_t i = 0; entries && i < entries.Count(); ++i)
    {
        DraggableToy* toy = entries.At(i)->toy;
        if (!toy_play_local::Alive(toy) || !xentra_object_isinst(toy, toyClass) || !toy->IsHeld())
            continue;
        const float d = Vector3::Distance(Transform::Of(toy)->get_position(), point);
        if (d < bestDistance)
        {
            best = toy;
            bestDistance = d;
        }
    }
    return best;
}

// ---- the popping toy ---------------------------------------------------------------------

void PoppingToy::Ctor()
{
    DraggableToy::Ctor();
    // A negative popTimer means no pop is being animated. The burst point is a fraction of the
    // pop, not a time in seconds.
    popTimer = -1.0f;
    popBurstPoint = 0.85f;
}

void PoppingToy::OnBeginHook()
{
    DraggableToy::OnBeginHook();
    // The motion module is attached here; touching, pinning, popping and resetting all require it.
    GetOrAddModule(motion);
}

void PoppingToy::OnUpdateHook()
{
    DraggableToy::OnUpdateHook();
    if (popping)
        UpdatePop();
}

void PoppingToy::OnUpdate2Hook()
{
    DraggableToy::OnUpdate2Hook();
    UpdateTrail();
}

// Animates the pop on a timer normalised by popDuration and hides the toy at the end. popping
// stays true afterwards, until ResetPose, and the negative timer is what stops further work here.
void PoppingToy::UpdatePop()
{
    if (popTimer < 0.0f)
        return;
    ToyPlayArea* area = Required(playArea);
    const float before = popTimer;
    popTimer += toy_play_local::Dt();
    const Vector3 s = Required(area->popScaleCurve)->Evaluate(popTimer / area->popDuration, 1.0f);
    Transform* t = Transform::Of(this);
    t->set_localScale(Vector3::Scale(initialLocalScale, s));
    // With a burst point of 0.85 and a duration of 0.4 s the burst falls at 0.34 s. Testing the
    // time before and after the step emits it once, also when a long frame jumps from 0.30 past
    // the end to 0.50.
    const float burst = popBurstPoint * area->popDuration;
    if (before < burst && burst <= popTimer)
        area->EmitPopBurst(t->get_position());
    if (popTimer > area->popDuration)
    {
        popTimer = -1.0f;
        get_gameObject()->SetActive(false);
    }
}

// The trail is created on first use and then kept, so later calls only switch it on again.
void PoppingToy::ShowTrail()
{
    if (!toy_play_local::Alive(trail))
        CreateTrail();
    if (toy_play_local::Alive(trail))
        trail->get_gameObject()->SetActive(true);
}

// The clone is not parented to the toy, so UpdateTrail has to move it along and hiding the toy
// does not hide it. It starts inactive and ShowTrail turns it on.
void PoppingToy::CreateTrail()
{
    RoomEffectSet* effects = Required(ActivityRoomContentRequire()->effectSet);
    ActivityEffects3* holder = Required(effects->activity3Effects);
    Object* made = Object::Instantiate(Required(holder->trailPrefab));
    trail = static_cast<ParticleSystem*>(made);
    trail->get_gameObject()->SetActive(false);
}

void PoppingToy::StopTrail()
{
    if (toy_play_local::Alive(trail))
        trail->StopAll();
}

// Switches the motion module off so that it does not move the toy during the pop; the scaling
// itself is done by UpdatePop from the next update hook.
void PoppingToy::StartPop()
{
    popTimer = 0.0f;
    popping = true;
    trailAttached = false;
    Required(motion)->SetActive(false);
    StopTrail();
}

void PoppingToy::OnTouchBegan(TouchRecord* touch)
{
    Required(motion)->Grab(touch);
    Required(playArea)->PlayTouchFeedback(Transform::Of(this)->get_position());
    SoundPlay(grabSound, 0.0f, -1.0f, -1.0f);
}

// Plays only the sound. The motion module learns about touches separately, from the list that
// UpdateTouch forwards.
void PoppingToy::OnTouchEnded(TouchRecord*) { SoundPlay(releaseSound, 0.0f, -1.0f, -1.0f); }

// Returns the toy to its unpopped, unpinned state, with the base class restoring the scale that
// the pop changed. It does not activate the object, so a toy that a pop has hidden stays hidden.
void PoppingToy::ResetPose()
{
    DraggableToy::ResetPose();
    if (toy_play_local::Alive(trail))
        trail->get_gameObject()->SetActive(false);
    trailAttached = pinned = popping = false;
    Required(motion)->SetActive(true);
    motion->ReturnHome();
}

void PoppingToy::UpdateTouch(XentraList* touches)
{
    DraggableToy::UpdateTouch(touches);
    Required(motion)->OnTouches(touches);
}

// A pinned toy cannot be grabbed, which keeps fingers from interfering while LiftStep carries it.
bool PoppingToy::HitTest(TouchRecord* touch, float* distance)
{
    *distance = kFar;
    if (pinned)
        return false;
    return DraggableToy::HitTest(touch, distance);
}

// Pin and Unpin belong together: while pinned, the motion module is off and the caller sets the
// position. Unpin switches it on before calling Relaunch.
void PoppingToy::Pin()
{
    Required(motion)->SetActive(false);
    pinned = true;
}

void PoppingToy::Unpin()
{
    Required(motion)->SetActive(true);
    motion->Relaunch();
    pinned = false;
}

// Keeps the trail at the toy and starts or stops it when the held or attached state changes.
// trailTimer is the time the trail keeps running once the toy is no longer held.
void PoppingToy::UpdateTrail()
{
    if (!toy_play_local::Alive(trail))
        return;
    Transform::Of(trail)->set_position(Transform::Of(this)->get_position());
    const bool held = Required(motion)->IsHeld();
    const bool attached = motion->IsAttached();
    // Comparing with the remembered state makes this run once per grab or release. A release emits
    // a small burst, and the trail stops here only if its timer is already negative.
    if (held != trailHeld)
    {
        trailHeld = held;
        if (!held || popping)
        {
            trail->Emit(5);
            if (trailTimer < 0.0f)
                trail->StopAll();
        }
        else
            trail->PlayAll();
    }
    // Attaching emits a larger burst than detaching, and both keep the trail running for three
    // seconds.
    if (attached != trailAttached)
    {
        trailAttached = attached;
        trail->Emit(attached ? 10 : 5);
        trailTimer = 3.0f;
    }
    // While held, the timer is kept at 1.5 s or more and does not run down, so the trail lasts at
    // least 1.5 s after a release. The stop happens once, in the frame that takes the timer to
    // zero or below.
    if (trailHeld)
        trailTimer = std::max(trailTimer, 1.5f);
    else if (trailTimer > 0.0f)
    {
        trailTimer -= toy_play_local::Dt();
        if (trailTimer <= 0.0f)
            trail->StopAll();
    }
}

// ---- the floating toy --------------------------------------------------------------------

void FloatingToyPart::Ctor()
{
    followRate = 20.0f;
    maxLag = 0.1f;
}

void FloatingToyPart::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    // The offset is stored in the reference's local space, so the goal in OnUpdateHook turns and
    // scales with the reference.
    offset = Required(reference)->InverseTransformPoint(Required(part)->get_position());
    position = Required(ownerTransform)->get_position();
    FloatingToy* toy = static_cast<FloatingToy*>(owner);
    // The part shares the toy's material, so the colour FloatingToy sets from its excitement shows
    // on the part as well.
    if (VelmoEngine::Renderer* r = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(part, true))
        r->set_sharedMaterial(toy->material);
}

// Lets the part trail behind its goal. The sway curve scales the offset, which moves the part
// toward and away from the reference while it follows.
void FloatingToyPart::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    FloatingToy* toy = static_cast<FloatingToy*>(owner);
    swayTimer += toy_play_local::Dt();
    const Vector3 goal = Required(reference)->TransformPoint(offset * toy_play_local::Sample(toy->partSwayCurve, swayTimer));
    position = Vector3::Lerp(position, goal, toy_play_local::Dt() * followRate);
    // Limits the lag on each axis separately: with p = 1.5, g = 1.0 and maxLag = 0.1 the result is
    // 1.1, and a smaller lag is left as it is.
    auto keep = [this](float p, float g) { return g + Mathf::Sign(p - g) * std::min(std::fabs(p - g), maxLag); };
    position = Vector3{keep(position.x, goal.x), keep(position.y, goal.y), keep(position.z, goal.z)};
    Required(part)->set_position(position);
}

// Puts the part straight at its unswayed place, so that it does not trail over from where the last
// flight ended.
void FloatingToyPart::Snap()
{
    position = Required(reference)->TransformPoint(offset);
    Required(part)->set_position(position);
    swayTimer = 0.0f;
}

void FloatingToy::Ctor()
{
    DraggableToy::Ctor();
    // Negative timers are idle. The toy begins parked, so neither movement nor touches apply until
    // Launch.
    popInTimer = shakeTimer = -1.0f;
    dragGain = 100.0f;
    dragDamping = 20.0f;
    maxSpeed = 20.0f;
    liftTargetSpeed = 2.0f;
    liftAcceleration = 1.0f;
    releaseDamping = 2.5f;
    baseScale = {1.0f, 1.0f, 1.0f};
    state = kParked;
}

void FloatingToy::OnInitHook()
{
    DraggableToy::OnInitHook();
    // Outside play mode it stops here, before the material is fetched and the toy is shrunk to
    // nothing.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    VelmoEngine::Renderer* r = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this), true);
    material = r ? r->get_material() : nullptr;
    // The material has to be fetched before the parts are added, because each part takes it over
    // in its OnBeginHook.
    for (int32_t i = 0; parts && i < parts.Count(); ++i)
        GetOrAddModule(parts.At(i));
    Transform::Of(this)->set_localScale(Vector3{});
}

void FloatingToy::OnDeferredStartHook()
{
    DraggableToy::OnDeferredStartHook();
    SetUp();
}

void FloatingToy::SetUp()
{
    follower = Required(ActivityRoomContentRequire()->floatFollower);
    const Vector3 size = follower->get_localScale();
    // The follower's authored x scale becomes its full width. The live width starts at zero and
    // UpdateFollower lets it grow with excitement.
    followerMaxWidth = size.x;
    followerHeight = size.y;
    followerDepth = size.z;
    followerWidth = 0.0f;
    wobbleRestPosition = Required(wobbleTarget)->get_localPosition();
    XentraArrayRef<ParticleSystem*> systems = VelmoEngine::Generic::GetComponentsInChildren<ParticleSystem>(follower->get_gameObject(), true);
    emitters = XentraArrayRef<FloatingToyEmitter*>{xentra_array_new(XentraClassBinding<FloatingToyEmitter>::klass, systems ? systems.Length() : 0)};
    for (uint32_t i = 0; systems && i < systems.Length(); ++i)
    {
        FloatingToyEmitter* e = xentra_new<FloatingToyEmitter>();
        e->system = systems.Data()[i];
        // The authored rate is kept because UpdateFollower overwrites the live one with baseRate *
        // response. Systems with trails enabled are left out of that scaling.
        e->baseRate = e->system->get_emission().get_rateOverTimeMultiplier();
        e->followsResponse = !e->system->get_trails().get_enabled();
        emitters.Data()[i] = e;
    }
    if (emitters.Length() > 0)
    {
        // Only the first system's trail is faded. Its alpha keys are held in an array that
        // UpdateFollower edits and writes back to the gradient.
        trailGradient = emitters.Data()[0]->system->get_trails().get_colorOverTrail().get_gradient();
        trailAlphaKeys = trailGradient ? VelmoEngine::CurveMembers::get_alphaKeys(trailGradient) : XentraArrayRef<VelmoEngine::GradientAlphaKey>{};
    }
}

void FloatingToy::ComputeDurations()
{
    baseScale = {1.0f, 1.0f, 1.0f};
    popInDuration = Required(popInCurve)->GetDuration();
    pathEndTime = CurveGetEndTime(pathCurve);
    durationsKnown = true;
}

// Starts a new flight from start along vector, entering on pathCurve. It also serves a toy that
// was hidden when it left or that was never set up.
void FloatingToy::Launch(Vector3 start, Vector3 vector)
{
    get_gameObject()->SetActive(true);
    // Remembered before ComputeDurations changes the flag: on the first launch the shrink and the
    // Snap of the parts below are skipped, since a part's offset is known only after its
    // OnBeginHook.
    const bool cached = durationsKnown;
    if (!cached)
    {
        cachedTransform = Transform::Of(this);
        ComputeDurations();
    }
    // Parked from the start, the toy may never have been set up.
    if (!follower)
        SetUp();
    state = kEntering;
    pathStart = start;
    pathVector = vector;
    popInTimer = pathTimer = idleTimer = 0.0f;
    trailFading = !Mathf::Approximately(followerWidth, 0.0f);
    // A follower still showing from the last flight drifts up as it fades.
    if (trailFading)
        followerDrift = Vector3{velocity.x, std::max(velocity.y, 2.0f), velocity.z};
    velocity = Vector3{};
    liftSpeed = wobbleAmplitude = excitement = response = 0.0f;
    shakeTimer = -1.0f;
    if (shadow)
        shadow->Collapse();
    Transform::Of(this)->set_position(pathStart + pathVector * toy_play_local::Sample(pathCurve, 0.0f));
    if (cached)
    {
        Transform::Of(this)->set_localScale(Vector3{});
        for (int32_t i = 0; parts && i < parts.Count(); ++i)
            parts.At(i)->Snap();
    }
}

// Pans the sound by the toy's place in the main camera's view; without a camera it is centred at
// 0.
void FloatingToy::PlaySound(OneShotSoundAsset* asset)
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    const float pan = root && toy_play_local::Alive(root->mainCamera) ? SoundPanFromWorldPoint(root->mainCamera, Transform::Of(this)->get_position()) : 0.0f;
    SoundPlay(asset, pan, -1.0f, -1.0f);
}

// A grab ends the entry path early by switching to floating. Added to the idle value of -1, the 2
// seconds give 1 s in which excitement does not decay; UpdateExcitement caps excitement itself at
// 1.
void FloatingToy::OnTouchBegan(TouchRecord*)
{
    if (state == kLeaving)
        return;
    state = kFloating;
    excitement += 1.0f;
    shakeTimer += 2.0f;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    PlaySound(library ? library->floatGrab : nullptr);
}

void FloatingToy::OnTouchEnded(TouchRecord*)
{
    if (state == kLeaving)
        return;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    PlaySound(library ? library->floatRelease : nullptr);
}

// Here a release sends the toy away for good. The state is set first, so OnTouchEnded sees
// kLeaving and returns without its sound, and the trail starts to fade. An ordinary finger lift
// goes through UpdateTouch instead and keeps the toy floating.
void FloatingToy::ReleaseTouch()
{
    state = kLeaving;
    trailFading = true;
    fadedWhileLeaving = false;
    if (heldTouch)
        OnTouchEnded(heldTouch);
    heldTouch = nullptr;
}

bool FloatingToy::HitTest(TouchRecord* touch, float* distance)
{
    *distance = kFar;
    if (state == kLeaving || state == kParked)
        return false;
    return DraggableToy::HitTest(touch, distance);
}

// Accepts a point within 0.6 units sideways and more than 0.5 below the anchor, whatever its
// depth: an offset of (0.3, -0.8) passes.
bool FloatingToy::IsBelowAnchor(Vector3 point)
{
    const Vector3 d = point - Required(anchor)->get_position();
    return std::fabs(d.x) < 0.6f && d.y < -0.5f;
}

// Gives 1 in the middle 80% of the screen height and falls to 0.5 at the top and bottom edges. At
// y = 0.95 the blend is (0.9 - 0.8) / 0.2 = 0.5, so the result is 0.75. Without a camera it gives
// 1.
float FloatingToy::ScreenEdgeFactor()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !toy_play_local::Alive(root->mainCamera))
        return 1.0f;
    const float y = root->mainCamera->WorldToScreenPoint(Transform::Of(this)->get_position()).y /
                    static_cast<float>(VelmoEngine::Screen::get_height());
    return Mathf::Lerp(1.0f, 0.5f, (std::fabs(y - 0.5f) * 2.0f - 0.8f) / 0.2f);
}

void FloatingToy::OnUpdateHook()
{
    DraggableToy::OnUpdateHook();
    const float dt = toy_play_local::Dt();
    // A parked toy stands still, but its colour and follower go on updating below, so a trail left
    // from the last flight can finish fading.
    if (state != kParked)
    {
        Vector3 p;
        Float(dt, p);
        UpdateWobbleAndResponse(dt);
    }
    if (material && colorByExcitement)
        material->set_color(VelmoEngine::CurveMembers::GradientEvaluate(colorByExcitement, smoothedExcitement));
    if (follower)
        UpdateFollower(dt);
}

// Sets the scale, works out the next position from the path, the finger or free floating, and
// parks the toy once it is high enough. p receives the new position.
void FloatingToy::Float(float dt, Vector3& p)
{
    Transform* t = Transform::Of(this);
    pathTimer += dt;
    Vector3 s = baseScale;
    if (popInTimer >= 0.0f)
    {
        popInTimer += dt;
        const VelmoEngine::Vector2 c = Required(popInCurve)->Evaluate(popInTimer, 1.0f);
        s = Vector3{s.x * c.x, s.y * c.y, s.z * c.x};
        if (popInTimer > popInDuration)
            popInTimer = -1.0f;
    }
    else
        idleTimer += dt;
    const VelmoEngine::Vector2 squash = Required(idleSquashCurve)->Evaluate(idleTimer, 1.0f);
    AddSquashStretch(s, squash.x, squash.y);
    t->set_localScale(s);
    if (shadow)
        shadow->SetScaleMultiplier(s.x);

    const Vector3 position = t->get_position();
    bool onPath = false;
    // The frame the path ends goes on as floating, its wobble not yet begun.
    bool pathEnded = false;
    if (state == kEntering)
    {
        const Vector3 target = pathStart + pathVector * toy_play_local::Sample(pathCurve, pathTimer);
        if (pathTimer >= pathEndTime)
        {
            state = kFloating;
            pathEnded = true;
        }
        else
        {
            // A frame of no length keeps the velocity.
            if (dt > 0.0f)
                velocity = (target - position) / dt;
            p = target;
            onPath = true;
        }
    }
    if (!onPath)
    {
        if (!pathEnded)
            wobbleAmplitude = Mathf::MoveTowards(wobbleAmplitude, 1.0f, 5.0f * dt);
        ToyPlayArea* area = Required(playArea);
        if (!heldTouch)
        {
            // Out of the hand, speed dies away while excitement, through the response and lift
            // curves, decides how fast liftSpeed climbs to liftTargetSpeed. A result of zero or
            // less adds no lift.
            velocity = Vector3::Lerp(velocity, Vector3{}, dt * releaseDamping);
            const float r = std::max(0.0f, toy_play_local::Sample(liftCurve, toy_play_local::Sample(responseCurve, smoothedExcitement)));
            liftSpeed = Mathf::MoveTowards(liftSpeed, liftTargetSpeed, dt * r * liftAcceleration);
        }
        else
        {
            const Vector3 target = area->TouchPoint(heldTouch);
            const Vector3 touchVelocity = dt > 0.0f ? (target - lastTouchPoint) / dt : lastTouchVelocity;
            // Compares two successive finger velocities. A negative product means the finger
            // turned back, as in (3, 0) and (-3, 0) giving -9, and counts as shaking; so do small
            // positive products and very large ones. A finger at rest gives 0 and does not count.
            const float k = Vector3::Dot(lastTouchVelocity, touchVelocity);
            if (k < 0.0f || (k > 0.0001f && k < 0.5f) || std::fabs(k) > 1000.0f)
            {
                excitement += 10.0f * dt;
                shakeTimer += 1.0f;
            }
            lastTouchVelocity = touchVelocity;
            lastTouchPoint = target;
            const Vector3 goal = area->ClampToArea(target, 1.0f);
            // The share removed is capped at 1, so a long frame stops the toy rather than
            // reversing it: 20 * 0.1 s would be 2. The pull toward the goal is added afterwards
            // and the speed is then limited.
            velocity = velocity - velocity * std::min(1.0f, dragDamping * dt);
            velocity = velocity + (goal - position) * (dragGain * dt);
            velocity = Vector3::ClampMagnitude(velocity, maxSpeed);
            liftSpeed = 0.0f;
        }
        UpdateExcitement(dt);
        // The goal above already holds the full depth offset, so weight 0 is used here; adding it
        // to the toy's own position would push it deeper with each frame.
        p = area->ClampToArea(position + velocity * dt, 0.0f);
        // Recomputed from the move that the clamp allowed, so speed does not build up against the
        // edge of the area. The lift is added after this and stays out of velocity.
        if (dt > 0.0f)
            velocity = (p - position) / dt;
        p.y += liftSpeed * dt;
    }
    t->set_position(p);
    // The flight ends above a height of 8. A leaving toy also waits until its trail has faded,
    // since it is then hidden together with its follower; otherwise the toy is parked but stays
    // active.
    if (p.y <= 8.0f || (state == kLeaving && trailFading))
        return;
    if (state == kLeaving)
    {
        get_gameObject()->SetActive(false);
        follower->get_gameObject()->SetActive(false);
    }
    state = kParked;
    excitement = smoothedExcitement = 0.0f;
}

// While shakeTimer runs, at most four seconds, excitement holds; afterwards it falls by 0.5 per
// second, so from 1 it takes two seconds to reach 0. A leaving toy skips the smoothing because
// UpdateWobbleAndResponse fades the value then.
void FloatingToy::UpdateExcitement(float dt)
{
    shakeTimer = std::min(shakeTimer, 4.0f);
    if (shakeTimer > 0.0f)
        shakeTimer -= dt;
    else
        excitement -= 0.5f * dt;
    excitement = Mathf::Clamp01(excitement);
    if (state != kLeaving)
        smoothedExcitement = Mathf::Lerp(smoothedExcitement, excitement, 5.0f * dt);
}

void FloatingToy::UpdateWobbleAndResponse(float dt)
{
    // Float may have parked the toy earlier in this same update.
    if (state == kParked)
        return;
    Required(wobbleTarget)->set_localPosition(wobbleRestPosition +
                                              Required(wobbleCurve)->Evaluate(VelmoEngine::Time::get_time(), 1.0f) * wobbleAmplitude);
    if (state == kLeaving)
    {
        smoothedExcitement = Mathf::Lerp(smoothedExcitement, 0.0f, dt);
        response = 0.0f;
        return;
    }
    const float next = toy_play_local::Sample(responseCurve, smoothedExcitement);
    // The sound plays once as the response rises from zero, and can play again only after it has
    // returned to zero.
    if (response == 0.0f && next > 0.0f)
    {
        LevelSoundLibrary* library = LevelSoundLibraryGet();
        PlaySound(library ? library->floatResponse : nullptr);
    }
    response = next;
}

// Places the follower at the anchor, sizes it by excitement, fades its trail and drives its loop
// sound and emission. It runs after Float, so it sees the state and excitement of the same frame.
void FloatingToy::UpdateFollower(float dt)
{
    const bool leaving = state == kLeaving;
    // The width starts to grow at an excitement of 0.1 and is full at 0.6: 0.35 gives (0.35 - 0.1)
    // * 2 = 0.5, half of the maximum.
    float w = leaving && fadedWhileLeaving ? 0.0f : Mathf::Lerp(0.0f, followerMaxWidth, (smoothedExcitement - 0.1f) * 2.0f);
    Vector3 p = Required(anchor)->get_position();
    if (trailFading)
    {
        // If the toy is not leaving, this is the trail of the previous flight: it drifts on its
        // own and holds its width instead of jumping to the new anchor.
        if (!leaving)
        {
            p = follower->get_position() + followerDrift * dt;
            w = followerWidth;
        }
        if (trailAlphaKeys && trailAlphaKeys.Length() >= 2)
        {
            VelmoEngine::GradientAlphaKey& first = trailAlphaKeys.Data()[0];
            const float second = trailAlphaKeys.Data()[1].time;
            // The fade moves the first alpha key toward the second. Once they are within 0.01 the
            // fade is over, the first system is stopped, and the key goes back to 0 for the next
            // flight.
            first.time = Mathf::Lerp(first.time, second, 5.0f * dt);
            if (std::fabs(first.time - second) < 0.01f)
            {
                trailFading = false;
                fadedWhileLeaving = leaving;
                emitters.Data()[0]->system->StopAll();
                followerWidth = 0.0f;
                first.time = 0.0f;
            }
            // The array is separate from the gradient, so the keys are written to the gradient and
            // the gradient is handed back to the trail module for the change to show.
            VelmoEngine::CurveMembers::set_alphaKeys(Required(trailGradient), trailAlphaKeys);
            ParticleSystem::TrailModule trails = emitters.Data()[0]->system->get_trails();
            trails.set_colorOverTrail(ParticleSystem::MinMaxGradient::op_ImplicitGradient(trailGradient));
        }
        else
        {
            // Nothing to fade: the trail is done at once.
            trailFading = false;
            fadedWhileLeaving = leaving;
            followerWidth = 0.0f;
        }
    }
    if (w > 0.05f && !follower->get_gameObject()->get_activeSelf())
        follower->get_gameObject()->SetActive(true);
    follower->set_position(p);
    // The width closes only half of its gap per second, so the follower grows and shrinks slowly
    // behind the excitement.
    followerWidth = Mathf::Lerp(followerWidth, w, 0.5f * dt);
    follower->set_localScale(Vector3{followerWidth, followerHeight, followerDepth});
    if (!follower->get_gameObject()->get_activeSelf())
        return;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    // Loudness follows the share of the full width and drops near the screen's top and bottom: a
    // factor of 0.75 at half width gives 0.375. The test avoids dividing by a zero width.
    const float volume = followerMaxWidth > 0.0f ? ScreenEdgeFactor() * followerWidth / followerMaxWidth : 0.0f;
    // The handle from the last call is passed in and replaced by the one returned, so the same
    // loop is carried on from frame to frame.
    followerLoop = SoundPlayLoopFaded(library ? library->floatFollowerLoop : nullptr, followerLoop,
                                      SoundPanFromWorldPoint(TouchInputCamera(), Transform::Of(this)->get_position()), volume,
                                      kSoundNeutralPitch);
    for (uint32_t i = 0; emitters && i < emitters.Length(); ++i)
        if (emitters.Data()[i]->followsResponse)
        {
            ParticleSystem::EmissionModule emission = emitters.Data()[i]->system->get_emission();
            emission.set_rateOverTimeMultiplier(emitters.Data()[i]->baseRate * response);
        }
}

// ---- registration ------------------------------------------------------------------------

void DeclareToyPlayClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ToyPlayArea, ModularBehaviour>(image, "", "ToyPlayArea");
    XentraClassBuilder<DraggableToy, ModularBehaviour>(image, "", "DraggableToy")
        .Field("shadowSize", &DraggableToy::shadowSize)
        .Field("hitCollider", &DraggableToy::hitCollider)
        .Field("playArea", &DraggableToy::playArea, hidden)
        .Field("heldTouch", &DraggableToy::heldTouch, hidden)
        .Field("shadow", &DraggableToy::shadow, hidden)
        .Field("initialLocalPosition", &DraggableToy::initialLocalPosition, hidden)
        .Field("initialLocalRotation", &DraggableToy::initialLocalRotation, hidden)
        .Field("initialLocalScale", &DraggableToy::initialLocalScale, hidden)
        .Constructor(&DraggableToy::Ctor)
        .Method("Begin", &DraggableToy::Begin, slot)
        .Method("ManagedUpdate", &DraggableToy::ManagedUpdate, slot)
        .Method("IsHeld", &DraggableToy::IsHeld, slot)
        .Method("OnTouchBegan", &DraggableToy::OnTouchBegan, slot)
        .Method("OnTouchMoved", &DraggableToy::OnTouchMoved, slot)
        .Method("OnTouchEnded", &DraggableToy::OnTouchEnded, slot)
        .Method("BeginTouch", &DraggableToy::BeginTouch, slot)
        .Method("ReleaseTouch", &DraggableToy::ReleaseTouch, slot)
        .Method("ResetPose", &DraggableToy::ResetPose, slot)
        .Method("UpdateTouch", &DraggableToy::UpdateTouch, slot);
    XentraClassBuilder<PoppingToy, DraggableToy>(image, "", "PoppingToy");
    XentraClassBuilder<FloatingToy, DraggableToy>(image, "", "FloatingToy");
}

// Adds the members of the declared classes and registers the small helper types. Fields marked
// hidden are runtime state kept out of serialized data; the others carry the content set up for
// the room.
void DefineToyPlayClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<ToyDepthCurves, VelmoEngine::ScriptableObject>(image, "", "ToyDepthCurves")
        .Field("depthByX", &ToyDepthCurves::depthByX)
        .Field("depthByY", &ToyDepthCurves::depthByY);
    XentraClassBuilder<ToyQueueEntry, XentraObject>(image, "", "ToyQueueEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("toy", &ToyQueueEntry::toy)
        .Field("queued", &ToyQueueEntry::queued)
        .Field("active", &ToyQueueEntry::active, hidden)
        .Field("timer", &ToyQueueEntry::timer, hidden)
        .Field("savedScale", &ToyQueueEntry::savedScale, hidden)
        .Constructor(&ToyQueueEntry::Ctor);

    // Reopens the class through the binding made in DeclareToyPlayClasses, so that function has to
    // run first.
    XentraClassBuilder<PoppingToy>(XentraClassBinding<PoppingToy>::klass)
        .Field("keepWhenLifted", &PoppingToy::keepWhenLifted)
        .Field("motion", &PoppingToy::motion)
        .Field("grabSound", &PoppingToy::grabSound)
        .Field("releaseSound", &PoppingToy::releaseSound)
        .Field("trail", &PoppingToy::trail, hidden)
        .Field("trailTimer", &PoppingToy::trailTimer, hidden)
        .Field("trailHeld", &PoppingToy::trailHeld, hidden)
        .Field("trailAttached", &PoppingToy::trailAttached, hidden)
        .Field("pinned", &PoppingToy::pinned, hidden)
        .Field("popping", &PoppingToy::popping, hidden)
        .Field("popTimer", &PoppingToy::popTimer, hidden)
        .Field("popBurstPoint", &PoppingToy::popBurstPoint, hidden)
        .Constructor(&PoppingToy::Ctor)
        .Method("OnBeginHook", &PoppingToy::OnBeginHook, slot)
        .Method("OnUpdateHook", &PoppingToy::OnUpdateHook, slot)
        .Method("OnUpdate2Hook", &PoppingToy::OnUpdate2Hook, slot)
        .Method("OnTouchBegan", &PoppingToy::OnTouchBegan, slot)
        .Method("OnTouchEnded", &PoppingToy::OnTouchEnded, slot)
        .Method("ResetPose", &PoppingToy::ResetPose, slot)
        .Method("UpdateTouch", &PoppingToy::UpdateTouch, slot)
        .Method("Pin", &PoppingToy::Pin, slot)
        .Method("WhilePinned", &PoppingToy::WhilePinned, slot)
        .Method("Unpin", &PoppingToy::Unpin, slot)
        .Method("PinSpare", &PoppingToy::PinSpare, slot)
        .Method("IsPopping", &PoppingToy::IsPopping)
        .Method("IsPinned", &PoppingToy::IsPinned)
        .Method("ShowTrail", &PoppingToy::ShowTrail)
        .Method("CreateTrail", &PoppingToy::CreateTrail)
        .Method("StopTrail", &PoppingToy::StopTrail)
        .Method("StartPop", &PoppingToy::StartPop)
        .Method("UpdateTrail", &PoppingToy::UpdateTrail);

    XentraClassBuilder<FloatingToyEmitter, XentraObject>(image, "", "FloatingToyEmitter")
        .Field("system", &FloatingToyEmitter::system)
        .Field("baseRate", &FloatingToyEmitter::baseRate)
        .Field("followsResponse", &FloatingToyEmitter::followsResponse);
    XentraClassBuilder<FloatingToyPart, BehaviourModule>(image, "", "FloatingToyPart", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("part", &FloatingToyPart::part)
        .Field("reference", &FloatingToyPart::reference)
        .Field("followRate", &FloatingToyPart::followRate)
        .Field("maxLag", &FloatingToyPart::maxLag)
        .Field("offset", &FloatingToyPart::offset, hidden)
        .Field("position", &FloatingToyPart::position, hidden)
        .Field("swayTimer", &FloatingToyPart::swayTimer, hidden)
        .Constructor(&FloatingToyPart::Ctor)
        .Method("OnBeginHook", &FloatingToyPart::OnBeginHook, slot)
        .Method("OnUpdateHook", &FloatingToyPart::OnUpdateHook, slot)
        .Method("Snap", &FloatingToyPart::Snap);
    XentraClassBuilder<FloatingToy>(XentraClassBinding<FloatingToy>::klass)
        .Field("anchor", &FloatingToy::anchor)
        .Field("wobbleTarget", &FloatingToy::wobbleTarget)
        .Field("parts", &FloatingToy::parts)
        .Field("popInCurve", &FloatingToy::popInCurve)
        .Field("pathCurve", &FloatingToy::pathCurve)
        .Field("idleSquashCurve", &FloatingToy::idleSquashCurve)
        .Field("partSwayCurve", &FloatingToy::partSwayCurve)
        .Field("popInTimer", &FloatingToy::popInTimer, hidden)
        .Field("popInDuration", &FloatingToy::popInDuration, hidden)
        .Field("pathEndTime", &FloatingToy::pathEndTime, hidden)
        .Field("pathTimer", &FloatingToy::pathTimer, hidden)
        .Field("idleTimer", &FloatingToy::idleTimer, hidden)
        .Field("wobbleCurve", &FloatingToy::wobbleCurve)
        .Field("wobbleAmplitude", &FloatingToy::wobbleAmplitude, hidden)
        .Field("wobbleRestPosition", &FloatingToy::wobbleRestPosition, hidden)
        .Field("dragGain", &FloatingToy::dragGain)
        .Field("dragDamping", &FloatingToy::dragDamping)
        .Field("maxSpeed", &FloatingToy::maxSpeed)
        .Field("liftTargetSpeed", &FloatingToy::liftTargetSpeed)
        .Field("liftAcceleration", &FloatingToy::liftAcceleration)
        .Field("releaseDamping", &FloatingToy::releaseDamping)
        .Field("colorByExcitement", &FloatingToy::colorByExcitement)
        .Field("responseCurve", &FloatingToy::responseCurve)
        .Field("liftCurve", &FloatingToy::liftCurve)
        .Field("excitement", &FloatingToy::excitement, hidden)
        .Field("smoothedExcitement", &FloatingToy::smoothedExcitement, hidden)
        .Field("emitters", &FloatingToy::emitters, hidden)
        .Field("followerDrift", &FloatingToy::followerDrift, hidden)
        .Field("followerMaxWidth", &FloatingToy::followerMaxWidth, hidden)
        .Field("followerHeight", &FloatingToy::followerHeight, hidden)
        .Field("followerDepth", &FloatingToy::followerDepth, hidden)
        .Field("followerWidth", &FloatingToy::followerWidth, hidden)
        .Field("trailFading", &FloatingToy::trailFading, hidden)
        .Field("trailAlphaKeys", &FloatingToy::trailAlphaKeys, hidden)
        .Field("trailGradient", &FloatingToy::trailGradient, hidden)
        .Field("fadedWhileLeaving", &FloatingToy::fadedWhileLeaving, hidden)
        .Field("shakeTimer", &FloatingToy::shakeTimer, hidden)
        .Field("response", &FloatingToy::response, hidden)
        .Field("velocity", &FloatingToy::velocity, hidden)
        .Field("liftSpeed", &FloatingToy::liftSpeed, hidden)
        .Field("lastTouchVelocity", &FloatingToy::lastTouchVelocity, hidden)
        .Field("lastTouchPoint", &FloatingToy::lastTouchPoint, hidden)
        .Field("pathStart", &FloatingToy::pathStart, hidden)
        .Field("pathVector", &FloatingToy::pathVector, hidden)
        .Field("baseScale", &FloatingToy::baseScale, hidden)
        .Field("follower", &FloatingToy::follower, hidden)
        .Field("material", &FloatingToy::material, hidden)
        .Field("followerLoop", &FloatingToy::followerLoop, hidden)
        .Field("state", &FloatingToy::state, hidden)
        .Field("durationsKnown", &FloatingToy::durationsKnown, hidden)
        .Constructor(&FloatingToy::Ctor)
        .Method("OnInitHook", &FloatingToy::OnInitHook, slot)
        .Method("OnDeferredStartHook", &FloatingToy::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &FloatingToy::OnUpdateHook, slot)
        .Method("OnTouchBegan", &FloatingToy::OnTouchBegan, slot)
        .Method("OnTouchMoved", &FloatingToy::OnTouchMoved, slot)
        .Method("OnTouchEnded", &FloatingToy::OnTouchEnded, slot)
        .Method("ReleaseTouch", &FloatingToy::ReleaseTouch, slot)
        .Method("SetUp", &FloatingToy::SetUp)
        .Method("ComputeDurations", &FloatingToy::ComputeDurations)
        .Method("Launch", &FloatingToy::Launch)
        .Method("IsParked", &FloatingToy::IsParked)
        .Method("IsRespondingWhileFloating", &FloatingToy::IsRespondingWhileFloating)
        .Method("IsBelowAnchor", &FloatingToy::IsBelowAnchor)
        .Method("ClearTrailFade", &FloatingToy::ClearTrailFade)
        .Method("ScreenEdgeFactor", &FloatingToy::ScreenEdgeFactor);

    // OnTouches has to stay registered under this exact name, because ResetQueue creates its touch
    // delegate from the string.
    XentraClassBuilder<ToyPlayArea>(XentraClassBinding<ToyPlayArea>::klass)
        .Field("entries", &ToyPlayArea::entries)
        .Field("extraToy", &ToyPlayArea::extraToy)
        .Field("spareToy", &ToyPlayArea::spareToy)
        .Field("popToyA", &ToyPlayArea::popToyA)
        .Field("popToyB", &ToyPlayArea::popToyB)
        .Field("depthCurves", &ToyPlayArea::depthCurves)
        .Field("touchFeedbackParticles", &ToyPlayArea::touchFeedbackParticles)
        .Field("burstCoreParticles", &ToyPlayArea::burstCoreParticles)
        .Field("burstSprayParticles", &ToyPlayArea::burstSprayParticles)
        .Field("emergeScaleCurve", &ToyPlayArea::emergeScaleCurve)
        .Field("emergeHeightCurve", &ToyPlayArea::emergeHeightCurve)
        .Field("popScaleCurve", &ToyPlayArea::popScaleCurve)
        .Field("popDuration", &ToyPlayArea::popDuration)
        .Field("emergeDuration", &ToyPlayArea::emergeDuration, hidden)
        .Field("current", &ToyPlayArea::current, hidden)
        .Field("nextIndex", &ToyPlayArea::nextIndex, hidden)
        .Field("areaCenter", &ToyPlayArea::areaCenter, hidden)
        .Field("spawnPoint", &ToyPlayArea::spawnPoint, hidden)
        .Field("areaHalfWidth", &ToyPlayArea::areaHalfWidth)
        .Field("character", &ToyPlayArea::character, hidden)
        .Field("touchHandler", &ToyPlayArea::touchHandler, hidden)
        .Constructor(&ToyPlayArea::Ctor)
        .Method("OnDeferredStartHook", &ToyPlayArea::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &ToyPlayArea::OnUpdateHook, slot)
        .Method("SetUp", &ToyPlayArea::SetUp)
        .Method("IsShowing", &ToyPlayArea::IsShowing)
        .Method("ShowNext", &ToyPlayArea::ShowNext)
        .Method("ResetQueue", &ToyPlayArea::ResetQueue)
        .Method("ResetAllToys", &ToyPlayArea::ResetAllToys)
        .Method("AllShown", &ToyPlayArea::AllShown)
        .Method("OnTouches", &ToyPlayArea::OnTouches)
        .Method("ClampToArea", &ToyPlayArea::ClampToArea)
        .Method("TouchPoint", &ToyPlayArea::TouchPoint)
        .Method("PopBoth", &ToyPlayArea::PopBoth)
        .Method("EmitPopBurst", &ToyPlayArea::EmitPopBurst)
        .Method("PlayTouchFeedback", &ToyPlayArea::PlayTouchFeedback);
}
} // namespace Game
