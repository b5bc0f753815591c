/*
 * Moves a camera rig along a rail from touch drags, leftover fling and a timed walk-in. Touch
 * handlers only maintain the touch list and the fling; UpdateCamera turns them into one drive each
 * frame, lets the rail manager advance railInfo, and then eases the rig toward that pose with
 * look, ground, sway and tilt offsets. Setup must come before the first UpdateCamera, as it
 * fetches the managers, seeds railInfo from the rig and calibrates pixels to rail units.
 * RailCameraCurveDriver feeds the ground probe and speed multiplier back in from the current path
 * position, and RigSpawnPoint sets a starting position.
 */
#include "Managed/Game/Paths/RailCamera.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Levels/LevelContentVariant.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Quaternion;
using VelmoEngine::Screen;
using VelmoEngine::Time;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
namespace rail_camera_local
{
// Asks the engine's own object conversion instead of comparing the pointer with null.
bool Alive(VelmoEngine::Object* o) { return VelmoEngine::Object::op_Implicit(o); }
} // namespace rail_camera_local

// The level's move and step sounds; none outside a level with a sound set.
LevelSoundSet* CurrentSoundSet()
{
    LevelSettings* settings = ContentLinkedBehaviour::currentSettings;
    return settings ? settings->levelSoundSet : nullptr;
}

// Accepts null, so callers can pass on the absence of a sound set without a test of their own.
void PlayLevelSound(OneShotSoundAsset* asset)
{
    if (asset)
        SoundPlay(asset, 0.0f, -1.0f, -1.0f);
}
} // namespace

void RailCamera::Ctor()
{
    sensitivity = 1.0f;
    followRate = 1.0f;
    flingDecay = 4.0f;
    inputEnabled = true;
    arrivalDuration = 1.0f;
    speedMultiplier = 1.0f;
    moveSoundThreshold = 1.0f;
    // HandleTouches, AdoptTouch and UpdateCamera use this list without checking that it exists.
    touches = NewList<TouchRecord*>();
}

void RailCamera::CacheServices()
{
    railManager = SingletonGetInstance<RailManager>();
    levelLoader = SingletonGetInstance<LevelLoader>();
}

void RailCamera::Setup()
{
    // The managers register as they wake, which may be after this camera did.
    if (!railManager || !levelLoader)
        CacheServices();
    // The string is the name under which RegisterRailCameraClasses registers the handler, so the
    // two have to change together.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), TouchPriority::Entry(3));
    // Starting from the rig's own pose keeps the first frames from easing toward a zero position.
    railInfo.position = Required(rig)->get_position();
    railInfo.rotation = rig->get_rotation();
    railInfo.transition = -1.0f;

    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        RaiseNullReference();
    LevelContentVariant* variant = VelmoEngine::Generic::As<LevelContentVariant>(root->levelContent);
    if (!variant)
        RaiseNullReference();
    railInfo.forwardDepth = variant->forwardDepth;

    Calibrate(root->mainCamera);
    // Puts the wobble's travelled distance at zero for the first frame.
    rollReference = rig->get_position();
}

// Measures how many pixels one world unit spans at 5 units in front of the camera, and stores the
// inverse times sensitivity. If a unit spans 200 pixels and sensitivity is 1, drivePerPixel is
// 0.005, so a 40 pixel drag asks for 0.2 units before the other factors. The result is stored, so
// a later change of sensitivity, screen size or camera view takes effect only after another call.
void RailCamera::Calibrate(VelmoEngine::Camera* camera)
{
    if (!rail_camera_local::Alive(camera))
        RaiseNullReference();
    VelmoEngine::Transform* ct = static_cast<VelmoEngine::Transform*>(camera->get_transform());
    const Vector3 forward = ct->get_forward();
    VelmoEngine::Ray ray = camera->ScreenPointToRay(Vector3{Screen::get_width() * 0.5f, Screen::get_height() * 0.5f, 0.0f});
    VelmoEngine::Plane plane{};
    // The normal points back at the camera, so the ray through the screen centre meets the plane
    // head on.
    plane.Ctor(-forward, ct->get_position() + forward * 5.0f);
    float distance = 0.0f;
    plane.Raycast(ray, &distance);
    const Vector3 p = ray.GetPoint(distance);
    // The cross product gives a horizontal vector at right angles to the view. For a level view
    // its length is 1, which makes the distance measured below one unit.
    const Vector3 side = Vector3::Cross(Vector3{-forward.x, 0.0f, -forward.z}, Vector3::upVector);
    const float a = camera->WorldToScreenPoint(p).x;
    const float b = camera->WorldToScreenPoint(p + Vector3::upVector + side).x;
    drivePerPixel = sensitivity * (1.0f / std::fabs(a - b));
}

