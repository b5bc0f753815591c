/*
 * Moves the parts of a toy machine: a lid worked by touch and curves, a launcher for toys and two
 * particle effects. The lid keeps one state and one angle; the drag, close and gulp calls switch
 * the state, and the update turns it into an angle, a rotation and sounds. The launcher holds a
 * thrown toy in its landing list until it comes down, then hands it to the recycler. The attach
 * hooks must run first, since they read the curve lengths, find the recycler and make the list of
 * waiting puffs.
 */
#include "Managed/Game/ToyRoom/Recycler/RecyclerModules.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchDrag.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraClass.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
// Counted each time the lid starts closing.
constexpr int32_t kLidClosedCounter = 9;
constexpr float kOpenAngle = 140.0f;
} // namespace

// ---- the lid -------------------------------------------------------------------------------

void RecyclerLidModule::Ctor()
{
    // Starting in kClosing with a start angle of 0 keeps the lid shut: the close curve scales 0,
    // and the lid turns idle once the clock passes the curve's length.
    stiffness = 10.0f;
    damping = 10.0f;
    state = kClosing;
}

// The lengths are read once here, so a curve replaced later would still be cut off at the old
// length.
void RecyclerLidModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    tapOpenDuration = CurveGetEndTime(tapOpenCurve);
    closeDuration = CurveGetEndTime(closeCurve);
    gulpDuration = CurveGetEndTime(gulpCurve);
}

// The record is kept until EndDrag, because each dragged update reads it again. Setting dragTime
// to 0 restarts the soft start in DragTarget.
void RecyclerLidModule::BeginDrag(TouchRecord* record)
{
    touch = Required(record);
    grabPoint = TouchToWorldPointAtZ(record, 0.0f);
    dragTime = 0.0f;
    state = kDragged;
}

// A short touch throws the lid open from its present angle; any longer one lets it fall shut. The
// touch is dropped last, because the tap test still needs it.
void RecyclerLidModule::EndDrag()
{
    if (touch && TouchIsTap(touch) && state == kDragged)
    {
        tapTime = Time::get_time();
        tapFromAngle = angle;
        state = kTapOpening;
    }
    else
        StartClosing();
    touch = nullptr;
}

// Closing scales the angle held at this moment by the curve, so it can begin from any opening,
// after a drag or at the end of a tap.
void RecyclerLidModule::StartClosing()
{
    closeStartTime = Time::get_time();
    closeFromAngle = angle;
    state = kClosing;
    AnalyticsIncrementCounter(kLidClosedCounter);
}

void RecyclerLidModule::StartGulp()
{
    // A gulp starts only from rest. A lid that is dragged, opening or closing keeps its motion,
    // and toys stored during a gulp do not restart it.
    if (state != kIdle)
        return;
    gulpStartTime = Time::get_time();
    state = kGulping;
}

// Turns finger travel into a wanted angle, in whichever direction the finger went. Moved 2 across
// and 1 up, the larger of 0.5 and 0.375 counts; 0.4 s into the drag half of that, 0.25, goes into
// the curve, whose result is a share of 140 degrees. Each call adds a frame to dragTime, so call
// it once per frame.
float RecyclerLidModule::DragTarget()
{
    const Vector3 now = TouchToWorldPointAtZ(Required(touch), 0.0f);
    const Vector2 d{now.x - grabPoint.x, now.y - grabPoint.y};
    dragTime += Time::get_deltaTime();
    const float amount = Mathf::Lerp(0.0f, Mathf::Max(std::fabs(d.x * 0.25f), std::fabs(d.y * 0.375f)), dragTime / 0.8f);
    return Mathf::Lerp(0.0f, kOpenAngle, CurveEvaluate(isWideOpen ? dragCurveOpen : dragCurveClosed, amount));
}

void RecyclerLidModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    const float previous = angle;
    const float dt = Time::get_deltaTime();
    const float now = Time::get_time();
    if (state == kDragged)
    {
        // While the touch may still be a tap the lid holds still, so a tap opens it from rest and
        // not from a half-begun drag.
        if (TouchIsTap(Required(touch)))
            angularSpeed = 0.0f;
        else
        {
            const float target = DragTarget();
            // A damped spring: old speed is reduced before the pull is added. With both constants
            // 10, a 0.02 s frame and the lid at 0 aiming for 100, speed becomes 20 and the angle
            // 0.4; on the next frame speed is 16 + 19.92 = 35.92.
            angularSpeed -= angularSpeed * damping * dt;
            angularSpeed += (target - angle) * stiffness * dt;
            // The limit of 160 leaves the spring room to swing past the 140 degrees it aims for.
            angle = Mathf::Clamp(angle + angularSpeed * dt, 0.0f, 160.0f);
        }
    }
    else
        angularSpeed = 0.0f;
    bool idle = state == kIdle;
    if (state == kClosing)
    {
        const float t = now - closeStartTime;
        angle = closeFromAngle * CurveEvaluate(closeCurve, t);
        if (t > closeDuration)
            state = kIdle, idle = true;
    }
    else if (state == kTapOpening)
    {
        // Once the tap curve has run out closing starts at once, but its curve is first evaluated
        // on the next update; this frame keeps the last angle.
        if (tapOpenDuration > now - tapTime)
            angle = Mathf::Lerp(tapFromAngle, kOpenAngle, CurveEvaluate(tapOpenCurve, now - tapTime));
        else
            StartClosing();
    }
    else if (state == kGulping)
    {
        const float t = now - gulpStartTime;
        angle = Mathf::Lerp(0.0f, kOpenAngle, CurveEvaluate(gulpCurve, t));
        if (t > gulpDuration)
            state = kIdle, idle = true;
    }
    // Eases away whatever angle a curve left behind: at 0.02 s per frame a tenth goes each time,
    // 10 degrees to 9, then 8.1.
    if (idle)
        angle = Mathf::Lerp(angle, 0.0f, dt * 5.0f);
    Required(ownerTransform)->set_localRotation(Quaternion::Euler(0.0f, 0.0f, angle));
    PlaySounds(previous);
    // Two thresholds keep the choice of drag curve steady. A lid rising through 60 degrees still
    // uses the closed curve; once past 70 it uses the open curve, also at 60 on the way down,
    // until it drops below 8.4.
    if (isWideOpen)
        isWideOpen = !(angle < 8.4f);
    else
        isWideOpen = angle > 70.0f;
}

// Needs the angle from before this update. The speed it hears is degrees per frame, not per
// second, so creakVolumeBySpeed has to be tuned in that unit.
void RecyclerLidModule::PlaySounds(float previous)
{
    ToyRoomAudioSet* sounds = Required(ToyRoomSounds());
    const float change = std::fabs(previous - angle);
    const float volume = CurveEvaluate(creakVolumeBySpeed, change);
    creakHandle = SoundPlayLoopFaded(sounds->lidCreakLoop, creakHandle, 0.0f, volume, -1.0f);
    closeSoundTimer += Time::get_deltaTime();
    // Claps on the frame that crosses 10 degrees downwards, such as 12 to 9, and at most once per
    // half second, so a lid trembling around 10 does not rattle.
    if (previous > 10.0f && closeSoundTimer > 0.5f && angle <= 10.0f)
    {
        const float variation = Object::op_Implicit(sounds->lidCreakLoop) ? sounds->lidCreakLoop->GetVolumeVariation() : 1.0f;
        SoundPlay(sounds->lidCloseSound, 0.0f, variation * volume, -1.0f);
        closeSoundTimer = 0.0f;
    }
}

// ---- the launcher --------------------------------------------------------------------------

void ToyLaunchModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    recycler = Generic::As<ToyRecycler>(owner);
}

void ToyLaunchModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    landing = NewList<Toy*>();
}

