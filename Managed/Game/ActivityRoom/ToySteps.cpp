/*
 * Runs the lid a finger pulls open and the wait for the creature trio. Touch callbacks record a
 * grab, a release or a miss, and UpdateLid then works out the shape afresh each frame from cached
 * rest scales and running timers, so no squash builds up from frame to frame. A long pull, an
 * upward swipe and an end from outside all go through Open, whose phase check lets it act once
 * until OnEnterState1 closes the lid again. OnBeginHook has to run first, since it caches the
 * pieces, rest scales and curve lengths the rest reads. A timer at -1 is off.
 */
#include "Managed/Game/ActivityRoom/ToySteps.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
namespace toy_steps_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
Vector2 Sample(Vector2Curve* curve, float t) { return Required(curve)->Evaluate(t, 1.0f); }
void Squash(Vector3& v, Vector2 s) { AddSquashStretch(v, s.x, s.y); }
} // namespace toy_steps_local

// Takes a pointer to a library field instead of the asset, so the callers need no null check of
// their own: without a library the null is passed on to SoundPlay.
void PlayLidSound(OneShotSoundAsset* LevelSoundLibrary::*role)
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->*role : nullptr, 0.0f, -1.0f, -1.0f);
}

CharacterPointsModule* PointsOf(ToyActivity* character) { return Required(Required(character)->points); }
} // namespace

// ---- the lid -----------------------------------------------------------------------------

void LidStep::Ctor()
{
    openTimer = -1.0f;
    missTapTimer = -1.0f;
    phase = 1;
}

void LidStep::OnBeginHook()
{
    ToyActivityStep::OnBeginHook();
    CharacterPointsModule* points = PointsOf(activity);
    topPiece = Required(points->thirdPoints)->point;
    basePiece = Required(points->fourthPoints)->basePiece;
    cap = Required(points->secondPoints)->cap;
    capRest = points->secondPoints->capRest;
    topRestScale = Required(topPiece)->get_localScale();
    baseRestScale = Required(basePiece)->get_localScale();
    restScale = Transform::Of(activity)->get_localScale();
    // The longer of the two curves decides, so neither the base's bounce nor the character's is
    // cut off. AcceptsInput turns false at this same moment.
    openDuration = std::max(Required(openBaseCurve)->GetDuration(), Required(openScaleCurve)->GetDuration());
    missTapDuration = Required(missTapCurve)->GetDuration();
    characterCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(activity));
    phase = 1;
    roomContent = ActivityRoomContentRequire();
}

// Touches are projected onto the character's own depth, so pull distances are in world units and
// can be compared with the one-unit limit.
Vector3 LidStep::TouchPoint(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, Transform::Of(Required(activity))->get_position().z); }

// Works out the held top's scale, but also has side effects: it overwrites squash, runs pullTimer
// and may call Open. Open clears heldTouch, so nothing after that call may read the touch; the
// lines below work from d and pull alone.
Vector3 LidStep::TopScaleWhileHeld()
{
    squash = toy_steps_local::Sample(grabSquashCurve, toy_steps_local::Now() - heldTouch->startTime);
    const float d = TouchPoint(heldTouch).y - grabPoint.y;
    const float pull = toy_steps_local::Sample(pullCurve, d);
    if (d > 1.0f)
    {
        pullTimer += toy_steps_local::Dt();
        LevelSoundLibrary* library = LevelSoundLibraryGet();
        LoopSoundAsset* loop = library ? library->lidPullLoop : nullptr;
        pullLoop = SoundPlayLoop(loop, pullLoop, 0.0f);
        // Distance and time share the loudness. Just past one unit with the timer near 0 the blend
        // is (2 * 0.5 + 0) * 0.5 = 0.5, giving 0.75; at 1.5 units it is already 1, the full level.
        // Falling back to one unit or less restarts the 0.2 s count.
        pullLoop = SoundPlayLoopFaded(loop, pullLoop, 0.0f, Mathf::Lerp(0.5f, 1.0f, (2.0f * (d - 0.5f) + pullTimer / 0.2f) * 0.5f), -1.0f);
        if (pullTimer > 0.2f)
            Open();
    }
    else
        pullTimer = 0.0f;
    // The jitter grows with the pull and is added before the response curve. That curve is read
    // with the absolute value and the sign is put back afterwards, so pushing down gives the
    // mirrored squash of pulling up.
    const float e = pull + toy_steps_local::Sample(jitterAmountCurve, pull) * toy_steps_local::Sample(jitterTimeCurve, toy_steps_local::Now());
    const Vector2 response = toy_steps_local::Sample(pullResponseCurve, std::fabs(e));
    const float sign = Mathf::Sign(e);
    squash = Vector2{squash.x + response.x * sign, squash.y + response.y * sign};
    return topRestScale + Vector3{squash.x, squash.y, squash.x};
}

