/*
 * Takes a popping toy out of the child's hand, carries it and then either spits it out or makes it
 * vanish. UpdateRunning shapes the rim and lid from the nearest toy and calls TakeToy when one is
 * close above the rim; UpdateCarry then moves that toy. The phases of a carry hand over through
 * timers, from liftTimer to hoverTimer and on to releaseTimer or stashTimer, and a negative timer
 * is idle. The rim and lid read the same timers. OnBeginHook has to come first, since it finds the
 * rim and caches the curve lengths.
 */
#include "Managed/Game/ActivityRoom/ToyLift.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyLauncher.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/ActivityRoom/ToySteps.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// The reach round the rim within which a held toy counts as near.
constexpr float kNearDistance = 3.5f;

namespace toy_lift_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
Vector2 Sample(Vector2Curve* curve, float t) { return Required(curve)->Evaluate(t, 1.0f); }
void Squash(Vector3& v, Vector2 s) { AddSquashStretch(v, s.x, s.y); }
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace toy_lift_local

void PlayLiftSound(OneShotSoundAsset* LevelSoundLibrary::*role)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->*role : nullptr, 0.0f, -1.0f, -1.0f);
}

LidStep* LidOf(ToyActivity* character) { return Required(Required(character)->lidStep); }
namespace toy_lift_local
{
TiltLauncherModule* TiltOf(ToyActivity* character) { return Required(Required(character)->tilt); }
} // namespace toy_lift_local
} // namespace

void LiftStep::Ctor()
{
    releaseTimer = -1.0f;
    hoverDuration = 1.0f;
    gulpTimer = -1.0f;
}

void LiftStep::OnBeginHook()
{
    ToyActivityStep::OnBeginHook();
    playArea = ActivityRoomContentRequire()->playArea;
    SpawnPointModule* spawn = Required(Required(Required(activity)->points)->firstPoints);
    rim = spawn->rim;
    rimInner = spawn->rimInner;
    rimRestScale = Required(rim)->get_localScale();
    dropPoint = Required(spawn->spawnPoint)->get_position() - Vector3{0.0f, 0.2f, 0.0f};
    // The drop point is kept in the local space of the lid's top piece, so UpdateCarry can turn it
    // back into a world point each time and the carried toy stays with the lid as it moves.
    localDropPoint = Required(LidOf(activity)->topPiece)->InverseTransformPoint(dropPoint);
    liftDuration = CurveGetEndTime(Required(liftCurve));
    releaseDuration = CurveGetEndTime(Required(releaseHeightCurve));
    stashDuration = CurveGetEndTime(Required(stashCurve));
    liftBulge = 0.0f;
}

void LiftStep::OnEnterState1()
{
    ToyActivityStep::OnEnterState1();
    toy_lift_local::TiltOf(activity)->launching = true;
    carrying = false;
    toy = nullptr;
}

// Stash arrives here with carrying still true, so the spare toy is left alone in that case.
// TakeToy switches the launcher off, so StartLaunching has to come after it.
void LiftStep::OnEnterState2()
{
    ToyActivityStep::OnEnterState2();
    // Ended from outside with nothing carried, the spare toy is held where
    // it is; either way the launcher plays its slots from now on.
    if (!carrying)
        TakeToy(Required(playArea)->spareToy);
    toy_lift_local::TiltOf(activity)->StartLaunching(true);
}

// Forgets the toy without unpinning it; PoppingToy::ResetPose clears its pinned flag. The lid's
// extra squash is zeroed because those fields keep the last value UpdateRunning wrote.
void LiftStep::OnActivityEnded()
{
    ToyActivityStep::OnActivityEnded();
    if (toy_lift_local::Alive(toy))
    {
        toy = nullptr;
        carrying = false;
    }
    gulpTimer = -1.0f;
    liftBulge = 0.0f;
    hoverTime = 0.0f;
    LidStep* lid = LidOf(activity);
    lid->topExtraSquash = Vector2{};
    lid->baseExtraSquash = Vector2{};
}

