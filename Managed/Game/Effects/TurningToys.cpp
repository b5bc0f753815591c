/*
 * Implements three toys that pose their parts from rotations captured at the start, so that
 * repeated frames do not add up rounding errors. Touches set state in the first two, a running
 * animation or an amount of spin, and the per-frame step turns that state into poses, sound and
 * particles. The third takes no touches and reads the movement of a dial each frame instead. In
 * all of them the begin hook must run before the first update, because the rest poses and cached
 * objects come from there.
 */
#include "Managed/Game/Effects/TurningToys.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Elevator/LeverDials.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

// ---- SwipeToggle --------------------------------------------------------------------

void SwipeToggle::Ctor()
{
    // A negative time means that no animation is running; Step tests for it before anything else.
    animTime = -1.0f;
    restRotation = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
}

void SwipeToggle::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The plane and rest rotation are set before the touch handler is added, since a grab needs
    // the plane and a drag needs both.
    BeginToggle();
    // Above the creature room's creature, which takes every touch left to it.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(7));
}

void SwipeToggle::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    Step();
}

// The plane faces along the world's forward axis and stays where planeOrigin stood at this moment.
// A later move of planeOrigin does not carry the plane along.
void SwipeToggle::BeginToggle()
{
    dragPlane.Ctor(Vector3::forwardVector, Required(planeOrigin)->get_position());
    restRotation = Required(turningPart)->get_localRotation();
}

void SwipeToggle::Step()
{
    if (animTime < 0.0f)
        return;
    animTime += Time::get_deltaTime();
    Required(turningPart)->set_localRotation(restRotation * Quaternion::AngleAxis(CurveEvaluate(animCurve, animTime), Vector3::forwardVector));
    // The pose is written before this test, so the frame that passes the end still applies its
    // curve value. After that Step leaves the part alone, and it stays in the pose it reached.
    if (animTime > animEnd)
        animTime = -1.0f;
}

// Follows one finger at a time. While a touch is active the incoming list is not searched, so
// further fingers are ignored until the first is let go.
void SwipeToggle::OnTouches(XentraList* list)
{
    if (activeTouch)
    {
        // Any phase other than held ends the grab.
        if (activeTouch->phase == TouchRecord::kHeld)
            OnDrag(activeTouch);
        else
        {
            // OnRelease reads activeTouch and not just its argument, so the field may be cleared
            // only after this call.
            OnRelease(activeTouch);
            activeTouch = nullptr;
        }
        return;
    }
    if (TouchRecord* touch = FindBeganTouch(XentraListRef<TouchRecord*>{list}, [this](TouchRecord* t) { return HitTest(TouchToWorldRay(t)); }))
    {
        // The claim tells other handlers that the touch is taken; IdleNudger, for one, skips
        // claimed taps.
        touch->claimed = true;
        activeTouch = touch;
        OnGrab(touch);
    }
}

void SwipeToggle::OnGrab(TouchRecord* touch) { grabPoint = GetDragPoint(touch); }

void SwipeToggle::OnDrag(TouchRecord* touch)
{
    // The first tap time is left alone so that a tap does not twitch the part.
    if (!(Time::get_time() - Required(touch)->startTime > TouchRecord::TapTime))
        return;
    // Just the sideways part of the movement since the grab counts. A finger moved by (0.5, 2, 0)
    // samples the drag curve at 0.5.
    const Vector3 d = GetDragPoint(touch) - grabPoint;
    Required(turningPart)->set_localRotation(restRotation * Quaternion::AngleAxis(CurveEvaluate(dragCurve, d.x), Vector3::forwardVector));
}

void SwipeToggle::OnRelease(TouchRecord* touch)
{
    if (TouchIsTap(activeTouch) || TouchIsHorizontalSwipe(activeTouch))
        Toggle();
}

// The state flips at once, not when the animation ends. A second toggle during the animation
// starts the opposite curve from time zero.
void SwipeToggle::Toggle()
{
    const bool wasOn = isOn;
    isOn = !isOn;
    animTime = 0.0f;
    animCurve = wasOn ? offCurve : onCurve;
    animEnd = CurveGetEndTime(animCurve);
}

// Tests this one collider, not the whole scene, so an object in front of it does not block the
// touch. The reach is 100 units and the hit details are dropped.
bool SwipeToggle::HitTest(VelmoEngine::Ray ray)
{
    VelmoEngine::RaycastHit hit{};
    return Required(hitCollider)->Raycast(ray, &hit, 100.0f);
}

