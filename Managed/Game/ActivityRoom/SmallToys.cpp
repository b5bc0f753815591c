/*
 * Runs five small room toys: materials tinted from gradients, a flyer that crosses with a trail, a
 * ring of spinners, a set of lines switched by tapping, and a part that steps through angles.
 * Movement that lasts a set time is written as routine objects whose MoveNext does one step per
 * call and leaves in current what to wait for. The three toys that react to taps add an OnTouches
 * handler when they start and remove it when disabled. A tap first changes a stored target (a yaw,
 * a flag or an index) and then restarts the routine that moves towards it; that order matters,
 * because the routine takes its target when it begins. The registration function at the end ties
 * the methods to the message names the engine calls.
 */
#include "Managed/Game/ActivityRoom/SmallToys.h"

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const GradientMaterialColours::kColourNameB = "_ColorB";
const char* const GradientMaterialColours::kColourNameC = "_ColorC";
const char* const GradientMaterialColours::kColourNameD = "_ColorD";
// The ring registers its touches with 8, while the line set and the angle cycler both use 11.
const int32_t SpinnerRing::kTouchPriority = 8;
const char* const SpinnerRingItem::kSpinBlendProperty = "_SpinBlend";
const int32_t ToggleLineSet::kTouchPriority = 11;
const char* const ToggleLineSet::kLineNamePrefix = "Line ";

namespace
{
// Allocation and construction are separate steps here: the object holds no wait time until
// CtorWithSeconds has run. A failed allocation raises before the pointer is used.
VelmoEngine::WaitForSeconds* NewWait(float seconds)
{
    VelmoEngine::WaitForSeconds* wait = xentra_new<VelmoEngine::WaitForSeconds>();
    if (!wait)
        xentra_raise_out_of_memory();
    wait->CtorWithSeconds(seconds);
    return wait;
}

template<class T>
T* NewRoutine()
{
    T* r = xentra_new<T>();
    if (!r)
        xentra_raise_out_of_memory();
    return r;
}

// The handler is passed by reference so that the delegate made here stays in the owner's field.
// Removal later needs that same object, and a second call reuses it instead of making another. The
// string has to match the name under which the owner's method is registered at the end of the
// file.
void AddTouches(XentraObject* owner, TouchHandlerDelegate*& handler, int32_t priority)
{
    if (!handler)
        handler = TouchHandlerDelegate::Create(owner, "OnTouches");
    TouchInputAddHandler(handler, priority);
}

// The handler is null if the owner is disabled before its start has run, and the manager may
// already be gone during shutdown. In both cases there is nothing to take back.
void RemoveTouches(TouchHandlerDelegate* handler)
{
    if (handler && Object::op_Implicit(SingletonGetInstance<TouchInputManager>()))
        TouchInputRemoveHandler(handler);
}

// Tests the touch ray against the collider's bounds, not its exact shape, so a tap just beside a
// rounded object can still count. An unset or destroyed collider is simply not hit, which lets
// callers pass array entries unchecked.
bool RayMeets(VelmoEngine::Collider* collider, TouchRecord* touch)
{
    return Object::op_Implicit(collider) && collider->get_bounds().IntersectRay(TouchToWorldRay(touch));
}

// Accepts a touch only in its first phase and only if nothing has claimed it, so holding or
// dragging a finger does not trigger a toy again.
bool IsFreshTouch(TouchRecord* t) { return t && t->phase == TouchRecord::kBegan && !t->claimed; }

namespace small_toys_local
{
LevelSoundLibrary* Sounds() { return LevelSoundLibraryGet(); }
} // namespace small_toys_local
} // namespace

// ---- GradientMaterialColours -------------------------------------------------

void GradientSet::Ctor(VelmoEngine::Gradient* g0, VelmoEngine::Gradient* g1, VelmoEngine::Gradient* g2, VelmoEngine::Gradient* g3)
{
    gradient0 = g0;
    gradient1 = g1;
    gradient2 = g2;
    gradient3 = g3;
}

// The names are turned into ids once, because ApplyColours runs every frame and sets six colours
// each time. It depends on these ids, so this has to run first, which the engine's order of Start
// before Update ensures.
void GradientMaterialColours::OnStart()
{
    tintColorId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kShowTintProperty));
    colorIdB = VelmoEngine::Shader::PropertyToID(xentra_string_new(kColourNameB));
    colorIdC = VelmoEngine::Shader::PropertyToID(xentra_string_new(kColourNameC));
    colorIdD = VelmoEngine::Shader::PropertyToID(xentra_string_new(kColourNameD));
}

// Registered as Update, so a change to setIndex or gradientTime shows on the next frame. All
// colours are taken at the same time t. Four gradients feed six colour slots: gradient1 is used
// three times, on materials A, D and E, which keeps those parts in step with each other.
void GradientMaterialColours::ApplyColours()
{
    GradientSet* s = Required(gradientSets.At(setIndex));
    const float t = gradientTime;
    auto at = [t](VelmoEngine::Gradient* g) { return VelmoEngine::CurveMembers::GradientEvaluate(Required(g), t); };
    Required(materialA)->SetColorID(colorIdB, at(s->gradient0));
    materialA->SetColorID(colorIdC, at(s->gradient1));
    Required(materialB)->SetColorID(tintColorId, at(s->gradient2));
    Required(materialC)->SetColorID(tintColorId, at(s->gradient3));
    Required(materialD)->SetColorID(colorIdD, at(s->gradient1));
    Required(materialE)->SetColorID(tintColorId, at(s->gradient1));
}