// Builds the rim's deformation s in layers and applies it at the end. Until the lid is in state 2
// with its opening time over, nothing here moves and no timer here advances.
void LiftStep::UpdateRunning()
{
    LidStep* lid = LidOf(activity);
    if (lid->state != 2 || lid->openTimer < lid->openDuration)
        return;
    const float dt = toy_lift_local::Dt();
    // TakeToy has released the carried toy's touch, so that toy is used directly instead of being
    // searched for among the held ones. The cast holds because the search filters by the class
    // passed in.
    PoppingToy* near = carrying ? toy
                                : static_cast<PoppingToy*>(Required(playArea)->FindNearestHeld(XentraClassBinding<PoppingToy>::klass,
                                                                                               Required(rim)->get_position(), kNearDistance));
    Vector3 s{};
    Vector2 d{};
    if (toy_lift_local::Alive(near))
    {
        // A zero approachTime marks the first frame of an approach, so the sound plays once; the
        // branch for no toy sets it back to zero.
        if (approachTime == 0.0f)
            PlayLiftSound(&LevelSoundLibrary::liftApproach);
        approachTime += dt;
        awayTime = 0.0f;
        const Vector3 p = Transform::Of(near)->get_position();
        // k is 0 at the rim and 1 at the 3.5 limit, so a take needs the toy above the rim and
        // nearer than 0.25 * 3.5 = 0.875 units.
        const float k = Vector3::Distance(p, rim->get_position()) / kNearDistance;
        proximity = Mathf::Lerp(proximity, toy_lift_local::Sample(proximityCurve, k), dt * 10.0f);
        if (rim->get_position().y < p.y && k < 0.25f && !carrying)
            TakeToy(near);
        const Vector2 a = toy_lift_local::Sample(approachSquashCurve, approachTime);
        approachSquash = Vector3{proximity * a.x, proximity * a.y, 0.0f};
        d = Vector2{approachSquash.x, approachSquash.y};
    }
    else
    {
        if (approachTime != 0.0f)
            PlayLiftSound(&LevelSoundLibrary::liftAway);
        awayTime += dt;
        approachTime = 0.0f;
        d = Vector2::Scale(Vector2{approachSquash.x, approachSquash.y}, toy_lift_local::Sample(awaySquashCurve, awayTime));
    }
    toy_lift_local::Squash(s, d);
    if (liftTimer >= 0.0f)
        liftBulge = toy_lift_local::Sample(liftBulgeCurve, liftTimer);
    // The bulge widens the rim in x and z only. Its release factor is sampled even at the idle
    // time of -1, so the start of that curve also sets the bulge outside a release.
    const float b = liftBulge * toy_lift_local::Sample(releaseBulgeCurve, releaseTimer);
    s.x += b;
    s.z += b;
    toy_lift_local::Squash(s, toy_lift_local::TiltOf(activity)->squash);
    // A stash curve of one key has no length: its squash is gone at once.
    const float stashed = stashDuration > 0.0f ? stashTimer / stashDuration : (stashTimer > 0.0f ? 1.0f : 0.0f);
    s = s * Mathf::Lerp(1.0f, 0.0f, stashed);
    // Added after the stash fade, so that fade leaves it alone. hoverTimer counts down, which
    // holds the weight at 1 until half a second is left and then lowers it: 0.25 s left gives 2 *
    // 0.25 = 0.5.
    s = s + Required(hoverSquashCurve)->EvaluateAsVector3(hoverTime, 1.0f) * Mathf::Lerp(0.0f, 1.0f, 2.0f * hoverTimer);
    const Vector2 p = PushOnLid(dt);
    lid->topExtraSquash = p;
    // The base takes half of the push and a little of the rim's shape: p.x = 0.2 and s.x = 0.3
    // give 0.1 + 0.03 = 0.13.
    lid->baseExtraSquash = Vector2{0.5f * p.x + 0.1f * s.x, 0.5f * p.y + 0.05f * s.y};
    rim->set_localScale(rimRestScale + s);
    Required(rimInner)->set_localScale(Vector3{1.0f, 1.0f, 1.0f} + s * 0.4f);
}

// Chooses the push in the order gulp, release, hover. Only the hover branch writes lastPush, so
// the other two scale the push as it stood when the hover ended.
Vector2 LiftStep::PushOnLid(float dt)
{
    if (gulpTimer >= 0.0f)
    {
        const float before = gulpTimer;
        gulpTimer += dt;
        // Comparing the timer before and after the step starts the lean once, in the frame that
        // passes one second, such as 0.98 to 1.01.
        if (before < 1.0f && gulpTimer >= 1.0f)
            toy_lift_local::TiltOf(activity)->StartLean(Vector3::get_right(), 0.0f);
        return lastPush * toy_lift_local::Sample(gulpPushCurve, gulpTimer);
    }
    if (releaseTimer >= 0.0f)
        return lastPush * toy_lift_local::Sample(releasePushCurve, releaseDuration > 0.0f ? releaseTimer / releaseDuration : 1.0f);
    lastPush = Required(hoverPushCurve)->Evaluate(hoverDuration > 0.0f ? hoverTime / hoverDuration : 0.0f, 1.0f);
    return lastPush;
}