// Takes at most one new touch per call. While touchesBlocked is set it returns before the release
// loop too, so touches already held stay in the list.
void RailCamera::HandleTouches(XentraList* list)
{
    if (LevelContentBehaviour::touchesBlocked)
        return;
    TouchRecord* fresh = TouchListFindTouch(XentraListRef<TouchRecord*>{list}, TouchRecord::kBegan, false);
    if (fresh)
    {
        fresh->claimed = true;
        ListAdd(touches, fresh);
        // Brings the speed needed for a move sound back to moveSoundThreshold alone, so a new drag
        // can sound again.
        lastMoveSoundSpeed = 0.0f;
    }
    // Runs backwards so that removing an entry does not shift the ones still to be visited.
    for (int32_t i = touches.Count() - 1; i >= 0; --i)
    {
        TouchRecord* touch = touches.At(i);
        if (touch->phase == TouchRecord::kEnded)
        {
            ReleaseTouch(touch);
            ListRemoveAt(touches, i);
        }
    }
}

// Takes over a touch that this camera did not pick up itself; from then on HandleTouches releases
// it like its own.
void RailCamera::AdoptTouch(TouchRecord* touch)
{
    if (LevelContentBehaviour::touchesBlocked)
        return;
    ListAdd(touches, touch);
    lastMoveSoundSpeed = 0.0f;
}

void RailCamera::ReleaseTouch(TouchRecord* touch)
{
    if (!touch)
        RaiseNullReference();
    // The fling is the touch's last movement in pixels, capped at a length of 30, and previous
    // minus current is the same sign convention ApplyDrags uses. When several touches end in one
    // call, the one released last decides it.
    fling = Vector2::ClampMagnitude(touch->previousPosition - touch->position, 30.0f);
}

// Changes only railInfo. The rig itself gets there gradually, as UpdateCamera eases it toward this
// pose.
void RailCamera::SetPose(float t, Vector3 position, Quaternion rotation)
{
    railInfo.parameter = t;
    railInfo.position = position;
    railInfo.rotation = rotation;
}

BezierPath* RailCamera::GetPath()
{
    if (!railInfo.rail)
        RaiseNullReference();
    return railInfo.rail->get_Path();
}

// Reads the curve at half the momentum, clamped to 0 to 1 and divided by the curve's end time.
// With an end time of 1, momentum 1 reads the curve at 0.5 and momentum 2 or more reads it at 1.
// An end time of 0 reads at 0, which avoids the division.
float RailCamera::TravelFactor(VelmoEngine::AnimationCurve* curve, float momentum)
{
    if (!curve)
        RaiseNullReference();
    const float end = CurveGetEndTime(curve);
    const float at = end > 0.0f ? Mathf::Clamp01(momentum * 0.5f) / end : 0.0f;
    return VelmoEngine::CurveMembers::Evaluate(curve, at);
}