// ---- TrailFlyer --------------------------------------------------------------

void TrailFlyer::OnStart()
{
    // The flyer stays hidden through the first pause, since the loop begins by waiting. The loop
    // is started on this component and not on the flyer, which the loop itself switches off
    // between flights.
    VelmoEngine::Generic::GameObjectOf(Required(flyer))->SetActive(false);
    StartCoroutine(FlyLoop());
}

XentraIEnumerator* TrailFlyer::FlyLoop()
{
    TrailFlightRoutine* r = NewRoutine<TrailFlightRoutine>();
    r->owner = this;
    return r;
}

// Cycles through pause, launch, flight and trail fade. State 0 waits once, state 1 launches, state
// 2 repeats for each frame of the flight, and state 3 turns the object, hides the flyer and goes
// back to the pause that leads to state 1. None of these states returns false, so the loop lasts
// until the coroutine is stopped from outside.
bool TrailFlightRoutine::MoveNext()
{
    TrailFlyer* f = owner;
    // Whoever calls this, the next resume is a launch, because the state is set to 1 together with
    // the new wait.
    auto pause = [this, f]() {
        current = NewWait(VelmoEngine::Random::Range(f->pauseMin, f->pauseMax));
        state = 1;
        return true;
    };
    // Here t is the fraction of the flight done, not seconds: with a duration of 2, a frame of 0.5
    // seconds adds 0.25. One curve value sets both the flyer's scale and the trail's width, so
    // they shrink and grow together. The caller checks t before the step, so the last frame is
    // drawn with t slightly above 1.
    auto flightFrame = [this, f]() {
        t += Time::get_deltaTime() / duration;
        f->flyer->set_localPosition(Vector3::Lerp(startPoint, endPoint, t));
        const float c = CurveEvaluate(f->sizeCurve, t);
        f->flyer->set_localScale(Vector3::oneVector * c);
        Required(f->trailRenderer)->set_widthMultiplier(c * f->trailWidth);
        current = nullptr;
        return true;
    };
    switch (state)
    {
    case 0:
        return pause();
    case 1:
    {
        // The path is centred sideways on the local origin and climbs from height 0. A width of 4
        // and a height of 1 give a flight from (-2, 0, 0) to (2, 1, 0).
        const float w = VelmoEngine::Random::Range(f->widthMin, f->widthMax);
        const float h = VelmoEngine::Random::Range(f->heightMin, f->heightMax);
        startPoint = Vector3{-w / 2.0f, 0.0f, 0.0f};
        endPoint = Vector3{w / 2.0f, h, 0.0f};
        VelmoEngine::Generic::GameObjectOf(Required(f->flyer))->SetActive(true);
        duration = VelmoEngine::Random::Range(f->flightTimeMin, f->flightTimeMax);
        t = 0.0f;
        state = 2;
        // The first flight frame is done in the same call that shows the flyer. Otherwise it would
        // appear for a moment where the last flight ended.
        return flightFrame();
    }
    case 2:
        if (t <= 1.0f)
            return flightFrame();
        // Stay at the end until the trail has faded.
        current = NewWait(Required(f->trailRenderer)->get_time());
        state = 3;
        return true;
    case 3:
    {
        // Only the yaw of the reference is used, so its tilt does not carry over. A reference yaw
        // of 30 with a random offset of 10 gives 220. The turn waits until the trail has faded, so
        // that no visible trail is swung round with the object.
        const float y = Required(f->facingReference)->get_eulerAngles().y;
        Transform::Of(f)->set_rotation(Quaternion::Euler(0.0f, y + 180.0f + VelmoEngine::Random::Range(f->yawOffsetMin, f->yawOffsetMax), 0.0f));
        VelmoEngine::Generic::GameObjectOf(f->flyer)->SetActive(false);
        return pause();
    }
    default:
        return false;
    }
}

// ---- SpinnerRing -------------------------------------------------------------

void SpinnerRing::OnStart() { AddTouches(this, touchHandler, kTouchPriority); }

void SpinnerRing::OnDisable() { RemoveTouches(touchHandler); }

// Registered as Update. Each item looks at a point at the hub's x and z but at its own height,
// which keeps it upright. The extra turn of -90 degrees then makes a side face the hub instead of
// the front. It does not add up over frames, because LookAtPoint sets the whole rotation anew each
// time.
void SpinnerRing::FaceHub()
{
    const Vector3 centre = Required(hub)->get_position();
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        Transform* own = Transform::Of(Required(items.At(static_cast<int32_t>(i))));
        own->LookAtPoint(Vector3{centre.x, own->get_position().y, centre.z});
        own->set_rotation(own->get_rotation() * Quaternion::Euler(0.0f, -90.0f, 0.0f));
    }
    Required(hubFacer)->LookAtTargetUp(hub);
}