// Starts from the rest scales and adds each effect in turn: hold or release, miss wobble, opening
// bounce, then the extra squash set from outside. The transforms of the two pieces are written
// once at the end.
void LidStep::UpdateLid()
{
    const float dt = toy_steps_local::Dt();
    Vector3 top = topRestScale;
    Vector3 base = baseRestScale;
    if (heldTouch)
        top = TopScaleWhileHeld();
    else
    {
        // squash still holds the last value from the hold; the release curve scales it by the time
        // since releaseTime, so the top springs back from wherever the finger left it.
        const Vector2 s = Vector2::Scale(squash, toy_steps_local::Sample(releaseSquashCurve, toy_steps_local::Now() - releaseTime));
        top = topRestScale + Vector3{s.x, s.y, s.x};
    }
    if (missTapTimer >= 0.0f)
    {
        missTapTimer += dt;
        toy_steps_local::Squash(top, toy_steps_local::Sample(missTapCurve, missTapTimer));
        if (missTapTimer > missTapDuration)
            missTapTimer = -1.0f;
    }
    // A closed lid has openTimer at -1, which is also below openDuration, so this block runs then
    // too and samples the curves at -1 without moving the timer. The frame that passes the end is
    // still drawn, and after it the character's scale is left alone.
    if (openTimer < openDuration)
    {
        if (openTimer >= 0.0f)
            openTimer += dt;
        Vector3 scale = restScale;
        toy_steps_local::Squash(scale, toy_steps_local::Sample(openScaleCurve, openTimer));
        Transform::Of(Required(activity))->set_localScale(scale);
        toy_steps_local::Squash(base, toy_steps_local::Sample(openBaseCurve, openTimer));
        if (openTimer > 0.0f)
        {
            // The top follows a fifth of the base's bounce and lets go of it
            // between 90 and 95 % of the opening.
            const Vector2 c = toy_steps_local::Sample(openBaseCurve, openTimer);
            const Vector2 c0 = toy_steps_local::Sample(openBaseCurve, 0.0f);
            const float k = Mathf::Lerp(0.2f, 0.0f, (openTimer / openDuration - 0.9f) / 0.05f);
            toy_steps_local::Squash(top, Vector2{(c.x + 0.2f * c0.x) * k, (c.y + 0.2f * c0.y) * k});
        }
    }
    toy_steps_local::Squash(top, topExtraSquash);
    toy_steps_local::Squash(base, baseExtraSquash);
    // The base's scale has to be set before the position below is taken, because TransformPoint
    // uses it; the other way round the top would sit where the base was a frame ago.
    Required(topPiece)->set_localScale(top);
    Required(basePiece)->set_localScale(base);
    topPiece->set_position(basePiece->TransformPoint(Required(PointsOf(activity)->thirdPoints)->localPoint));
    UpdateCap(dt);
}

// While phase is 1 the cap sticks to its rest point; afterwards it flies by its own velocity.
// Starting at 25 upward with a pull of 100 downward, it peaks after about 0.25 s, some 3 units up.
// The spin is derived from the velocity, so it changes along with the flight.
void LidStep::UpdateCap(float dt)
{
    if (phase == 1)
        capPosition = Required(capRest)->get_position();
    else
    {
        capPosition = capPosition + capVelocity * dt;
        capVelocity.y += -100.0f * dt;
        capVelocity.z = Mathf::Lerp(capVelocity.z, 0.0f, dt);
        Required(cap)->Rotate(Vector3{capVelocity.z, capVelocity.y, -capVelocity.x} * (dt * 200.0f), VelmoEngine::Space::Self);
    }
    Required(cap)->set_position(capPosition);
    // The rest point's world scale is used even in flight, so the cap's size keeps following the
    // character's bounce.
    cap->set_localScale(Required(capRest)->get_lossyScale());
}