float RailCamera::ArrivalDrive(float dt)
{
    // Progress stands still while the loader is busy, so the walk-in is not used up behind a
    // loading level.
    if (arrivalMode == 0 || !levelLoader || levelLoader->IsLoading() || arrivalProgress >= 1.0f)
        return 0.0f;
    // The walk-in ends at progress 1, after arrivalDuration seconds.
    arrivalProgress += dt / arrivalDuration;
    if (arrivalProgress > 1.0f)
    {
        arrivalMode = 0;
        arrivalProgress = 1.0f;
    }
    if (!arrivalCurve)
        RaiseNullReference();
    const float a = VelmoEngine::CurveMembers::Evaluate(arrivalCurve, arrivalProgress);
    return arrivalMode == 2 ? a : -a;
}

// Yaw, pitch and speed accumulate over all held touches, but the returned delta is that of the
// last touch in the list. With no touch held, the look targets return to 0 and the delta is zero.
Vector2 RailCamera::ApplyDrags(bool atEnd, float t, float dt)
{
    const float width = static_cast<float>(Screen::get_width());
    const float height = static_cast<float>(Screen::get_height());
    Vector2 d{};
    if (touches.Count() == 0)
    {
        yawOffset = 0.0f;
        pitchOffset = 0.0f;
        return d;
    }
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* touch = touches.At(i);
        d = touch->previousPosition - touch->position;
        // A horizontal drag of more than a tenth of the screen width cancels the walk-in: on a
        // 1000 pixel screen, anything past 100 pixels from where the touch began.
        if (arrivalMode != 0 && std::fabs(touch->startPosition.x - touch->position.x) / width > 0.1f)
            arrivalMode = 0;
        if (convertVerticalDrags && t > 0.2f)
        {
            float r = std::fabs(d.y / d.x);
            // A touch that did not move gives 0 / 0. Without this the NaN would spread through the
            // drive into the rail position.
            if (std::isnan(r))
                r = 1.0f;
            // Maps a steepness of 0.5 to 0 and of 1 to 1, so shallow drags stay as they are and
            // steep ones turn into travel. A delta of (1, -1) has r = 1 and s = 1, and becomes (4,
            // 0).
            const float s = (r - 0.5f) * 2.0f;
            // Has to come before d.y is scaled, since it uses the full vertical movement.
            d.x += 2.0f * d.y * Mathf::Lerp(0.0f, -1.0f, s) * Mathf::Lerp(1.0f, 1.5f, -d.y);
            d.y *= Mathf::Lerp(1.0f, 0.0f, s);
        }
        // The limits are uneven, leaving far more room upward than downward. On a screen 1000
        // pixels high, a d.y of -100 raises the pitch target by 0.2.
        pitchOffset = Mathf::Clamp(pitchOffset - 2.0f * d.y / height, -0.4f, 1.7f);
        // Yaw turns freely only at the ends of an open rail. Elsewhere it stops once it reaches
        // 0.01 and holds until every touch is gone.
        if (atEnd || std::fabs(yawOffset) < 0.01f)
            yawOffset = Mathf::Clamp(yawOffset - d.x / width, -1.0f, 1.0f);
        // Movement of one pixel or less adds nothing. A delta of 20 pixels with dt 0.02 adds 0.2,
        // up to the cap of 5.
        if (std::fabs(d.x) > 1.0f)
            speed = std::fmin(speed + std::fabs(d.x) * dt * 0.5f, 5.0f);
        const bool reversed = (d.x > 0.0f && lastDelta.x < 0.0f) || (d.x < 0.0f && lastDelta.x > 0.0f);
        // Stopping or reversing the finger drops the gathered momentum, so it cannot carry the
        // camera against the drag. This follows the speed gain above and therefore overrides it.
        if (!atEnd && (Mathf::Approximately(d.x, 0.0f) || reversed))
        {
            speed = 0.0f;
            fling = Vector2{};
        }
    }
    lastDelta = d;
    return d;
}