void SpinnerRing::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        if (!IsFreshTouch(t))
            continue;
        // The first item hit in array order takes the touch, even if a later one lies nearer. The
        // break leaves only this inner loop, so two fingers landing in the same frame can tap two
        // items.
        for (uint32_t k = 0; k < items.Length(); ++k)
        {
            SpinnerRingItem* item = Required(items.At(static_cast<int32_t>(k)));
            if (!RayMeets(item->hitCollider, t))
                continue;
            OnItemTapped(item);
            LevelSoundLibrary* sounds = small_toys_local::Sounds();
            SoundPlayAtScreenX(sounds ? sounds->spinnerTap : nullptr, t, -1.0f, -1.0f);
            break;
        }
    }
}

// Only the tapped item speeds up, but all items get a new target yaw. The targets are stepped
// before the sequence starts, because each turn reads its target at its first step.
// StopAllCoroutines ends only this component's sequence; turns already started belong to the items
// and run on. If a second tap comes before an item has begun turning, that item makes both steps
// in one turn: with a stepAngle of 45, from 0 straight to -90.
void SpinnerRing::OnItemTapped(SpinnerRingItem* item)
{
    Required(item)->Spin();
    for (uint32_t i = 0; i < items.Length(); ++i)
        Required(items.At(static_cast<int32_t>(i)))->StepYaw();
    StopAllCoroutines();
    StartCoroutine(TurnSequence());
    // Always the same quarter-of-a-half turn, whatever the spinners' step.
    Required(stepTurner)->set_localRotation(stepTurner->get_localRotation() * Quaternion::Euler(0.0f, -45.0f, 0.0f));
}

XentraIEnumerator* SpinnerRing::TurnSequence()
{
    SpinnerTurnSequence* r = NewRoutine<SpinnerTurnSequence>();
    r->owner = this;
    return r;
}

// Starts one item's turn every 0.2 seconds in array order. A turn lasts about 0.3 seconds, so
// neighbours overlap and the movement runs round the ring like a wave: with five items the turns
// start at about 0, 0.2, 0.4, 0.6 and 0.8 seconds. An empty array ends the sequence at once.
bool SpinnerTurnSequence::MoveNext()
{
    if (next >= static_cast<int32_t>(owner->items.Length()))
        return false;
    Required(owner->items.At(next))->RestartTurn(owner->turnCurve);
    ++next;
    current = NewWait(0.2f);
    return true;
}

// ---- SpinnerRingItem ---------------------------------------------------------

void SpinnerRingItem::OnStart()
{
    hitCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // The pivot is put straight on the stored target, so that the first StepYaw turns it from
    // there by exactly one step.
    Required(pivot)->set_localRotation(Quaternion::Euler(0.0f, targetYaw, 0.0f));
    Transform::Of(Required(spinnerA))->set_localRotation(Quaternion::Euler(0.0f, VelmoEngine::Random::Range(0.0f, 360.0f), 0.0f));
    Transform::Of(Required(spinnerB))->set_localRotation(Quaternion::Euler(0.0f, VelmoEngine::Random::Range(0.0f, 360.0f), 0.0f));
    rendererA = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(spinnerA);
    rendererB = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(spinnerB);
    // UpdateMotion places the item relative to this position every frame, so it has to be taken
    // before any bobbing has moved the item. The phase is in seconds and is added to the clock,
    // which keeps the items from rising and falling together.
    restPosition = Transform::Of(this)->get_localPosition();
    bobPhase = VelmoEngine::Random::Range(0.0f, 10.0f);
    spinBlendId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kSpinBlendProperty));
    // This is only reported and nothing is corrected. With a rest speed of 0, twenty times that
    // speed is also 0, so a tap leaves that part still.
    if (baseSpinA <= 0.0f || baseSpinB <= 0.0f)
        VelmoEngine::Debug::LogError("SpinnerRingItem: a part's rest speed is not above 0; it shows no whirl", this);
}

void SpinnerRingItem::UpdateMotion()
{
    // Registered as Update. The bob is worked out from the rest position and the clock, not added
    // to the current position, so it cannot drift. The frequency goes straight into the sine, so
    // it is in radians per second: a value of 2 gives a full cycle in about 3.1 seconds.
    const float dt = Time::get_deltaTime();
    Transform::Of(this)->set_localPosition(restPosition +
                                           Vector3::upVector * (std::sin((Time::get_time() + bobPhase) * bobFrequency) * bobAmplitude));
    const float inf = std::numeric_limits<float>::infinity();
    // After a tap the speed falls steadily back to rest, by 40 per second for part A and 60 for
    // part B. With a rest speed of 10, a tap gives 200, and A needs (200 - 10) / 40 = 4.75 seconds
    // to settle. The infinite upper limit means that only the lower end is clamped. A speed that
    // starts below the rest speed is left as it is.
    if (spinA > baseSpinA)
        spinA = Mathf::Clamp(spinA - 40.0f * dt, baseSpinA, inf);
    if (spinB > baseSpinB)
        spinB = Mathf::Clamp(spinB - 60.0f * dt, baseSpinB, inf);
    // A part destroyed meanwhile, and its renderer with it, is skipped; the
    // rest keeps moving.
    if (Object::op_Implicit(rendererA))
        rendererA->get_material()->SetFloatID(spinBlendId, SpinBlend(spinA, baseSpinA));
    if (Object::op_Implicit(rendererB))
        rendererB->get_material()->SetFloatID(spinBlendId, SpinBlend(spinB, baseSpinB));
    if (Object::op_Implicit(spinnerA))
        Transform::Of(spinnerA)->RotateSelf(Vector3::upVector * -(dt * spinA));
    if (Object::op_Implicit(spinnerB))
        Transform::Of(spinnerB)->RotateSelf(Vector3::upVector * -(dt * spinB));
}