void LiftStep::TakeToy(PoppingToy* taken)
{
    if (!toy_lift_local::Alive(taken))
    {
        VelmoEngine::Debug::LogError("LiftStep: there is no toy to take", Required(owner));
        return;
    }
    carrying = true;
    liftTimer = 0.0f;
    releaseTimer = -1.0f;
    stashTimer = -1.0f;
    toy = taken;
    Transform* t = Transform::Of(taken);
    // Scale and pose are read before the carry changes them: Lift blends away from the pose and
    // Release returns to the scale. Pin then stops the toy's own motion and makes its HitTest
    // refuse new touches.
    toyRestScale = t->get_localScale();
    toyStartPosition = t->get_position();
    toyStartRotation = t->get_rotation();
    taken->ReleaseTouch();
    taken->Pin();
    TiltLauncherModule* tilt = toy_lift_local::TiltOf(activity);
    tilt->launching = false;
    PlayLiftSound(&LevelSoundLibrary::liftTake);
    tilt->StartLean(Vector3::get_forward(), 0.0f);
}

void LiftStep::OnUpdateHook()
{
    ToyActivityStep::OnUpdateHook();
    UpdateCarry();
}

// Runs the phases in the order they follow one another, so a phase started by an earlier one
// already advances in the same frame. WhilePinned comes before Release, which may clear toy.
void LiftStep::UpdateCarry()
{
    if (!carrying || state == 2 || !toy_lift_local::Alive(toy))
        return;
    const float dt = toy_lift_local::Dt();
    dropPoint = Required(LidOf(activity)->topPiece)->TransformPoint(localDropPoint);
    Lift(dt);
    Hover(dt);
    toy->WhilePinned();
    Release(dt);
    Stash(dt);
}

void LiftStep::Lift(float dt)
{
    if (liftTimer < 0.0f)
        return;
    liftTimer += dt;
    const float c = toy_lift_local::Sample(liftCurve, liftTimer);
    Transform* t = Transform::Of(toy);
    // The unclamped blends let the curve overshoot: a value of 1.1 carries the toy a tenth of the
    // way past the drop point.
    t->SetPositionAndRotation(Vector3::LerpUnclamped(toyStartPosition, dropPoint, c),
                              Quaternion::LerpUnclamped(toyStartRotation, Quaternion::get_identity(), c));
    Vector3 scale = toyRestScale;
    toy_lift_local::Squash(scale, toy_lift_local::Sample(liftSquashCurve, liftTimer));
    t->set_localScale(scale);
    liftedScale = scale;
    if (liftTimer <= liftDuration)
        return;
    liftTimer = -1.0f;
    hoverTime = 0.0f;
    // hoverTimer runs down from the random length while hoverTime runs up from zero; hoverDuration
    // keeps the length so PushOnLid can read its curve as a fraction of the hover.
    hoverTimer = hoverDuration = VelmoEngine::Random::Range(1.0f, 2.0f);
    if (!toy->keepWhenLifted)
        PlayLiftSound(&LevelSoundLibrary::liftHold);
}

void LiftStep::Hover(float dt)
{
    if (hoverTimer <= 0.0f)
        return;
    hoverTimer -= dt;
    hoverTime += dt;
    Transform::Of(toy)->SetPositionAndRotation(dropPoint + Vector3::get_up() * toy_lift_local::Sample(bobCurve, hoverTime), Quaternion::get_identity());
    if (hoverTimer >= 0.0f)
        return;
    if (toy->keepWhenLifted)
    {
        stashTimer = 0.0f;
        gulpTimer = 0.0f;
        PlayLiftSound(&LevelSoundLibrary::liftStash);
    }
    else
    {
        releaseTimer = 0.0f;
        toy_lift_local::TiltOf(activity)->StartLean(RandomDirection(), 0.0f);
    }
}

void LiftStep::Release(float dt)
{
    if (releaseTimer < 0.0f)
        return;
    releaseTimer += dt;
    Transform* t = Transform::Of(toy);
    t->SetPositionAndRotation(dropPoint + Vector3::get_up() * toy_lift_local::Sample(releaseHeightCurve, releaseTimer), Quaternion::get_identity());
    const Vector2 k = toy_lift_local::Sample(releaseScaleCurve, releaseTimer);
    // A curve value of 0 gives the rest scale and 1 the squashed scale that Lift ended with: rest
    // 1.0, lifted 0.6 and value 0.5 give 0.8. z reuses x.
    const float x = Mathf::LerpUnclamped(toyRestScale.x, liftedScale.x, k.x);
    t->set_localScale(Vector3{x, Mathf::LerpUnclamped(toyRestScale.y, liftedScale.y, k.y), x});
    if (releaseTimer <= releaseDuration)
        return;
    releaseTimer = -1.0f;
    hoverTime = 0.0f;
    liftBulge = 0.0f;
    carrying = false;
    toy->Unpin();
    toy = nullptr;
    toy_lift_local::TiltOf(activity)->launching = true;
}