// Answers how far the camera should sink to sit 0.3 above the ground: a rail height of 2 over
// ground at 1.2 gives 0.5. The ray starts 1 unit above the rail position, so it reaches ground up
// to 9 units below; with no hit the answer is 0. UpdateCamera calls this only while groundProbe is
// above 0, so the step sounds depend on that setting too.
float RailCamera::GroundTarget()
{
    VelmoEngine::RaycastHit hit{};
    const Vector3 position = railInfo.position;
    float g = 0.0f;
    if (VelmoEngine::Physics::Raycast(position + Vector3{0.0f, 1.0f, 0.0f}, Vector3::downVector, &hit, 10.0f, groundMask.m_Mask))
        g = position.y - hit.m_Point.y - 0.3f;
    if (position != lastStepPosition)
    {
        stepDistance += std::fabs(position.x - lastStepPosition.x);
        // The limit is drawn anew at each check rather than once per step, which keeps the steps
        // from falling at a fixed distance.
        if (stepDistance > VelmoEngine::Random::Range(7.0f, 10.0f))
        {
            LevelSoundSet* set = CurrentSoundSet();
            PlayLevelSound(set ? set->stepSound : nullptr);
            stepDistance = 0.0f;
        }
        lastStepPosition.x = position.x;
    }
    return g;
}

void RailCamera::PlayMoveSound(float dt)
{
    moveSoundTimer += dt;
    // The pause is drawn every frame, whether or not the momentum grew: the
    // frame's later draws from the shared generator then do not depend on it.
    const float pause = VelmoEngine::Random::Range(2.5f, 6.0f);
    // Each sound raises the bar for the next one: with a threshold of 1 and a last sound at speed
    // 0.8, the speed must reach 1.8. The pause must have passed as well.
    const bool faster = std::fabs(speed) >= std::fabs(moveSoundThreshold + lastMoveSoundSpeed);
    if (faster && moveSoundTimer > pause)
    {
        LevelSoundSet* set = CurrentSoundSet();
        PlayLevelSound(set ? set->moveSound : nullptr);
        lastMoveSoundSpeed = std::fabs(speed);
        moveSoundTimer = 0.0f;
    }
}