// 1 at the rest speed, 0 at twenty times it. A part set to stand still has
// no whirl to show: it stays at 1.
float SpinnerRingItem::SpinBlend(float spin, float base)
{
    // With a base of 10 the span is 190. A spin of 200 gives 0, 105 gives 0.5 and 10 gives 1. The
    // check on the span also keeps the division away from zero.
    const float span = 20.0f * base - base;
    return span > 0.0f ? Mathf::Lerp(1.0f, 0.0f, (spin - base) / span) : 1.0f;
}

// The speed is set, not added to, so quick repeated taps do not build it up. The factor 20 has to
// agree with the one in SpinBlend, or the blend would not begin at 0. A pop still running is
// stopped first, since two of them would write the same scale.
void SpinnerRingItem::Spin()
{
    spinA = baseSpinA * 20.0f;
    spinB = baseSpinB * 20.0f;
    Required(burst)->Emit(1);
    if (popRoutine)
        StopCoroutine(popRoutine);
    SpinnerItemRoutine* r = NewRoutine<SpinnerItemRoutine>();
    r->owner = this;
    popRoutine = StartCoroutine(r);
}

// Changes only the stored target; the pivot stays where it is until RestartTurn runs. The target
// keeps falling with each tap and is not wrapped, which does no harm because -360 and 0 degrees
// are the same orientation.
void SpinnerRingItem::StepYaw() { targetYaw -= stepAngle; }

// Stopping the old turn leaves the pivot part of the way round, and the new turn takes that
// rotation as its start, so there is no jump. The curve and the turning flag are set before
// StartCoroutine, because the first step already needs them.
void SpinnerRingItem::RestartTurn(VelmoEngine::AnimationCurve* curve)
{
    if (turnRoutine)
        StopCoroutine(turnRoutine);
    SpinnerItemRoutine* r = NewRoutine<SpinnerItemRoutine>();
    r->owner = this;
    r->curve = curve;
    r->turning = true;
    turnRoutine = StartCoroutine(r);
}

// One routine serves two effects: with turning set it rotates the pivot in about 0.3 seconds,
// otherwise it plays the scale pop in about one second. They write different properties, so both
// can run on one item at once.
bool SpinnerItemRoutine::MoveNext()
{
    SpinnerRingItem* s = owner;
    if (state == 0)
    {
        if (turning)
        {
            from = Required(s->pivot)->get_localRotation();
            to = Quaternion::Euler(0.0f, s->targetYaw, 0.0f);
        }
        t = 0.0f;
        state = 1;
    }
    else if (!(t <= 1.0f))
        return false;
    const float dt = Time::get_deltaTime();
    if (turning)
    {
        t += dt / 0.3f;
        s->pivot->set_localRotation(Quaternion::Lerp(from, to, CurveEvaluate(curve, t)));
    }
    else
    {
        t += dt;
        // The scale is the curve's value itself, not a factor on the earlier scale. The pivot
        // therefore keeps whatever size popCurve gives at its end.
        Required(s->pivot)->set_localScale(Vector3::oneVector * CurveEvaluate(s->popCurve, t));
    }
    current = nullptr;
    return true;
}

// ---- ToggleLineSet -----------------------------------------------------------