void LiftStep::Stash(float dt)
{
    // Release may have cleared toy earlier in the same frame.
    if (!toy_lift_local::Alive(toy) || stashTimer < 0.0f)
        return;
    stashTimer += dt;
    Transform::Of(toy)->SetPositionAndRotation(dropPoint + Vector3{0.0f, toy_lift_local::Sample(stashCurve, stashTimer), 0.0f}, Quaternion::get_identity());
    if (stashTimer <= stashDuration)
        return;
    // The trail is an object of its own, so hiding the toy would not stop it. carrying is left
    // true, which keeps OnEnterState2 from taking the spare toy.
    toy->StopTrail();
    toy->get_gameObject()->SetActive(false);
    SetState(2);
}

// The curves are registered as serialized content; fields marked hidden are runtime state and stay
// out of it. Lift, Hover, Release, Stash and PushOnLid are C++ helpers that are not registered.
void RegisterToyLiftClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    using L = LiftStep;
    XentraClassBuilder<L, ToyActivityStep>(image, "", "LiftStep", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("approachSquashCurve", &L::approachSquashCurve)
        .Field("awaySquashCurve", &L::awaySquashCurve)
        .Field("liftBulgeCurve", &L::liftBulgeCurve)
        .Field("releaseBulgeCurve", &L::releaseBulgeCurve)
        .Field("proximityCurve", &L::proximityCurve)
        .Field("liftBulge", &L::liftBulge, hidden)
        .Field("liftSquashCurve", &L::liftSquashCurve)
        .Field("liftCurve", &L::liftCurve)
        .Field("bobCurve", &L::bobCurve)
        .Field("releaseScaleCurve", &L::releaseScaleCurve)
        .Field("releaseHeightCurve", &L::releaseHeightCurve)
        .Field("stashCurve", &L::stashCurve)
        .Field("liftTimer", &L::liftTimer, hidden)
        .Field("liftDuration", &L::liftDuration, hidden)
        .Field("releaseTimer", &L::releaseTimer, hidden)
        .Field("releaseDuration", &L::releaseDuration, hidden)
        .Field("hoverTimer", &L::hoverTimer, hidden)
        .Field("hoverDuration", &L::hoverDuration, hidden)
        .Field("stashTimer", &L::stashTimer, hidden)
        .Field("stashDuration", &L::stashDuration, hidden)
        .Field("hoverTime", &L::hoverTime, hidden)
        .Field("hoverSquashCurve", &L::hoverSquashCurve)
        .Field("hoverPushCurve", &L::hoverPushCurve)
        .Field("releasePushCurve", &L::releasePushCurve)
        .Field("gulpPushCurve", &L::gulpPushCurve)
        .Field("gulpTimer", &L::gulpTimer, hidden)
        .Field("lastPush", &L::lastPush, hidden)
        .Field("approachSquash", &L::approachSquash, hidden)
        .Field("playArea", &L::playArea, hidden)
        .Field("approachTime", &L::approachTime, hidden)
        .Field("awayTime", &L::awayTime, hidden)
        .Field("rimRestScale", &L::rimRestScale, hidden)
        .Field("rim", &L::rim, hidden)
        .Field("proximity", &L::proximity, hidden)
        .Field("rimInner", &L::rimInner, hidden)
        .Field("toy", &L::toy, hidden)
        .Field("carrying", &L::carrying, hidden)
        .Field("toyRestScale", &L::toyRestScale, hidden)
        .Field("liftedScale", &L::liftedScale, hidden)
        .Field("toyStartPosition", &L::toyStartPosition, hidden)
        .Field("toyStartRotation", &L::toyStartRotation, hidden)
        .Field("dropPoint", &L::dropPoint, hidden)
        .Field("localDropPoint", &L::localDropPoint, hidden)
        .Constructor(&L::Ctor)
        .Method("OnBeginHook", &L::OnBeginHook, slot)
        .Method("OnEnterState1", &L::OnEnterState1, slot)
        .Method("OnUpdateState1", &L::OnUpdateState1, slot)
        .Method("OnUpdateHook", &L::OnUpdateHook, slot)
        .Method("OnEnterState2", &L::OnEnterState2, slot)
        .Method("OnActivityEnded", &L::OnActivityEnded, slot)
        .Method("UpdateRunning", &L::UpdateRunning)
        .Method("UpdateCarry", &L::UpdateCarry)
        .Method("TakeToy", &L::TakeToy);
}
} // namespace Game