// phase is set before SetState, because OnEnterState2 calls Open as well; that inner call then
// returns at once, and the sound, the cap's launch and the queue reset happen once.
void LidStep::Open()
{
    if (phase == 2)
        return;
    PlayLidSound(&LevelSoundLibrary::lidOpen);
    phase = 2;
    openTimer = 0.0f;
    // The touch stays claimed: the finger that opened the lid grabs nothing.
    heldTouch = nullptr;
    capVelocity = Vector3{0.0f, 25.0f, -10.0f};
    SetState(2);
    Required(Required(roomContent)->playArea)->ResetQueue(true);
}

// Closes the lid again. phase must be back to 1 before UpdateLid, so that the cap is placed on its
// rest point and not moved as if flying. The cap's rotation is restored here because UpdateCap
// sets just position and scale in that phase.
void LidStep::OnEnterState1()
{
    ToyActivityStep::OnEnterState1();
    phase = 1;
    openTimer = -1.0f;
    heldTouch = nullptr;
    Required(cap)->SetPositionAndRotation(Required(capRest)->get_position(), capRest->get_rotation());
    UpdateLid();
}

void LidStep::OnEnterState2()
{
    ToyActivityStep::OnEnterState2();
    // Ended from outside (skipped), the character still opens.
    Open();
}

// Grabs when the touch ray hits the character within 100 units. A miss starts the wobble, unless
// one is running, and leaves the touch unclaimed; the claimed test comes after it, so a finger
// already in use elsewhere can still cause a wobble but cannot grab.
void LidStep::OnTouchBegan(TouchRecord* touch)
{
    if (heldTouch || !IsState1() || phase != 1)
        return;
    VelmoEngine::RaycastHit hit{};
    if (!Required(characterCollider)->Raycast(TouchToWorldRay(touch), &hit, 100.0f))
    {
        if (missTapTimer < 0.0f)
        {
            missTapTimer = 0.0f;
            PlayLidSound(&LevelSoundLibrary::lidMiss);
        }
        return;
    }
    if (touch->claimed)
        return;
    PlayLidSound(&LevelSoundLibrary::lidGrab);
    grabPoint = TouchPoint(touch);
    heldTouch = touch;
    touch->claimed = true;
}

// The argument is ignored: the held touch's own phase decides, so another finger lifting does not
// let go of the lid. A hold of 0.1 s or less ends without the release sound.
void LidStep::OnTouchEnded(TouchRecord*)
{
    if (!heldTouch || heldTouch->phase != TouchRecord::kEnded)
        return;
    if (TouchIsVerticalSwipe(heldTouch))
        Open();
    else if (toy_steps_local::Now() - heldTouch->startTime > 0.1f)
        PlayLidSound(&LevelSoundLibrary::lidRelease);
    heldTouch = nullptr;
    releaseTime = toy_steps_local::Now();
}

// ---- the trio ----------------------------------------------------------------------------

void TrioStep::OnBeginHook()
{
    ToyActivityStep::OnBeginHook();
    trio = ActivityRoomContentRequire()->creatureTrio;
}

void TrioStep::OnUpdateState1()
{
    if (!Required(trio)->IsReadyLongEnough())
        return;
    // Must be set before the state changes, since OnEnterState2 takes settled as the sign that the
    // creatures hold their items and then places nothing.
    settled = true;
    SetState(2);
}

void TrioStep::OnEnterState2()
{
    ToyActivityStep::OnEnterState2();
    if (settled)
        return;
    // Reached with settled still false, which means the wait was ended early.
    Required(ActivityRoomContentRequire()->landingTray)->PlaceFreeItems(true);
    settled = true;
}

void TrioStep::OnActivityEnded()
{
    ToyActivityStep::OnActivityEnded();
    Required(trio)->SetAllActive(false);
}