void ToggleLineSet::BuildLines()
{
    // Registered as Awake, so the lines, speeds and colliders exist before OnStart may begin a
    // fade. The range holds degrees per second, and the sign decides which way a point turns.
    spinRange = VelmoEngine::Vector2{-15.0f, 15.0f};
    Transform* own = Transform::Of(this);
    for (uint32_t i = 0; i < lines.Length(); ++i)
    {
        LineSetEntry* e = Required(lines.At(static_cast<int32_t>(i)));
        if (Object::op_Equality(e->lineObject, nullptr))
        {
            VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
            if (!go)
                xentra_raise_out_of_memory();
            go->CtorWithName(xentra_string_new((std::string(kLineNamePrefix) + std::to_string(i)).c_str()));
            e->lineObject = go;
            Transform::Of(go->get_transform())->set_parent(own);
        }
        if (Object::op_Equality(e->line, nullptr))
            e->line = VelmoEngine::Generic::AddComponent<VelmoEngine::LineRenderer>(e->lineObject);
        Required(e->line)->set_material(lineMaterial);
        e->line->set_widthMultiplier(lineWidth);
        // Both arrays run parallel to points, with the same index for the same point. A point left
        // unset keeps its slot with a speed of 0 and no collider, so the indices never shift. The
        // line's position count has to be set before the positions are written.
        const int32_t count = static_cast<int32_t>(e->points.Length());
        e->spinSpeeds = NewArray<float>(count);
        e->colliders = NewArray<VelmoEngine::SphereCollider*>(count);
        e->line->set_positionCount(count);
        for (int32_t k = 0; k < count; ++k)
        {
            Transform* p = e->points.At(k);
            if (!Object::op_Inequality(p, nullptr))
                continue;
            // Positions go into the line once, here. SpinPoints only rotates the points about
            // themselves, so the line does not have to follow them afterwards.
            e->line->SetPosition(k, p->get_position());
            p->set_localRotation(Quaternion::Euler(0.0f, 0.0f, VelmoEngine::Random::Range(0.0f, 360.0f)));
            e->spinSpeeds.At(k) = VelmoEngine::Random::Range(spinRange.x, spinRange.y);
            VelmoEngine::SphereCollider* sphere = VelmoEngine::Generic::GetComponent<VelmoEngine::SphereCollider>(p);
            if (!Object::op_Implicit(sphere))
                sphere = VelmoEngine::Generic::AddComponent<VelmoEngine::SphereCollider>(VelmoEngine::Generic::GameObjectOf(p));
            e->colliders.At(k) = Required(sphere);
            // The radius is set on a sphere that was already there as well as on a new one, so all
            // points have the same tap size.
            sphere->set_radius(2.0f);
        }
    }
    // Collected after the loop so that the spheres just added are included. This finds colliders
    // at or below this object, so a point placed elsewhere in the scene cannot be tapped.
    pointColliders = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
}

void ToggleLineSet::OnStart()
{
    AddTouches(this, touchHandler, kTouchPriority);
    // BuildLines gives the lines their full width, so a set that begins switched off is faded down
    // from there.
    if (!linesOn)
        StartCoroutine(FadeLines(false));
}

void ToggleLineSet::OnDisable() { RemoveTouches(touchHandler); }

// Registered as Update, and runs whether the lines are on or off. A speed of 12 over half a second
// turns a point by 6 degrees about its own z axis.
void ToggleLineSet::SpinPoints()
{
    const float dt = Time::get_deltaTime();
    for (uint32_t i = 0; i < lines.Length(); ++i)
    {
        LineSetEntry* e = Required(lines.At(static_cast<int32_t>(i)));
        for (uint32_t k = 0; k < e->points.Length(); ++k)
        {
            Transform* p = e->points.At(static_cast<int32_t>(k));
            // A point left unset has no speed either: the set-up skipped it.
            if (!Object::op_Implicit(p))
                continue;
            p->Rotate(Vector3{0.0f, 0.0f, e->spinSpeeds.At(static_cast<int32_t>(k))} * dt, VelmoEngine::Space::Self);
        }
    }
}

void ToggleLineSet::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        // HitTest also moves and plays the particles, so it comes last and is not reached for a
        // touch that is held, moved or already claimed.
        if (!IsFreshTouch(t) || !HitTest(t))
            continue;
        linesOn = !linesOn;
        StopAllCoroutines();
        StartCoroutine(FadeLines(linesOn));
        LevelSoundLibrary* sounds = small_toys_local::Sounds();
        SoundPlayAtScreenX(sounds ? sounds->lineToggle : nullptr, t, -1.0f, -1.0f);
        // At most one toggle is made per call. Two fingers landing on points in the same frame
        // would otherwise switch the lines on and off again.
        return;
    }
}

// Takes the first collider hit in array order, not the nearest. A hit has a visible effect: the
// particles are moved to 0.2 in front of that point, turned the way it faces, and played.
bool ToggleLineSet::HitTest(TouchRecord* touch)
{
    for (uint32_t i = 0; i < pointColliders.Length(); ++i)
    {
        VelmoEngine::Collider* c = pointColliders.At(static_cast<int32_t>(i));
        if (!RayMeets(c, touch))
            continue;
        Transform* at = Transform::Of(c);
        Transform* puff = Transform::Of(Required(tapParticles));
        puff->set_position(at->get_position() + at->get_forward() * 0.2f);
        puff->set_rotation(at->get_rotation());
        tapParticles->PlayAll();
        return true;
    }
    return false;
}

XentraIEnumerator* ToggleLineSet::FadeLines(bool on)
{
    LineFadeRoutine* r = NewRoutine<LineFadeRoutine>();
    r->owner = this;
    r->on = on;
    return r;
}

// Each line starts from the width it has now, so a fade cut short by another tap turns back
// without a jump. With a lineWidth of 0.4, a line caught at 0.1 and switched on is at 0.25 when t
// is 0.5. The start widths are stored by index at the first step, so the lines array must not grow
// during a fade. Off means a width of 0; the renderers stay enabled.
bool LineFadeRoutine::MoveNext()
{
    ToggleLineSet* s = owner;
    const int32_t count = static_cast<int32_t>(s->lines.Length());
    if (state == 0)
    {
        startWidths = NewArray<float>(count);
        for (int32_t i = 0; i < count; ++i)
            startWidths.At(i) = Required(Required(s->lines.At(i))->line)->get_widthMultiplier();
        t = 0.0f;
        state = 1;
    }
    else if (!(t <= 1.0f))
        return false;
    t += Time::get_deltaTime() / 0.3f;
    for (int32_t i = 0; i < count; ++i)
        Required(Required(s->lines.At(i))->line)->set_widthMultiplier(Mathf::Lerp(startWidths.At(i), on ? s->lineWidth : 0.0f, t));
    current = nullptr;
    return true;
}