// Expects a toy already taken out of the stored list. Until it lands it is in neither of the
// recycler's lists, only in landing.
void ToyLaunchModule::Launch(Toy* toy)
{
    Transform* t = Transform::Of(Required(toy));
    const Vector3 p = Required(launchPoint)->get_position();
    t->set_position(Vector3{p.x, p.y + VelmoEngine::Random::Range(-0.4f, 0.4f), p.z});
    t->set_rotation(Quaternion::Euler(0.0f, 0.0f, static_cast<float>(VelmoEngine::Random::RangeInt(0, 360))));
    VelmoEngine::Rigidbody2D* body = Required(toy->body);
    body->set_isKinematic(false);
    // Taking the toy from the store switched its colliders on; they go off again here so that it
    // can fly out without hitting anything.
    toy->SetCollidersEnabled(false);
    // Throws at 28 units per second along the launch point's right axis, then scatters it. For a
    // sideways part of 16.8, scaling gives 15.12 to 18.48 and the shift widens that to 12.12 to
    // 21.48.
    Vector3 v = launchPoint->get_right() * 28.0f;
    v.x *= VelmoEngine::Random::Range(0.9f, 1.1f);
    v.y *= VelmoEngine::Random::Range(0.9f, 1.1f);
    v.x += VelmoEngine::Random::Range(-3.0f, 3.0f);
    v.y += VelmoEngine::Random::Range(-3.0f, 3.0f);
    body->set_velocity(Vector2{v.x, v.y});
    body->set_angularVelocity(VelmoEngine::Random::Range(0.9f, 1.1f) * 720.0f);
    // A second entry for the same toy would land it twice and add it twice to the active toys.
    if (!ListContains(landing, toy))
        ListAdd(landing, toy);
    toy->OnLaunched();
}

void ToyLaunchModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    // Runs backwards because landing removes the entry at i.
    for (int32_t i = landing.Count() - 1; i >= 0; --i)
    {
        Toy* toy = landing.At(i);
        Transform* t = Transform::Of(toy);
        const Vector3 at = t->get_position();
        BezierPath* path = Required(landingPath);
        // Physics moves the toy in x and y; only the depth is taken from the nearest point of the
        // path. The launch point must lie above the path's end, or the height test lands the toy
        // on its first update.
        const float u = path->GetNearestParameter(10, at);
        // A steep throw comes down to the path's end before it is near it:
        // it lands there too, or it would drop through the floor with its
        // colliders off.
        if (u >= 0.98f || at.y <= path->SplineGetPoint(1.0f).y)
        {
            t->set_position(Vector3{at.x, at.y, 0.0f});
            toy->SetCollidersEnabled(true);
            ListRemoveAt(landing, i);
            Required(recycler)->AddActive(toy);
        }
        else
            t->set_position(Vector3{at.x, at.y, path->SplineGetPoint(u).z});
    }
}

// ---- the puffs -----------------------------------------------------------------------------

void RecyclerPuffModule::OnAttachHook()
{
    BehaviourModule::OnAttachHook();
    pendingBursts = NewList<float>();
}

void RecyclerPuffModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    // Backwards, as entries are removed on the way. A delay of 0.05 at 0.02 s per frame goes 0.03,
    // 0.01, -0.01 and puffs on the third update.
    for (int32_t i = pendingBursts.Count() - 1; i >= 0; --i)
    {
        pendingBursts.At(i) -= Time::get_deltaTime();
        if (pendingBursts.At(i) <= 0.0f)
        {
            // Removed before the puff, so an error in Burst cannot repeat with the same entry on
            // every frame.
            ListRemoveAt(pendingBursts, i);
            Burst();
        }
    }
}

void RecyclerPuffModule::Burst()
{
    VelmoEngine::ParticleSystem* p = Required(burstParticles);
    p->Play(true);
    SoundPlayAtWorldPosition(Required(ToyRoomSounds())->puffSound, Transform::Of(p)->get_position(), -1.0f, -1.0f);
}

// The recycler calls this on each update while the lid is open, so a running effect is left alone
// instead of being played again. Without idle particles it does nothing, whereas Burst requires
// its own.
void RecyclerPuffModule::PlayIdle()
{
    if (Object::op_Implicit(idleParticles) && !idleParticles->get_isPlaying())
        idleParticles->Play(true);
}