// The curves are registered without the hidden flags and so remain serialized data, while the
// fields marked hidden are runtime state. Methods given the slot flags are the virtual hooks.
void RegisterToyStepClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<LidStep, ToyActivityStep>(image, "", "LidStep", serializable)
        .Field("grabSquashCurve", &LidStep::grabSquashCurve)
        .Field("releaseSquashCurve", &LidStep::releaseSquashCurve)
        .Field("missTapCurve", &LidStep::missTapCurve)
        .Field("pullResponseCurve", &LidStep::pullResponseCurve)
        .Field("pullCurve", &LidStep::pullCurve)
        .Field("jitterTimeCurve", &LidStep::jitterTimeCurve)
        .Field("jitterAmountCurve", &LidStep::jitterAmountCurve)
        .Field("openScaleCurve", &LidStep::openScaleCurve)
        .Field("openBaseCurve", &LidStep::openBaseCurve)
        .Field("openTimer", &LidStep::openTimer, hidden)
        .Field("openDuration", &LidStep::openDuration, hidden)
        .Field("topRestScale", &LidStep::topRestScale, hidden)
        .Field("baseRestScale", &LidStep::baseRestScale, hidden)
        .Field("topPiece", &LidStep::topPiece, hidden)
        .Field("basePiece", &LidStep::basePiece, hidden)
        .Field("characterCollider", &LidStep::characterCollider, hidden)
        .Field("restScale", &LidStep::restScale, hidden)
        .Field("topExtraSquash", &LidStep::topExtraSquash, hidden)
        .Field("baseExtraSquash", &LidStep::baseExtraSquash, hidden)
        .Field("heldTouch", &LidStep::heldTouch, hidden)
        .Field("grabPoint", &LidStep::grabPoint, hidden)
        .Field("squash", &LidStep::squash, hidden)
        .Field("releaseTime", &LidStep::releaseTime, hidden)
        .Field("missTapTimer", &LidStep::missTapTimer, hidden)
        .Field("missTapDuration", &LidStep::missTapDuration, hidden)
        .Field("pullTimer", &LidStep::pullTimer, hidden)
        .Field("cap", &LidStep::cap, hidden)
        .Field("capRest", &LidStep::capRest, hidden)
        .Field("capPosition", &LidStep::capPosition, hidden)
        .Field("capVelocity", &LidStep::capVelocity, hidden)
        .Field("phase", &LidStep::phase, hidden)
        .Field("pullLoop", &LidStep::pullLoop, hidden)
        .Field("roomContent", &LidStep::roomContent, hidden)
        .Constructor(&LidStep::Ctor)
        .Method("OnBeginHook", &LidStep::OnBeginHook, slot)
        .Method("OnUpdateHook", &LidStep::OnUpdateHook, slot)
        .Method("OnEnterState1", &LidStep::OnEnterState1, slot)
        .Method("OnEnterState2", &LidStep::OnEnterState2, slot)
        .Method("OnUpdateState1", &LidStep::OnUpdateState1, slot)
        .Method("OnTouchBegan", &LidStep::OnTouchBegan, slot)
        .Method("OnTouchEnded", &LidStep::OnTouchEnded, slot)
        .Method("UpdateLid", &LidStep::UpdateLid)
        .Method("TouchPoint", &LidStep::TouchPoint)
        .Method("Open", &LidStep::Open)
        .Method("AcceptsInput", &LidStep::AcceptsInput);
    XentraClassBuilder<TrioStep, ToyActivityStep>(image, "", "TrioStep", serializable)
        .Field("settled", &TrioStep::settled, hidden)
        .Field("trio", &TrioStep::trio, hidden)
        .Method("OnBeginHook", &TrioStep::OnBeginHook, slot)
        .Method("OnEnterState1", &TrioStep::OnEnterState1, slot)
        .Method("OnUpdateState1", &TrioStep::OnUpdateState1, slot)
        .Method("OnEnterState2", &TrioStep::OnEnterState2, slot)
        .Method("OnActivityEnded", &TrioStep::OnActivityEnded, slot);
}
} // namespace Game