// ---- TapAngleCycler ----------------------------------------------------------

void TapAngleCycler::OnStart() { AddTouches(this, touchHandler, ToggleLineSet::kTouchPriority); }

void TapAngleCycler::OnDisable() { RemoveTouches(touchHandler); }

void TapAngleCycler::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        if (!IsFreshTouch(t) || !RayMeets(hitCollider, t))
            continue;
        LevelSoundLibrary* sounds = small_toys_local::Sounds();
        OneShotSoundAsset* even = sounds ? sounds->angleStepEven : nullptr;
        OneShotSoundAsset* odd = sounds ? sounds->angleStepOdd : nullptr;
        OneShotSoundAsset* sound = nullptr;
        // With three angles the index goes 1, 2, 0, and the sounds are odd, even, even. The wrap
        // keeps the index inside the array, which needs at least one entry because the turn reads
        // it at this index.
        angleIndex += 1;
        if (angleIndex >= static_cast<int32_t>(angles.Length()))
        {
            angleIndex = 0;
            sound = even;
        }
        else
            sound = angleIndex % 2 == 0 ? even : odd;
        SoundPlayAtScreenX(sound, t, -1.0f, -1.0f);
        // The old turn is stopped so that two routines do not write the same rotation. The new one
        // starts after the index has moved on, since it reads its angle at its first step.
        StopAllCoroutines();
        StartCoroutine(RotateToAngle());
        return;
    }
}

XentraIEnumerator* TapAngleCycler::RotateToAngle()
{
    AngleTurnRoutine* r = NewRoutine<AngleTurnRoutine>();
    r->owner = this;
    return r;
}

// Turns from the present rotation to the chosen angle in about one second, shaped by rotateCurve.
// The target is a rotation about x alone, so any local y or z turn the part had is gone at the
// end. The index is read only in state 0; a later change needs a new routine.
bool AngleTurnRoutine::MoveNext()
{
    TapAngleCycler* s = owner;
    if (state == 0)
    {
        from = Required(s->turnedTransform)->get_localRotation();
        to = Quaternion::Euler(s->angles.At(s->angleIndex), 0.0f, 0.0f);
        t = 0.0f;
        state = 1;
    }
    else if (!(t <= 1.0f))
        return false;
    t += Time::get_deltaTime();
    s->turnedTransform->set_localRotation(Quaternion::Lerp(from, to, CurveEvaluate(s->rotateCurve, t)));
    current = nullptr;
    return true;
}

// ---- registration ------------------------------------------------------------

namespace
{
// Marks fields that the code fills in while running, such as ids, handlers, found components and
// running coroutines. They are not stored with the component, unlike the settings registered
// without this flag.
const uint16_t kRuntime = kXentraFieldPrivate | kXentraFieldNotSerialized;

// Registers the three fields that the routine classes share, so R must have members called owner,
// current and state. The builder is returned so that the caller can add the routine's own fields
// to it.
template<class R>
XentraClassBuilder<R, XentraIEnumerator> RoutineClass(XentraImage* image, const char* name)
{
    XentraClassBuilder<R, XentraIEnumerator> b(image, "", name);
    b.Field("owner", &R::owner, kXentraFieldPrivate).Field("current", &R::current, kXentraFieldPrivate).Field("state", &R::state, kXentraFieldPrivate);
    return b;
}
} // namespace