void RailCamera::UpdateCamera()
{
    if (!inputEnabled)
    {
        // Disabled input freezes the whole rig, and dropping the fling keeps it from sliding on
        // when input returns.
        fling = Vector2{};
        return;
    }
    const float dt = Time::get_deltaTime();
    VelmoEngine::Transform* r = Required(rig);
    if (!railManager || !levelLoader)
        RaiseNullReference();

    // 1-3: walk-in, ends, drags.
    float a = ArrivalDrive(dt);
    const float t = railInfo.parameter;
    // Uses the parameter from before this frame's travel. A looped rail has no ends, so drags
    // there always stop and reverse in the normal way.
    const bool atEnd = (t < 0.01f || t > 0.99f) && !railInfo.railLoops;
    Vector2 d = ApplyDrags(atEnd, t, dt);

    // 4: a transition pulls toward the loader's target.
    const float timer = levelLoader->GetTransitionTimer();
    const bool pending = timer > 0.0f && levelLoader->HasPendingLevel();
    Vector3 pullTarget = r->get_position();
    if (timer > 0.0f)
    {
        // A pending level stops the walk-in and the horizontal drag. A fling already under way
        // still counts.
        if (pending)
        {
            a = 0.0f;
            d.x = 0.0f;
        }
        // In mode 0 the target stays at the rig's position from the start of the frame, so the
        // pull below holds the camera back instead of leading it elsewhere.
        if (levelLoader->GetTransitionMode() != 0)
            pullTarget = levelLoader->GetArrivalVector();
    }

    // 5: the wobble while looking up.
    const float h = smoothedPitch * 0.5f;
    if (h > 0.01f)
    {
        // The wobble swings with distance travelled, not time, so a resting camera does not sway.
        // A smoothed pitch of 0.4 gives h = 0.2 and k = 0.6, and the roll target moves between
        // -0.3 and 0.3.
        const float k = 3.0f * h;
        roll = Mathf::Lerp(roll, Mathf::PingPong(k * Vector3::Distance(r->get_position(), rollReference), k) - k * 0.5f, dt * 4.0f);
    }
    else
    {
        // Keeps the reference at the rig while the wobble is off, so the next one starts from
        // distance 0.
        rollReference = r->get_position();
        roll = Mathf::Lerp(roll, 0.0f, dt * 8.0f);
    }

    // 6-9: drive, sway target, momentum decay, factors.
    Vector2 drive = Vector2::ClampMagnitude(d + fling + Vector2{a, 0.0f}, 100.0f);
    // Decays after the drive has taken its share, so a new fling acts at full strength for one
    // frame. With flingDecay 4 and dt 0.02 it loses 8 percent: 30 becomes 27.6.
    fling = Vector2::Lerp(fling, Vector2{}, flingDecay * dt);
    // On a screen 1000 pixels wide, a drive of 40 leans the camera by -2; the limit of 5 is
    // reached at a tenth of the width.
    const float swayTarget = atEnd ? 0.0f : Mathf::Clamp(drive.x / static_cast<float>(Screen::get_width()) * -50.0f, -5.0f, 5.0f);
    speed = Mathf::Lerp(speed, 0.0f, dt * 2.0f);
    float f1 = TravelFactor(speedCurve, speed);
    // Looking up slows travel, down to a fifth at the highest pitch.
    float f2 = Mathf::Clamp(1.0f - h, 0.2f, 1.0f);
    // Looking down slows travel as well: a smoothed pitch of -0.1 gives 0.8, and -0.2 or lower
    // gives 0.6.
    float f3 = Mathf::Clamp(2.0f * smoothedPitch + 1.0f, 0.6f, 1.0f);
    // While touches are blocked, the automatic scroll is added after the drive was capped at 100
    // and the factors are set to 1, so neither momentum nor look angle changes its pace.
    if (LevelContentBehaviour::touchesBlocked)
    {
        drive.x += dt * 1000.0f * LevelContentBehaviour::autoScrollSpeed;
        speed = 1.0f;
        yawOffset = 0.0f;
        f1 = f2 = f3 = 1.0f;
    }

    // 10: travel.
    railInfo = railManager->Move(&railInfo, drive * (f1 * f2 * f3 * speedMultiplier * drivePerPixel), r->get_forward());

    // 11-13: sounds, ground, tilt.
    PlayMoveSound(dt);
    // Probes at the position just reached on the rail. With the probe off the target is 0, so an
    // earlier offset eases away instead of snapping.
    const float g = groundProbe > 0.0f ? GroundTarget() : 0.0f;
    groundOffset = Mathf::MoveTowards(groundOffset, g, dt * (2.0f * speed + 5.0f));
    // A gap of more than 0.1 renews the kick every frame, and its sign tells whether the camera
    // still has to sink or rise. From offset 0 toward 0.5, at speed 0 and dt 0.02, the offset
    // moves to 0.1 and the gap of 0.4 sets -1.6.
    if (std::fabs(groundOffset - g) > 0.1f)
        tiltKick = groundOffset < g ? -1.6f : 1.6f;
    // Follows the kick before it decays on the next line, so a new kick counts in full for this
    // frame.
    tilt = Mathf::Lerp(tilt, tiltKick, dt * 12.0f);
    tiltKick = Mathf::Lerp(tiltKick, 0.0f, dt * (speed + 1.0f) * 10.0f);

    // 14: the look offsets.
    if (touches.Count() > 0)
        smoothedPitch = Mathf::Lerp(smoothedPitch, pitchOffset, dt * 14.0f);
    else
        smoothedPitch = Mathf::MoveTowards(smoothedPitch, pitchOffset, dt * (smoothedPitch < 0.0f ? 4.0f : 5.0f));
    smoothedYaw = Mathf::Lerp(smoothedYaw, yawOffset, dt * 14.0f);

    // 15: position.
    const Vector3 offset = Quaternion::op_MultiplyPoint(Quaternion::LookRotation(r->get_forward(), r->get_up()),
                                                        Vector3{-smoothedYaw, -smoothedPitch - groundOffset, 0.0f});
    // Covers only a share of the remaining distance each frame: 2 percent at followRate 1 and dt
    // 0.02. The offset lies in the rig's own axes from before this frame's rotation, and its
    // negative y lowers the rig for both pitch and ground.
    Vector3 p = Vector3::Lerp(r->get_position(), railInfo.position + offset, dt * followRate);
    // The pull weakens as the timer runs down: 4 gives a weight of 0.2, and 1 gives 0.05.
    if (pending)
        p = Vector3::Lerp(p, pullTarget, timer * 0.05f);
    r->set_position(p);

    // 16: rotation.
    sway = Mathf::Lerp(sway, swayTarget, dt * 10.0f);
    // Each factor turns within the frame left by those before it, starting from the rail's
    // rotation, so reordering them changes the view whenever more than one is active.
    const Quaternion q = railInfo.rotation * Quaternion::AngleAxis(-sway, Vector3::upVector) *
                         Quaternion::AngleAxis(-2.0f * smoothedPitch, Vector3::rightVector) *
                         Quaternion::AngleAxis(roll, Vector3::forwardVector) * Quaternion::AngleAxis(tilt, Vector3::rightVector);
    r->set_rotation(Quaternion::Slerp(r->get_rotation(), q, dt * followRate));
}