// Raycast gives the distance along the ray at which it meets the drag plane, and GetPoint turns
// that into a world point. Grab and drag both use this, so their difference is a movement within
// the plane.
Vector3 SwipeToggle::GetDragPoint(TouchRecord* touch)
{
    VelmoEngine::Ray ray = TouchToWorldRay(touch);
    float enter = 0.0f;
    dragPlane.Raycast(ray, &enter);
    return ray.GetPoint(enter);
}

// ---- SpinWheel ----------------------------------------------------------------------

void SpinWheel::Ctor()
{
    maxSpin = 1000.0f;
    friction = 500.0f;
    itemGrowth = Vector3{1.0f, 0.2f, 0.0f};
    // Negative means that no push is running, and Update then eases the lever to its rest
    // rotation.
    pushTime = -1.0f;
    leverRest = wheelRest = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
}

void SpinWheel::OnBeginHook()
{
    TouchHandlerBehaviour::OnBeginHook();
    leverRest = Required(lever)->get_rotation();
    wheelRest = Required(wheel)->get_rotation();
    glowProperty = VelmoEngine::Shader::PropertyToID(xentra_string_new(kGlowProperty));
    if (!items)
        RaiseNullReference();
    // The two arrays share their index with items and are sized once. Update walks items by its
    // current count, so the list must not grow after this point.
    const int32_t n = items.Count();
    itemScales = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), n)};
    itemPositions = XentraArrayRef<Vector3>{xentra_array_new(XentraClassOf<Vector3>::Get(), n)};
    for (int32_t i = 0; i < n; ++i)
    {
        VelmoEngine::Transform* item = Required(items.At(i));
        itemScales.At(i) = item->get_localScale();
        itemPositions.At(i) = item->get_position();
    }
    VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    // The instance is the wheel's own, so the glow leaves the shared material alone.
    glowMaterial = Required(renderer)->get_material();
}

void SpinWheel::OnTouchEnded(TouchRecord* touch)
{
    // The tap test is made before the base handles the end of the touch, so its result cannot
    // depend on what the base does with the record.
    const bool tap = TouchIsTap(touch);
    TouchHandlerBehaviour::OnTouchEnded(touch);
    if (tap)
        OnTap();
}

void SpinWheel::OnTap()
{
    // Spin adds up over quick taps but stops at maxSpin: at 900 a draw of 200 gives 1000, not
    // 1100. The cap also keeps the ratio in Update from exceeding 1.
    spin = Mathf::Min(spin + VelmoEngine::Random::Range(spinMin, spinMax), maxSpin);
    // A tap during a push starts the push again from the beginning.
    pushTime = 0.0f;
}

void SpinWheel::Update()
{
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    const float dt = Time::get_deltaTime();
    const float now = Time::get_time();
    // Taken before friction is applied, so sound, particles and glow in this frame all follow the
    // speed at its start.
    const float r = spin / maxSpin;
    if (spin > 0.0f)
    {
        // Spin is in degrees per second and friction is the loss per second. With the defaults a
        // wheel at 1000 stops after about 2 seconds. The last step can go below zero, and the next
        // frame's else branch then sets it to zero.
        spin -= dt * friction;
        // The remainder keeps the angle within one turn, so it does not lose precision as the
        // wheel goes on turning.
        wheelAngle = std::fmod(wheelAngle + spin * dt, 360.0f);
        VelmoEngine::Transform* w = Required(wheel);
        w->set_rotation(wheelRest * Quaternion::AngleAxis(-wheelAngle, Vector3::upVector));
        speedRatio = r;
        // Particles need more than a fifth of full speed. Up to half speed one is emitted at a
        // time, above it two, and the pause shrinks with speed: 0.75 seconds at a ratio of 0.25,
        // 0.1 seconds at 0.9.
        if (r > 0.2f && now >= nextEmissionTime)
        {
            const int32_t n = Mathf::CeilToInt(r * 2.0f);
            if (n > 0)
            {
                Required(particles)->Emit(n);
                nextEmissionTime = now + (1.0f - r);
            }
        }
        // The handle from the last call is passed in and replaced by the result, so it has to be
        // kept between frames.
        loopHandle = SoundPlayLoopFadedAtWorldPosition(loopSound, loopHandle, w->get_position(), r * 0.6f, r);
    }
    else
        spin = 0.0f;

    VelmoEngine::Transform* l = Required(lever);
    if (pushTime >= 0.0f)
    {
        pushTime += dt;
        // The curve gives the angle in degrees. The lever does not jump to it but covers a share
        // of the remaining way each frame, a fifth at a step of 0.02 seconds.
        const Quaternion pushed = leverRest * Quaternion::AngleAxis(CurveEvaluate(pushCurve, pushTime), Vector3::forwardVector);
        l->set_rotation(Quaternion::Lerp(l->get_rotation(), pushed, dt * 10.0f));
        // A push lasts one second whatever the length of its curve.
        if (pushTime >= 1.0f)
            pushTime = -1.0f;
    }
    else
        l->set_rotation(Quaternion::Lerp(l->get_rotation(), leverRest, dt * 10.0f));

    const bool fast = r > 0.9f;
    // Glow builds up towards the speed ratio above nine tenths of full speed and fades at half
    // that rate below it. With a step of 0.02 and a glow of 0.5, full speed gives 0.51 and a
    // slower wheel 0.495.
    glow = Mathf::Lerp(glow, fast ? r : 0.0f, fast ? dt : dt * 0.5f);
    if (glow > 0.01f)
    {
        for (int32_t i = 0; i < items.Count(); ++i)
        {
            VelmoEngine::Transform* item = Required(items.At(i));
            // Scale and position are built from the captured values, never from the current ones,
            // or the growth would pile up every frame.
            item->set_localScale(itemScales.At(i) + itemGrowth * glow);
            // Items further down the list rise higher, which spreads the row out. With itemRise
            // 0.1 and glow 0.5 the first item rises 0.05 and the third 0.15.
            item->set_position(itemPositions.At(i) + Vector3::upVector * (itemRise * static_cast<float>(i + 1) * glow));
        }
        // The material follows the wheel's speed, not the slower glow value, which here just
        // decides whether it is written.
        Required(glowMaterial)->SetFloatID(glowProperty, r * 0.1f);
    }
}