// The name strings matter more than the C++ names: ApplyColours, FaceHub, UpdateMotion and
// SpinPoints run each frame only because they are registered as Update, and BuildLines runs first
// because it is registered as Awake. A new field or method in one of these classes needs its own
// entry here to be known to the runtime.
void RegisterSmallToyClasses(XentraImage* image)
{
    // Used for the two plain record types, GradientSet and LineSetEntry. They are not components,
    // so they are marked serializable to let their values be stored inside the arrays of the
    // components that hold them.
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<GradientSet, XentraObject>(image, "", "GradientSet", record)
        .Field("gradient0", &GradientSet::gradient0)
        .Field("gradient1", &GradientSet::gradient1)
        .Field("gradient2", &GradientSet::gradient2)
        .Field("gradient3", &GradientSet::gradient3)
        .Method(".ctor", &GradientSet::Ctor, kXentraMethodPublic | kXentraMethodSpecialName);
    XentraClassBuilder<GradientMaterialColours, VelmoEngine::MonoBehaviour>(image, "", "GradientMaterialColours")
        .Field("materialA", &GradientMaterialColours::materialA)
        .Field("materialB", &GradientMaterialColours::materialB)
        .Field("materialC", &GradientMaterialColours::materialC)
        .Field("materialD", &GradientMaterialColours::materialD)
        .Field("materialE", &GradientMaterialColours::materialE)
        .Field("tintColorId", &GradientMaterialColours::tintColorId, kRuntime)
        .Field("colorIdB", &GradientMaterialColours::colorIdB, kRuntime)
        .Field("colorIdC", &GradientMaterialColours::colorIdC, kRuntime)
        .Field("colorIdD", &GradientMaterialColours::colorIdD, kRuntime)
        .Field("setIndex", &GradientMaterialColours::setIndex)
        .Field("gradientTime", &GradientMaterialColours::gradientTime)
        .Field("gradientSets", &GradientMaterialColours::gradientSets)
        .Method("Start", &GradientMaterialColours::OnStart, kXentraMethodPrivate)
        .Method("Update", &GradientMaterialColours::ApplyColours, kXentraMethodPrivate);

    XentraClassBuilder<TrailFlyer, VelmoEngine::MonoBehaviour>(image, "", "TrailFlyer")
        .Field("flyer", &TrailFlyer::flyer)
        .Field("trailRenderer", &TrailFlyer::trailRenderer)
        .Field("flightTimeMin", &TrailFlyer::flightTimeMin)
        .Field("flightTimeMax", &TrailFlyer::flightTimeMax)
        .Field("pauseMin", &TrailFlyer::pauseMin)
        .Field("pauseMax", &TrailFlyer::pauseMax)
        .Field("heightMin", &TrailFlyer::heightMin)
        .Field("heightMax", &TrailFlyer::heightMax)
        .Field("widthMin", &TrailFlyer::widthMin)
        .Field("widthMax", &TrailFlyer::widthMax)
        .Field("trailWidth", &TrailFlyer::trailWidth)
        .Field("sizeCurve", &TrailFlyer::sizeCurve)
        .Field("facingReference", &TrailFlyer::facingReference)
        .Field("yawOffsetMin", &TrailFlyer::yawOffsetMin)
        .Field("yawOffsetMax", &TrailFlyer::yawOffsetMax)
        .Method("Start", &TrailFlyer::OnStart, kXentraMethodPrivate)
        .Method("FlyLoop", &TrailFlyer::FlyLoop, kXentraMethodPrivate);
    RoutineClass<TrailFlightRoutine>(image, "TrailFlightRoutine")
        .Field("startPoint", &TrailFlightRoutine::startPoint, kXentraFieldPrivate)
        .Field("endPoint", &TrailFlightRoutine::endPoint, kXentraFieldPrivate)
        .Field("duration", &TrailFlightRoutine::duration, kXentraFieldPrivate)
        .Field("t", &TrailFlightRoutine::t, kXentraFieldPrivate);

    XentraClassBuilder<SpinnerRingItem, VelmoEngine::MonoBehaviour>(image, "", "SpinnerRingItem")
        .Field("hitCollider", &SpinnerRingItem::hitCollider, kRuntime)
        .Field("pivot", &SpinnerRingItem::pivot)
        .Field("targetYaw", &SpinnerRingItem::targetYaw)
        .Field("burst", &SpinnerRingItem::burst)
        .Field("baseSpinA", &SpinnerRingItem::baseSpinA)
        .Field("spinA", &SpinnerRingItem::spinA)
        .Field("spinnerA", &SpinnerRingItem::spinnerA)
        .Field("rendererA", &SpinnerRingItem::rendererA, kRuntime)
        .Field("baseSpinB", &SpinnerRingItem::baseSpinB)
        .Field("spinB", &SpinnerRingItem::spinB)
        .Field("spinnerB", &SpinnerRingItem::spinnerB)
        .Field("rendererB", &SpinnerRingItem::rendererB, kRuntime)
        .Field("restPosition", &SpinnerRingItem::restPosition, kRuntime)
        .Field("bobPhase", &SpinnerRingItem::bobPhase, kRuntime)
        .Field("bobAmplitude", &SpinnerRingItem::bobAmplitude)
        .Field("bobFrequency", &SpinnerRingItem::bobFrequency)
        .Field("stepAngle", &SpinnerRingItem::stepAngle)
        .Field("popCurve", &SpinnerRingItem::popCurve)
        .Field("turnRoutine", &SpinnerRingItem::turnRoutine, kRuntime)
        .Field("popRoutine", &SpinnerRingItem::popRoutine, kRuntime)
        .Field("spinBlendId", &SpinnerRingItem::spinBlendId, kRuntime)
        .Method("Start", &SpinnerRingItem::OnStart, kXentraMethodPrivate)
        .Method("Update", &SpinnerRingItem::UpdateMotion, kXentraMethodPrivate)
        .Method("Spin", &SpinnerRingItem::Spin)
        .Method("StepYaw", &SpinnerRingItem::StepYaw)
        .Method("RestartTurn", &SpinnerRingItem::RestartTurn);
    RoutineClass<SpinnerItemRoutine>(image, "SpinnerItemRoutine")
        .Field("curve", &SpinnerItemRoutine::curve, kXentraFieldPrivate)
        .Field("from", &SpinnerItemRoutine::from, kXentraFieldPrivate)
        .Field("to", &SpinnerItemRoutine::to, kXentraFieldPrivate)
        .Field("t", &SpinnerItemRoutine::t, kXentraFieldPrivate)
        .Field("turning", &SpinnerItemRoutine::turning, kXentraFieldPrivate);
    XentraClassBuilder<SpinnerRing, VelmoEngine::MonoBehaviour>(image, "", "SpinnerRing")
        .Field("hub", &SpinnerRing::hub)
        .Field("turnCurve", &SpinnerRing::turnCurve)
        .Field("items", &SpinnerRing::items)
        .Field("hubFacer", &SpinnerRing::hubFacer)
        .Field("stepTurner", &SpinnerRing::stepTurner)
        .Field("touchHandler", &SpinnerRing::touchHandler, kRuntime)
        .Method("Start", &SpinnerRing::OnStart, kXentraMethodPrivate)
        .Method("OnDisable", &SpinnerRing::OnDisable, kXentraMethodPrivate)
        .Method("Update", &SpinnerRing::FaceHub, kXentraMethodPrivate)
        .Method("OnTouches", &SpinnerRing::OnTouches)
        .Method("OnItemTapped", &SpinnerRing::OnItemTapped)
        .Method("TurnSequence", &SpinnerRing::TurnSequence, kXentraMethodPrivate);
    RoutineClass<SpinnerTurnSequence>(image, "SpinnerTurnSequence").Field("next", &SpinnerTurnSequence::next, kXentraFieldPrivate);

    // The object, line and points are stored settings, because BuildLines accepts ones that are
    // already assigned. The speeds and colliders are made afresh there, so they are kept out of
    // the stored data.
    XentraClassBuilder<LineSetEntry, XentraObject>(image, "", "LineSetEntry", record)
        .Field("lineObject", &LineSetEntry::lineObject)
        .Field("line", &LineSetEntry::line)
        .Field("points", &LineSetEntry::points)
        .Field("spinSpeeds", &LineSetEntry::spinSpeeds, kRuntime)
        .Field("colliders", &LineSetEntry::colliders, kRuntime);
    XentraClassBuilder<ToggleLineSet, VelmoEngine::MonoBehaviour>(image, "", "ToggleLineSet")
        .Field("tapParticles", &ToggleLineSet::tapParticles)
        .Field("lines", &ToggleLineSet::lines)
        .Field("lineMaterial", &ToggleLineSet::lineMaterial)
        .Field("lineWidth", &ToggleLineSet::lineWidth)
        .Field("spinRange", &ToggleLineSet::spinRange)
        .Field("pointColliders", &ToggleLineSet::pointColliders, kRuntime)
        .Field("linesOn", &ToggleLineSet::linesOn)
        .Field("touchHandler", &ToggleLineSet::touchHandler, kRuntime)
        .Method("Awake", &ToggleLineSet::BuildLines, kXentraMethodPrivate)
        .Method("Start", &ToggleLineSet::OnStart, kXentraMethodPrivate)
        .Method("OnDisable", &ToggleLineSet::OnDisable, kXentraMethodPrivate)
        .Method("Update", &ToggleLineSet::SpinPoints, kXentraMethodPrivate)
        .Method("OnTouches", &ToggleLineSet::OnTouches)
        .Method("HitTest", &ToggleLineSet::HitTest)
        .Method("FadeLines", &ToggleLineSet::FadeLines, kXentraMethodPrivate);
    RoutineClass<LineFadeRoutine>(image, "LineFadeRoutine")
        .Field("on", &LineFadeRoutine::on, kXentraFieldPrivate)
        .Field("startWidths", &LineFadeRoutine::startWidths, kXentraFieldPrivate)
        .Field("t", &LineFadeRoutine::t, kXentraFieldPrivate);

    // The collider is a stored setting here and has to be assigned, whereas SpinnerRingItem looks
    // up the one on its own object. The angle index is stored too, so the cycle can begin at any
    // entry.
    XentraClassBuilder<TapAngleCycler, VelmoEngine::MonoBehaviour>(image, "", "TapAngleCycler")
        .Field("hitCollider", &TapAngleCycler::hitCollider)
        .Field("turnedTransform", &TapAngleCycler::turnedTransform)
        .Field("rotateCurve", &TapAngleCycler::rotateCurve)
        .Field("angles", &TapAngleCycler::angles)
        .Field("angleIndex", &TapAngleCycler::angleIndex)
        .Field("touchHandler", &TapAngleCycler::touchHandler, kRuntime)
        .Method("Start", &TapAngleCycler::OnStart, kXentraMethodPrivate)
        .Method("OnDisable", &TapAngleCycler::OnDisable, kXentraMethodPrivate)
        .Method("OnTouches", &TapAngleCycler::OnTouches)
        .Method("RotateToAngle", &TapAngleCycler::RotateToAngle, kXentraMethodPrivate);
    RoutineClass<AngleTurnRoutine>(image, "AngleTurnRoutine")
        .Field("from", &AngleTurnRoutine::from, kXentraFieldPrivate)
        .Field("to", &AngleTurnRoutine::to, kXentraFieldPrivate)
        .Field("t", &AngleTurnRoutine::t, kXentraFieldPrivate);
}
} // namespace Game