// Keeps a camera that is already set and alive. Otherwise it takes the world root's drag
// controller, which counts only if it is a RailCamera.
void RailCameraCurveDriver::FindRailCamera()
{
    if (rail_camera_local::Alive(railCamera))
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (root && rail_camera_local::Alive(root->dragController))
        railCamera = VelmoEngine::Generic::As<RailCamera>(root->dragController);
}

// Does nothing without a spawn target, but raises if the target is set and there is no live drag
// controller to move. Only the position is copied; the rotation stays.
void RigSpawnPoint::PlaceRig()
{
    if (!rail_camera_local::Alive(spawnTarget))
        return;
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !rail_camera_local::Alive(root->dragController))
        RaiseNullReference();
    VelmoEngine::Transform::Of(root->dragController)->set_position(VelmoEngine::Transform::Of(spawnTarget)->get_position());
}

// Both ranges are read at the camera's path position and each is optional; a missing one leaves
// the camera's last value in force. FindRailCamera has to have supplied the camera by then.
void RailCameraCurveDriver::Apply()
{
    const float t = Required(railCamera)->GetPathPosition();
    if (rail_camera_local::Alive(groundProbeRange))
        railCamera->SetGroundProbe(groundProbeRange->Evaluate(t));
    if (rail_camera_local::Alive(speedRange))
        railCamera->SetSpeedMultiplier(speedRange->Evaluate(t));
}