void RecyclerPuffModule::StopIdle()
{
    if (Object::op_Implicit(idleParticles) && !idleParticles->get_isStopped())
        idleParticles->StopWith(true);
}

// ---- registration ----------------------------------------------------------------------------

void RegisterRecyclerModuleClasses(XentraImage* image)
{
    // Fields given these flags hold running state that starts fresh; the curves, particles, path
    // and spring constants are registered without them.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    using L = RecyclerLidModule;
    XentraClassBuilder<L, BehaviourModule>(image, "", "RecyclerLidModule", serializable)
        .Field("dragCurveClosed", &L::dragCurveClosed)
        .Field("dragCurveOpen", &L::dragCurveOpen)
        .Field("closeCurve", &L::closeCurve)
        .Field("tapOpenCurve", &L::tapOpenCurve)
        .Field("gulpCurve", &L::gulpCurve)
        .Field("stiffness", &L::stiffness)
        .Field("damping", &L::damping)
        .Field("creakVolumeBySpeed", &L::creakVolumeBySpeed)
        .Field("state", &L::state, state)
        .Field("touch", &L::touch, state)
        .Field("grabPoint", &L::grabPoint, state)
        .Field("dragTime", &L::dragTime, state)
        .Field("angularSpeed", &L::angularSpeed, state)
        .Field("angle", &L::angle, state)
        .Field("closeStartTime", &L::closeStartTime, state)
        .Field("closeFromAngle", &L::closeFromAngle, state)
        .Field("closeDuration", &L::closeDuration, state)
        .Field("tapTime", &L::tapTime, state)
        .Field("tapFromAngle", &L::tapFromAngle, state)
        .Field("tapOpenDuration", &L::tapOpenDuration, state)
        .Field("gulpStartTime", &L::gulpStartTime, state)
        .Field("gulpDuration", &L::gulpDuration, state)
        .Field("creakHandle", &L::creakHandle, state)
        .Field("closeSoundTimer", &L::closeSoundTimer, state)
        .Field("isWideOpen", &L::isWideOpen, state)
        .Constructor(&L::Ctor)
        .Method("OnAttachHook", &L::OnAttachHook, slot)
        .Method("OnUpdateHook", &L::OnUpdateHook, slot)
        .Method("IsOpen", &L::IsOpen)
        .Method("IsDragged", &L::IsDragged)
        .Method("BeginDrag", &L::BeginDrag)
        .Method("EndDrag", &L::EndDrag)
        .Method("StartClosing", &L::StartClosing)
        .Method("StartGulp", &L::StartGulp);
    using T = ToyLaunchModule;
    XentraClassBuilder<T, BehaviourModule>(image, "", "ToyLaunchModule", serializable)
        .Field("launchPoint", &T::launchPoint)
        .Field("landingPath", &T::landingPath)
        .Field("recycler", &T::recycler, state)
        .Field("landing", &T::landing, state)
        .Method("OnAttachHook", &T::OnAttachHook, slot)
        .Method("OnBeginHook", &T::OnBeginHook, slot)
        .Method("OnUpdateHook", &T::OnUpdateHook, slot)
        .Method("Launch", &T::Launch);
    using P = RecyclerPuffModule;
    XentraClassBuilder<P, BehaviourModule>(image, "", "RecyclerPuffModule", serializable)
        .Field("burstParticles", &P::burstParticles)
        .Field("idleParticles", &P::idleParticles)
        .Field("pendingBursts", &P::pendingBursts, state)
        .Method("OnAttachHook", &P::OnAttachHook, slot)
        .Method("OnUpdateHook", &P::OnUpdateHook, slot)
        .Method("AddBurst", &P::AddBurst)
        .Method("Burst", &P::Burst)
        .Method("PlayIdle", &P::PlayIdle)
        .Method("StopIdle", &P::StopIdle);
}
} // namespace Game