// ---- DialWobble ---------------------------------------------------------------------

void DialWobble::Ctor()
{
    axis = Vector3::forwardVector;
    frequency = 10.0f;
    amplitude = 1.0f;
    decay = 1.0f;
    limit = 4.0f;
}

void DialWobble::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    restRotation = VelmoEngine::Transform::Of(get_transform())->get_localRotation();
    // The second transform is optional, and the update tests it again before use.
    if (Object::op_Implicit(second))
        secondRestRotation = second->get_localRotation();
    // Seeded from the dial so that a dial which starts open does not count as just opened.
    previousDialState = Required(dial)->IsOpen();
}

void DialWobble::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    CrankDial* d = Required(dial);
    const float m = d->GetLastDelta();
    const float now = Time::get_time();
    // Both changes must be non-zero, so this sees direct reversals alone. Changes of 2 then -1
    // count; 2, 0, -1 do not, because the pause has overwritten previousChange with zero.
    const bool reversed = m != 0.0f && previousChange != 0.0f && (m > 0.0f) != (previousChange > 0.0f);
    if (reversed)
        startTime = now;
    // A dial turning at a steady rate adds nothing; it is a change of rate that feeds the wobble.
    if (reversed || !Mathf::Approximately(m, previousChange))
    {
        amount += std::fabs(m);
        const bool state = d->IsOpen();
        // Opening or closing doubles the whole amount, not just the latest addition. An amount of
        // 1.5 with a change of 1 becomes 2.5, then 5, and the default limit cuts it to 4.
        if (state != previousDialState)
            amount *= 2.0f;
        amount = Mathf::Clamp(amount, -limit, limit);
        previousDialState = state;
    }
    const float dt = Time::get_deltaTime();
    previousChange = m;
    // Setting startTime to now puts the sine back at zero. The offset moves only part of the way
    // to the new value each frame, which hides the jump in phase.
    offset = Mathf::Lerp(offset, std::sin((startTime - now) * frequency) * amount * amplitude, dt * 10.0f);
    // The amount shrinks by a share of itself, so the wobble fades quickly at first and then more
    // slowly.
    amount = Mathf::Lerp(amount, 0.0f, dt * decay);
    const Quaternion q = Quaternion::AngleAxis(offset, axis);
    Quaternion turned = restRotation;
    turned.z = q.z;
    VelmoEngine::Transform::Of(get_transform())->set_localRotation(turned);
    if (Object::op_Implicit(second))
        second->set_localRotation(secondRestRotation * turned);
}

void RegisterTurningToyClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Marks the methods registered as virtual; the plain ones below are registered without it.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<SwipeToggle, ModularBehaviour>(image, "", "SwipeToggle")
        .Constructor(&SwipeToggle::Ctor)
        .Field("planeOrigin", &SwipeToggle::planeOrigin)
        .Field("hitCollider", &SwipeToggle::hitCollider)
        .Field("turningPart", &SwipeToggle::turningPart)
        .Field("onCurve", &SwipeToggle::onCurve)
        .Field("offCurve", &SwipeToggle::offCurve)
        .Field("dragCurve", &SwipeToggle::dragCurve)
        .Field("isOn", &SwipeToggle::isOn, state)
        .Field("activeTouch", &SwipeToggle::activeTouch, state)
        .Field("restRotation", &SwipeToggle::restRotation, state)
        .Field("animTime", &SwipeToggle::animTime, state)
        .Field("animEnd", &SwipeToggle::animEnd, state)
        .Field("animCurve", &SwipeToggle::animCurve, state)
        .Field("grabPoint", &SwipeToggle::grabPoint, state)
        .Field("dragPlane", &SwipeToggle::dragPlane, state)
        .Method("OnBeginHook", &SwipeToggle::OnBeginHook, slot)
        .Method("OnUpdateHook", &SwipeToggle::OnUpdateHook, slot)
        .Method("OnGrab", &SwipeToggle::OnGrab, slot)
        .Method("OnDrag", &SwipeToggle::OnDrag, slot)
        .Method("OnRelease", &SwipeToggle::OnRelease, slot)
        .Method("Toggle", &SwipeToggle::Toggle, slot)
        .Method("HitTest", &SwipeToggle::HitTest, slot)
        .Method("GetDragPoint", &SwipeToggle::GetDragPoint, slot)
        .Method("BeginToggle", &SwipeToggle::BeginToggle)
        .Method("Step", &SwipeToggle::Step)
        .Method("OnTouches", &SwipeToggle::OnTouches);
    // Update is registered under that name as a private method, while the begin and touch steps
    // are virtual overrides.
    XentraClassBuilder<SpinWheel, TouchHandlerBehaviour>(image, "", "SpinWheel")
        .Constructor(&SpinWheel::Ctor)
        .Field("loopSound", &SpinWheel::loopSound)
        .Field("loopHandle", &SpinWheel::loopHandle, state)
        .Field("lever", &SpinWheel::lever)
        .Field("pushCurve", &SpinWheel::pushCurve)
        .Field("wheel", &SpinWheel::wheel)
        .Field("spinMin", &SpinWheel::spinMin)
        .Field("spinMax", &SpinWheel::spinMax)
        .Field("maxSpin", &SpinWheel::maxSpin)
        .Field("friction", &SpinWheel::friction)
        .Field("items", &SpinWheel::items)
        .Field("itemGrowth", &SpinWheel::itemGrowth)
        .Field("itemRise", &SpinWheel::itemRise)
        .Field("particles", &SpinWheel::particles)
        .Field("leverRest", &SpinWheel::leverRest, state)
        .Field("wheelRest", &SpinWheel::wheelRest, state)
        .Field("pushTime", &SpinWheel::pushTime, state)
        .Field("spin", &SpinWheel::spin, state)
        .Field("wheelAngle", &SpinWheel::wheelAngle, state)
        .Field("speedRatio", &SpinWheel::speedRatio, state)
        .Field("nextEmissionTime", &SpinWheel::nextEmissionTime, state)
        .Field("glow", &SpinWheel::glow, state)
        .Field("itemScales", &SpinWheel::itemScales, state)
        .Field("itemPositions", &SpinWheel::itemPositions, state)
        .Field("glowProperty", &SpinWheel::glowProperty, state)
        .Field("glowMaterial", &SpinWheel::glowMaterial, state)
        .Method("OnBeginHook", &SpinWheel::OnBeginHook, slot)
        .Method("OnTouchEnded", &SpinWheel::OnTouchEnded, slot)
        .Method("OnTap", &SpinWheel::OnTap)
        .Method("Update", &SpinWheel::Update, kXentraMethodPrivate);
    XentraClassBuilder<DialWobble, ModularBehaviour>(image, "", "DialWobble")
        .Constructor(&DialWobble::Ctor)
        .Field("dial", &DialWobble::dial)
        .Field("second", &DialWobble::second)
        .Field("axis", &DialWobble::axis)
        .Field("frequency", &DialWobble::frequency)
        .Field("amplitude", &DialWobble::amplitude)
        .Field("decay", &DialWobble::decay)
        .Field("limit", &DialWobble::limit)
        .Field("restRotation", &DialWobble::restRotation, state)
        .Field("secondRestRotation", &DialWobble::secondRestRotation, state)
        .Field("startTime", &DialWobble::startTime, state)
        .Field("amount", &DialWobble::amount, state)
        .Field("offset", &DialWobble::offset, state)
        .Field("previousChange", &DialWobble::previousChange, state)
        .Field("previousDialState", &DialWobble::previousDialState, state)
        .Method("OnBeginHook", &DialWobble::OnBeginHook, slot)
        .Method("OnUpdateHook", &DialWobble::OnUpdateHook, slot);
}
} // namespace Game