void RegisterRailCameraClasses(XentraImage* image)
{
    // Marks working state that is private and not serialized, which keeps it apart from the tuning
    // fields registered without these flags.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<RailCamera, VelmoEngine::MonoBehaviour>(image, "", "RailCamera")
        .Constructor(&RailCamera::Ctor)
        .Field("rig", &RailCamera::rig)
        .Field("sensitivity", &RailCamera::sensitivity)
        .Field("followRate", &RailCamera::followRate)
        .Field("flingDecay", &RailCamera::flingDecay)
        .Field("speedCurve", &RailCamera::speedCurve)
        .Field("groundMask", &RailCamera::groundMask)
        .Field("convertVerticalDrags", &RailCamera::convertVerticalDrags)
        .Field("inputEnabled", &RailCamera::inputEnabled)
        .Field("arrivalCurve", &RailCamera::arrivalCurve)
        .Field("arrivalDuration", &RailCamera::arrivalDuration)
        .Field("railManager", &RailCamera::railManager, runtime)
        .Field("levelLoader", &RailCamera::levelLoader, runtime)
        .Field("touches", &RailCamera::touches, runtime)
        .Field("railInfo", &RailCamera::railInfo, runtime)
        .Field("drivePerPixel", &RailCamera::drivePerPixel, runtime)
        .Field("speed", &RailCamera::speed, runtime)
        .Field("lastDelta", &RailCamera::lastDelta, runtime)
        .Field("smoothedPitch", &RailCamera::smoothedPitch, runtime)
        .Field("smoothedYaw", &RailCamera::smoothedYaw, runtime)
        .Field("sway", &RailCamera::sway, runtime)
        .Field("fling", &RailCamera::fling, runtime)
        .Field("roll", &RailCamera::roll, runtime)
        .Field("rollReference", &RailCamera::rollReference, runtime)
        .Field("groundProbe", &RailCamera::groundProbe)
        .Field("groundOffset", &RailCamera::groundOffset, runtime)
        .Field("tiltKick", &RailCamera::tiltKick, runtime)
        .Field("tilt", &RailCamera::tilt, runtime)
        .Field("moveSoundTimer", &RailCamera::moveSoundTimer, runtime)
        .Field("stepDistance", &RailCamera::stepDistance, runtime)
        .Field("lastStepPosition", &RailCamera::lastStepPosition, runtime)
        .Field("arrivalMode", &RailCamera::arrivalMode, runtime)
        .Field("arrivalProgress", &RailCamera::arrivalProgress, runtime)
        .Field("speedMultiplier", &RailCamera::speedMultiplier)
        .Field("moveSoundThreshold", &RailCamera::moveSoundThreshold)
        .Field("yawOffset", &RailCamera::yawOffset, runtime)
        .Field("pitchOffset", &RailCamera::pitchOffset, runtime)
        .Field("lastMoveSoundSpeed", &RailCamera::lastMoveSoundSpeed, runtime)
        .Method("Awake", &RailCamera::CacheServices, kXentraMethodPrivate)
        .Method("Start", &RailCamera::Setup, kXentraMethodPrivate)
        .Method("Update", &RailCamera::UpdateCamera, kXentraMethodPrivate)
        .Method("Calibrate", &RailCamera::Calibrate)
        .Method("HandleTouches", &RailCamera::HandleTouches)
        .Method("AdoptTouch", &RailCamera::AdoptTouch)
        .Method("ReleaseTouch", &RailCamera::ReleaseTouch)
        .Method("ResetMoveSound", &RailCamera::ResetMoveSound)
        .Method("TouchHook", &RailCamera::TouchHook)
        .Method("SetPose", &RailCamera::SetPose)
        .Method("SetArrivalMode", &RailCamera::SetArrivalMode)
        .Method("SetGroundProbe", &RailCamera::SetGroundProbe)
        .Method("SetSpeedMultiplier", &RailCamera::SetSpeedMultiplier)
        .Method("GetPathPosition", &RailCamera::GetPathPosition)
        .Method("GetSpeed", &RailCamera::GetSpeed)
        .Method("GetPath", &RailCamera::GetPath);
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RailCameraCurveDriver, ModularBehaviour>(image, "", "RailCameraCurveDriver")
        .Field("railCamera", &RailCameraCurveDriver::railCamera)
        .Field("groundProbeRange", &RailCameraCurveDriver::groundProbeRange)
        .Field("speedRange", &RailCameraCurveDriver::speedRange)
        .Method("OnBeginHook", &RailCameraCurveDriver::OnBeginHook, slot)
        .Method("OnUpdateHook", &RailCameraCurveDriver::OnUpdateHook, slot);
    XentraClassBuilder<RigSpawnPoint, VelmoEngine::MonoBehaviour>(image, "", "RigSpawnPoint")
        .Field("spawnTarget", &RigSpawnPoint::spawnTarget)
        .Method("Start", &RigSpawnPoint::PlaceRig, kXentraMethodPrivate);
}
} // namespace Game
