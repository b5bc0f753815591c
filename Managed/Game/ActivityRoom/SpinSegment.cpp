/*
 * Runs one spinnable segment of a stack: it takes a touch, turns it into spin and rebuilds the
 * body and face pose each frame. OnBeginHook records the rest pose that later frames build on, so
 * it must run before anything is animated. After that, OnUpdateHook changes the angle in
 * UpdateSpin, and UpdatePose derives speed, ticks, squash, dip, state motion and face from that
 * change. Touches enter through Grab and leave through Release, while StartEntry, StartMoveIn and
 * EnterState5or6 switch the state that UpdateStateMotion plays out. Timers that are not running
 * are mostly parked at -1, and several tests rely on that sign.
 */
#include "Managed/Game/ActivityRoom/SpinSegment.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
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
namespace spin_segment_local
{
float Ev(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace spin_segment_local
float End(VelmoEngine::AnimationCurve* curve) { return CurveGetEndTime(Required(curve)); }
Vector2 Ev2(Vector2Curve* curve, float t) { return Required(curve)->Evaluate(t, 1.0f); }
namespace spin_segment_local
{
// Uses x for both horizontal axes, so a squash stays round about the vertical: (0.1, -0.2) becomes
// (0.1, -0.2, 0.1).
Vector3 Squash(Vector2 v) { return Vector3{v.x, v.y, v.x}; }
Vector3 Times(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
} // namespace spin_segment_local

// A missing or destroyed sound manager raises a null reference here instead of dropping the sound
// silently.
void PlayAt(OneShotSoundAsset* sound, float pitch)
{
    GameSoundManager* manager = SingletonGetInstance<GameSoundManager>();
    if (!Object::op_Implicit(manager))
        RaiseNullReference();
    manager->PlayPooled(sound, 1.0f, pitch);
}

// Takes a pointer to member so that callers name the sound without fetching the set themselves;
// with no set loaded the result is null.
OneShotSoundAsset* Sound(OneShotSoundAsset* ContraptionSounds::*slot)
{
    ContraptionSounds* sounds = ContraptionSoundsGet();
    return sounds ? sounds->*slot : nullptr;
}
} // namespace

// Starts in state 1, in which CanGrab refuses every touch. The -1 values mean "not started"; zero
// would count as a timer already running in UpdateMood.
void SpinSegment::Ctor()
{
    wrapLength = 360.0f;
    collapseTimer = -1.0f;
    launchTimer = -1.0f;
    sinceLaunch = sinceCollapse = unhappyTime = happyTime = -1.0f;
    state = 1;
    dipScaleStart = 1.0f;
}

void SpinSegment::OnBeginHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnBeginHook();
    ContraptionActivity* machine = Required(CacheOwnerComponent());
    stack = Required(machine->stack);
    alignment = Required(machine->alignmentStep);
    Transform* turned = Required(drum);
    XentraArrayRef<VelmoEngine::Renderer*> renderers = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(turned->get_gameObject());
    // The first box must replace the stored one rather than join it, or the union would also take
    // in whatever the field held before.
    for (uint32_t i = 0; i < renderers.Length(); ++i)
    {
        VelmoEngine::Bounds b = renderers.Data()[i]->get_bounds();
        if (i == 0)
            rendererBounds = b;
        else
            rendererBounds.EncapsulateBounds(b);
    }
    // The renderers' centre need not sit at the drum's origin. The height difference is kept so
    // that the grab test can be centred on what is visible.
    verticalOffset = rendererBounds.get_center().y - turned->get_position().y;
    baseEuler = Vector3{0.0f, index * 120.0f, 0.0f};
    // Segments start 120 degrees apart by index: 0, 120, 240. Setting previousAngle to the same
    // value makes the first frame's turn zero.
    angle = previousAngle = index * 120.0f;
    SegmentBody* b = Required(body);
    SegmentFace* f = Required(face);
    Transform* bodyTransform = Required(b->bodyTransform);
    Transform* faceTransform = Required(f->faceTransform);
    // UpdatePose starts from these rest values each frame and adds offsets to them, so the offsets
    // never pile up from frame to frame.
    b->restPosition = bodyTransform->get_localPosition();
    b->restScale = bodyTransform->get_localScale();
    f->restPosition = faceTransform->get_localPosition();
    f->restScale = faceTransform->get_localScale();
    for (int32_t i = 0; f->features && i < f->features.Count(); ++i)
    {
        FaceFeature* feature = Required(f->features.At(i));
        Transform* t = Required(feature->featureTransform);
        feature->restScale = t->get_localScale();
        feature->restPosition = t->get_localPosition();
        feature->featureRest = t->get_localRotation();
        feature->firstLidRest = Required(feature->firstLid)->get_localRotation();
        feature->secondLidRest = Required(feature->secondLid)->get_localRotation();
    }
    // Offsets the tick countdown by 0, 120 or 240 degrees for indices 0 to 2, so segments turning
    // together tick at different moments.
    tickPhase = 360.0f * index / 3.0f;
    drumRestScale = turned->get_localScale();
    drumRestPosition = turned->get_localPosition();
    HandleStepModule* handle = Required(machine->handleStep);
    // The phase lengths come from the end times of the handle step's first exit and entry curves,
    // so editing those curves also changes when states 5 and 3 finish.
    collapseDuration = End(handle->exitCurve1);
    launchDuration = End(handle->entryCurve1);
    VelmoEngine::Renderer* faceRenderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(faceTransform));
    if (Object::op_Implicit(faceRenderer))
    {
        VelmoEngine::Bounds fb = faceRenderer->get_bounds();
        facePivot = bodyTransform->InverseTransformPoint(fb.get_min());
        // World half-height of the face per unit of its local y scale. A half-height of 0.3 at
        // rest scale 0.6 gives 0.5, which UpdatePose multiplies by the current scale to get the
        // current half-height.
        faceScaleRatio = f->restScale.y != 0.0f ? fb.get_extents().y / f->restScale.y : 0.0f;
    }
    const float low = Required(machine->body)->get_position().y, high = Required(machine->handle)->get_position().y;
    // Places the drum between the machine's body (0) and its handle (1); equal heights give 0
    // instead of a division by zero.
    heightRatio = high != low ? (turned->get_position().y - low) / (high - low) : 0.0f;
}

// Accepts only an unclaimed touch in its first phase, and only while no other touch is held. On
// success it also stores grabStart, which Grab needs as the origin of the drag.
bool SpinSegment::CanGrab(TouchRecord* touch)
{
    if (heldTouch || touch->claimed || touch->phase != TouchRecord::kBegan || state == 1)
        return false;
    const Vector3 d = TouchPoint(touch) - Required(drum)->get_position();
    // While the alignment step is in its state 1 the hit area is twice as wide; its height stays
    // the same.
    const float k = alignment && alignment->IsState1() ? 2.0f : 1.0f;
    const Vector3 extents = rendererBounds.get_extents();
    if (std::fabs(d.x) < k * extents.x && std::fabs(d.y - verticalOffset) < extents.y)
    {
        grabStart = TouchPoint(touch);
        return true;
    }
    return false;
}

bool SpinSegment::Grab(TouchRecord* touch)
{
    if (!CanGrab(touch))
        return false;
    grabTimer = 0.0f;
    heldTouch = touch;
    // Starting the drag from the touch-down point keeps the first update from measuring movement
    // against an older grab.
    lastGrab = grabStart;
    // Marks the touch as taken, so a later CanGrab on another segment turns it down.
    touch->claimed = true;
    return true;
}

// Projects the touch onto the drum's depth, so its x and y can be compared directly with world
// positions.
Vector3 SpinSegment::TouchPoint(TouchRecord* touch) { return TouchToWorldPointAtZ(touch, Required(drum)->get_position().z); }

Vector2 SpinSegment::GetWobble(float offset)
{
    ContraptionActivity* machine = Required(component);
    // Falls back to the machine's own references when the cached ones are not set yet.
    SegmentAlignmentStep* puzzle = Required(alignment ? alignment : machine->alignmentStep);
    const bool solved = puzzle->IsState2(), pumped = Required(machine->pumpStep)->IsState2();
    if (solved && pumped)
        return Vector2::get_zero();
    const float r = puzzle->GetSolveProgress();
    // Before the puzzle is solved the wobble fades in over the first tenth of progress: 0.05 gives
    // half strength, 0.1 and above full strength.
    const float strength = solved ? 1.0f : std::min(1.0f, r / 0.1f);
    const float o = Mathf::Lerp(0.0f, 0.15f, r);
    Vector2Curve* curve = Required(Required(stack ? stack : machine->stack)->wobbleCurve);
    // Each index is shifted by a sixth of the curve's length so the segments do not wobble in
    // step. Progress raises o from 0 to 0.15, which speeds the time factor up from 0.5 to 0.65.
    const float t = (index * (curve->get_Duration() / 6.0f) + offset) * (o + 0.75f) + (o + 0.5f) * VelmoEngine::Time::get_time();
    return curve->Evaluate(t, 1.0f) * strength;
}

void SpinSegment::StartMoveIn()
{
    state = 2;
    pressProgress = 0.0f;
}

void SpinSegment::StartEntry()
{
    state = 3;
    launchTimer = 0.0f;
    sinceLaunch = 0.0f;
    // UpdateMood advances sinceLaunch only while sinceCollapse is negative, so an earlier exit has
    // to be cleared here.
    sinceCollapse = -1.0f;
    // The entry blends from wherever the face and body are now, so it can begin in the middle of
    // another motion without a jump.
    capturedFace = Required(Required(face)->faceTransform)->get_localPosition();
    capturedBody = Required(Required(body)->bodyTransform)->get_localPosition();
    PlayAt(Sound(&ContraptionSounds::segmentEntry), PitchFromSemitones(index));
}

void SpinSegment::EnterState5or6()
{
    // A segment in state 2 turns back through state 6, keeping pressProgress so that it returns
    // from the point it had reached. State 1 stays as it is, and any other state plays the exit in
    // state 5.
    if (state != 1)
        state = state == 2 ? 6 : 5;
    capturedFace = Required(Required(face)->faceTransform)->get_localPosition();
    capturedBody = Required(Required(body)->bodyTransform)->get_localPosition();
    collapseTimer = 0.0f;
    sinceCollapse = 0.0f;
}

void SpinSegment::ResetPose()
{
    idleTime = 0.0f;
    Required(drum)->set_localPosition(drumRestPosition);
    baseEuler = Vector3{0.0f, index * 120.0f, 0.0f};
    // Leaves the angle alone but drops any pending difference, so the next UpdatePose sees no
    // sudden turn and plays no tick for it.
    previousAngle = angle;
}

void SpinSegment::DrawGizmo()
{
    if (!Object::op_Implicit(drum))
        return;
    const Vector3 size = drum->get_rotation() * rendererBounds.get_size();
    VelmoEngine::Gizmos::DrawWireCube(drum->get_position() + Vector3{0.0f, verticalOffset, 0.0f}, size);
}

void SpinSegment::OnUpdateHook()
{
    OwnerComponentModule2<ContraptionActivity>::OnUpdateHook();
    ContraptionActivity* machine = Required(component);
    // While the handle step is in state 0 neither the spin nor the pose advances.
    if (Required(machine->handleStep)->state == 0)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    // The spin has to come first: UpdatePose measures this frame's turn as the difference between
    // angle and previousAngle.
    UpdateSpin(dt);
    UpdatePose(dt);
}

void SpinSegment::OnTouchEnded(TouchRecord* touch)
{
    if (touch == heldTouch)
        Release(touch);
}

// Ends a hold. It is reached from the touch callback or from UpdateSpin, whichever notices the end
// first; clearing heldTouch keeps the other from releasing the same touch again.
void SpinSegment::Release(TouchRecord* touch)
{
    // The release wobble depends on how long the segment was held, and is negated so that it
    // pushes against the release squash it later multiplies.
    const Vector2 wobbleOut = Ev2(stack->releaseCurve, grabTimer);
    releaseWobble = Vector3{-wobbleOut.x, -wobbleOut.y, -wobbleOut.x};
    releaseTimer = 0.0f;
    if (TouchIsHorizontalSwipe(touch))
    {
        // A swipe that ends with no speed left uses twice the speed stored at the previous
        // release.
        if (spinSpeedTarget == 0.0f)
            spinSpeedTarget = lastFlingSpeed * 2.0f;
    }
    else if (TouchIsTap(touch))
    {
        const float x = TouchPoint(touch).x - Required(drum)->get_position().x;
        // A tap pushes towards the side of the centre it landed on. Repeated taps push harder: the
        // first adds 400, the fourth (tapCount 3) 800, and from tapCount 12 on it is 2000, where
        // the interpolation clamps.
        spinSpeedTarget += Mathf::Sign(x) * Mathf::Lerp(400.0f, 2000.0f, tapCount / 12.0f);
        tapCount += 1;
    }
    else
        tapCount = 0;
    lastFlingSpeed = spinSpeedTarget;
    heldTouch = nullptr;
}

void SpinSegment::UpdateSpin(float dt)
{
    const float factor = alignment->IsState2() ? 0.1f : 1.0f;
    float delta = 0.0f;
    if (heldTouch && heldTouch->phase == TouchRecord::kEnded)
    {
        // Catches a touch that ended without the callback having run. The rest of the frame's spin
        // is skipped, and coasting starts on the next update.
        Release(heldTouch);
        return;
    }
    if (heldTouch)
    {
        // The finger's movement becomes a target speed that is eased in. Moving 0.1 with a
        // dragGain of 100 in 0.02 seconds asks for 0.1 * 100 / 0.01 = 1000, and blending by 0.2
        // from rest gives 200.
        const Vector3 p = TouchPoint(heldTouch);
        // A frame of no time keeps the previous speed instead of dividing by it.
        if (dt > 0.0f)
            spinSpeedTarget = Mathf::Lerp(spinSpeedTarget, (p.x - lastGrab.x) * alignment->dragGain / (dt * 0.5f), dt * 10.0f);
        lastGrab = p;
        delta = factor * spinSpeedTarget * dt;
        grabTimer += dt;
    }
    else
    {
        // Without a finger the speed decays towards zero, and the drive curve, sampled at global
        // time, modulates how much of it turns the drum.
        spinSpeedTarget = Mathf::Lerp(spinSpeedTarget, 0.0f, dt * 2.0f);
        delta = factor * spinSpeedTarget * spin_segment_local::Ev(stack->spinDriveCurve, VelmoEngine::Time::get_time()) * dt;
        releaseTimer += dt;
    }
    if (delta != 0.0f)
    {
        angle += delta;
        alignment->PropagateSpin(this, factor * delta);
    }
}

void SpinSegment::UpdatePose(float dt)
{
    ContraptionActivity* machine = Required(component);
    HandleStepModule* handle = Required(machine->handleStep);
    // The shortest signed difference, within half a turn either way, so one correction of 360 is
    // enough to bring tickPhase back into range.
    const float d = Mathf::DeltaAngle(previousAngle, angle);
    if (dt > 0.0f)
        spinSpeed = Mathf::Lerp(spinSpeed, d / dt, dt * 10.0f);
    tickPhase -= d;
    // Plays one tick per full turn in either direction. A phase of 10 with a turn of 15 falls to
    // -5, ticks and wraps to 355.
    if (tickPhase < 0.0f || tickPhase > 360.0f)
    {
        tickPhase += tickPhase < 0.0f ? 360.0f : -360.0f;
        PlayAt(Sound(&ContraptionSounds::segmentTick), PitchFromSemitones(index * 2));
    }
    Transform* turned = Required(drum);
    // The angle is shaped by a curve before it reaches the transform. The raw angle is not wrapped
    // here, so the curve also receives values beyond 360 or below 0.
    turned->set_localEulerAngles(Vector3{baseEuler.x, spin_segment_local::Ev(stack->angleShapeCurve, angle), baseEuler.z});
    previousAngle = angle;

    SegmentBody* b = Required(body);
    SegmentFace* f = Required(face);
    // Full speed effect is reached at 1000 degrees per second. The grab and release squashes fade
    // by the same amount, so at 500 they act at half strength.
    const float speedBlend = Mathf::Clamp01(std::fabs(spinSpeed) / 1000.0f);
    const Vector3 speedSquash = spin_segment_local::Squash(Ev2(stack->speedSquash, speedBlend));
    Vector3 scale = b->restScale + speedSquash + spin_segment_local::Squash(Ev2(stack->grabSquash, grabTimer)) * (1.0f - speedBlend) +
                    spin_segment_local::Times(spin_segment_local::Squash(Ev2(stack->releaseSquash, releaseTimer)) * (1.0f - speedBlend), releaseWobble);
    // Shifts the idle bob by a sixth of its length per index and runs it at half speed, so
    // neighbouring segments do not rise together.
    idleTime = (VelmoEngine::Time::get_time() + index / 6.0f * stack->bobLength) * 0.5f;
    const float bob = spin_segment_local::Ev(stack->bobCurve, idleTime) * (1.0f - f->happyBlend);
    scale.y += bob * 0.5f;
    // Must follow the sum above, because the dip blends away from the finished width in scale.x
    // and then overwrites x and z.
    UpdateDip(dt, scale);

    Vector3 faceScale = FaceScale(speedSquash, Vector3{0.0f, bob, 0.0f});
    Vector3 facePosition = f->restPosition;
    const float l = FillLevel();
    Transform* faceTransform = Required(f->faceTransform);
    Transform* faceParent = faceTransform->get_parent();
    // The body's scale and position are written at the end of this method, so this point still
    // uses those of the previous frame.
    const Vector3 pivot = Required(b->bodyTransform)->TransformPoint(facePivot);
    // Height at which the face sits on top of the body: the pivot in the face parent's space, plus
    // the face's current half-height and a gap of 0.05.
    float top = (faceParent ? faceParent->InverseTransformPoint(pivot).y : pivot.y) + faceScaleRatio * faceScale.y + 0.05f;
    if (index == 0)
        top -= 0.1f * Mathf::Clamp01(l);
    // The pump step's blend moves the face from its rest height at 0 to the top of the body at 1.
    facePosition.y = Mathf::Lerp(f->restPosition.y, top, Required(machine->pumpStep)->blend);
    Vector3 bodyPosition = b->restPosition;
    // Changes all four values in place, so it has to run after the normal pose is complete and
    // before anything is written to the transforms.
    UpdateStateMotion(dt, facePosition, faceScale, bodyPosition, scale);

    const float over = handle->GetOverPress();
    // Only the topmost index of the stack reacts when the handle is pressed too far.
    if (over > 0.0f && index == stack->Count() - 1)
    {
        scale.y *= spin_segment_local::Ev(stack->overPressScaleCurve, over);
        bodyPosition.y += spin_segment_local::Ev(stack->overPressLiftCurve, over);
    }
    b->bodyTransform->set_localScale(scale);
    b->bodyTransform->set_localPosition(bodyPosition);
    faceTransform->set_localScale(faceScale);
    faceTransform->set_localPosition(facePosition);
    UpdateFace(dt);
}

// Tells how far the fill has passed this segment's own threshold: with a threshold of 0.6, a fill
// of 0.8 gives 0.5 and a full one gives 1. It is negative below the threshold, so callers clamp it
// where that matters. A threshold of 1 returns 0 to avoid dividing by zero.
float SpinSegment::FillLevel()
{
    const int32_t count = stack->Count();
    const float t = spin_segment_local::Ev(alignment->threshold, count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f);
    const float fill = Required(component->handleStep)->fill;
    return t != 1.0f ? (fill - t) / (1.0f - t) : 0.0f;
}

Vector3 SpinSegment::FaceScale(Vector3 speedSquash, Vector3 bob)
{
    SegmentFace* f = Required(face);
    Vector2 wobbleNow = GetWobble(0.5f);
    wobbleNow.y *= 2.0f;
    Vector3 scale = f->restScale + speedSquash * 2.0f + bob + spin_segment_local::Squash(wobbleNow);
    const float l = FillLevel();
    const Vector2 level = Ev2(alignment->fillSquash, l);
    const Vector2 lit = Ev2(alignment->highlightSquash, l * alignment->highlight);
    const Vector2 s = Vector2::Scale(level, lit);
    Vector2 k = Vector2::Lerp(Vector2{1.0f, 1.0f}, s, Required(component->pumpStep)->blend);
    // The extra wobble comes in only over the last tenth of the level: 0.95 gives half of it.
    k = k + Ev2(alignment->wobble, VelmoEngine::Time::get_time()) * Mathf::Clamp01((l - 0.9f) / 0.1f);
    return Vector3{scale.x * k.x, scale.y * k.y, scale.z * k.x};
}

void SpinSegment::UpdateDip(float dt, Vector3& scale)
{
    ContraptionActivity* machine = Required(component);
    HandleStepModule* handle = Required(machine->handleStep);
    SegmentBody* b = Required(body);
    // The dip can change only while the handle drives the segments; otherwise the last result
    // stands and its blend simply runs on.
    if (handle->IsDrivingSegments())
    {
        const bool now = Required(b->probeTransform)->get_position().y < Required(machine->body)->get_position().y - 0.02f;
        if (now != dipped)
        {
            dipped = now;
            dipTimer = 0.0f;
            // Starting from the current blend and width lets a dip reverse halfway without a
            // visible jump.
            dipBlendStart = dipBlend;
            dipScaleStart = scale.x;
            if (!alignment->IsBusy() && handle->fill < 0.99f)
                PlayAt(Sound(&ContraptionSounds::segmentDip), PitchFromSemitones(dipped ? index * 2 : -index));
        }
    }
    dipTimer += dt;
    VelmoEngine::AnimationCurve* curve = dipped ? stack->sinkCurve : stack->riseCurve;
    const float end = dipped ? stack->sinkLength : stack->riseLength;
    dipBlend = Mathf::LerpUnclamped(dipBlendStart, dipped ? 1.0f : 0.0f, spin_segment_local::Ev(curve, dipTimer));
    // Holds the width captured at the change for the first 90 percent of the time, then moves to
    // the live width: at 95 percent it is halfway. A zero length counts as finished.
    const float from = Mathf::Lerp(dipScaleStart, scale.x, (std::min(1.0f, end > 0.0f ? dipTimer / end : 1.0f) - 0.9f) / 0.1f);
    // A full dip narrows the body to 0.52 of its rest width. The height is left alone, so bob and
    // squash still show.
    scale.x = scale.z = Mathf::LerpUnclamped(from, 0.52f * b->restScale.x, dipBlend);
}

// Lays the motion of the current state over the finished pose. State 5 ends in 1, state 3 ends in
// 4, and state 6 retraces state 2 and ends in 1; states 1 and 4 add nothing.
void SpinSegment::UpdateStateMotion(float dt, Vector3& facePosition, Vector3& faceScale, Vector3& bodyPosition, Vector3& bodyScale)
{
    HandleStepModule* handle = Required(component->handleStep);
    if (state == 5)
    {
        collapseTimer += dt;
        if (collapseTimer < collapseDuration)
        {
            // The target is the live pose, not a stored one, so the blend meets the idle motion
            // where it is. Being unclamped, the curve may overshoot.
            facePosition = Vector3::LerpUnclamped(capturedFace, facePosition, spin_segment_local::Ev(handle->exitCurve1, collapseTimer));
            bodyPosition = Vector3::LerpUnclamped(capturedBody, bodyPosition, spin_segment_local::Ev(handle->exitCurve2, collapseTimer));
            faceScale = faceScale + spin_segment_local::Squash(Ev2(handle->exitSquash1, collapseTimer));
            bodyScale = bodyScale + spin_segment_local::Squash(Ev2(handle->exitSquash2, collapseTimer));
        }
        else
        {
            state = 1;
            collapseTimer = -1.0f;
        }
    }
    else if (state == 6 || state == 2)
    {
        const float step = handle->segmentMoveTime > 0.0f ? dt / handle->segmentMoveTime : 1.0f;
        // One counter serves both directions: with a move time of 0.5, a frame of 0.05 adds 0.1 in
        // state 2 and takes 0.1 away in state 6. A move time of zero completes at once.
        pressProgress = Mathf::Clamp01(pressProgress + (state == 2 ? step : -step));
        if (state == 6 && pressProgress <= 0.0f)
            state = 1;
        else if (Object::op_Implicit(handle->targetPoint))
        {
            const Vector3 point = Required(drum)->InverseTransformPoint(handle->targetPoint->get_position());
            facePosition = Vector3::LerpUnclamped(facePosition, point, spin_segment_local::Ev(handle->moveCurve, pressProgress));
            faceScale = faceScale + spin_segment_local::Squash(Ev2(handle->moveSquash, pressProgress));
        }
    }
    else if (state == 3)
    {
        launchTimer += dt;
        if (launchTimer < launchDuration)
        {
            facePosition = Vector3::LerpUnclamped(capturedFace, facePosition, spin_segment_local::Ev(handle->entryCurve1, launchTimer));
            bodyPosition = Vector3::LerpUnclamped(capturedBody, bodyPosition, spin_segment_local::Ev(handle->entryCurve2, launchTimer));
            faceScale = faceScale + spin_segment_local::Squash(Ev2(handle->entrySquash1, launchTimer));
            bodyScale = bodyScale + spin_segment_local::Squash(Ev2(handle->entrySquash2, launchTimer));
        }
        else
        {
            state = 4;
            launchTimer = -1.0f;
        }
    }
}

void SpinSegment::TriggerBlink(bool force)
{
    SegmentFace* f = Required(face);
    // A blink already under way is not restarted unless forced, so repeated calls cannot hold it
    // at its beginning.
    if (f->blinkTimer < 0.0f || force)
        f->blinkTimer = 0.0f;
}

void SpinSegment::UpdateMood(float dt)
{
    SegmentFace* f = Required(face);
    // Alignment has to last more than 0.1 seconds, so passing through the aligned position while
    // spinning does not change the mood.
    const bool happyNow = aligned && alignedTime > 0.1f;
    if (happyNow != f->happy)
    {
        f->timeSinceMoodChange = 0.0f;
        f->happy = happyNow;
        if (Required(component->handleStep)->fill < 0.99f)
            SoundPlay(Sound(happyNow ? &ContraptionSounds::faceHappy : &ContraptionSounds::faceUnhappy), 0.0f, -1.0f,
                      PitchFromSemitones(happyNow ? index : -index - 1));
        if (happyNow)
        {
            VelmoEngine::ParticleSystem* sparkle = ContraptionSparkle();
            if (Object::op_Implicit(sparkle))
            {
                Transform::Of(sparkle)->set_position(Required(f->faceTransform)->get_position());
                sparkle->Emit(2);
            }
            TriggerBlink(true);
            // The partner in the alignment blinks at the same moment, even if its own mood does
            // not change this frame.
            if (SpinSegment* other = alignment->FindOtherAligned(this))
                other->TriggerBlink(true);
            if (unhappyTime >= 0.0f)
                unhappyTime = -1.0f;
            happyTime = 0.0f;
        }
    }
    f->happyBlend = Mathf::Lerp(f->happyBlend, f->happy ? 1.0f : 0.0f, dt * 10.0f);
    f->timeSinceMoodChange += dt;
    if (f->blinkTimer >= 0.0f)
    {
        // Once past the end of the curve the timer goes back to -1, which allows TriggerBlink to
        // start the next blink.
        f->blinkTimer += dt * f->blinkRate;
        if (f->blinkTimer > End(stack->blinkCurve))
            f->blinkTimer = -1.0f;
    }
    // The first unhappy frame starts the count at 0, and later ones add to it; turning happy parks
    // it at -1 again.
    if (!f->happy)
        unhappyTime = unhappyTime < 0.0f ? 0.0f : unhappyTime + dt;
    // Once started it runs on through unhappy spells: the unhappy lids are
    // shaped by the time since the face was last happy.
    if (happyTime >= 0.0f)
        happyTime += dt;
    if (sinceCollapse >= 0.0f)
        sinceCollapse += dt;
    else if (sinceLaunch >= 0.0f)
        sinceLaunch += dt;
}

void SpinSegment::UpdateFace(float dt)
{
    UpdateMood(dt);
    SegmentFace* f = Required(face);
    float m = 1.0f;
    for (int32_t i = 0; f->features && i < f->features.Count(); ++i)
    {
        PoseFeature(Required(f->features.At(i)), m, dt);
        // Neighbouring features in the list get opposite signs, so their lids tilt as mirror
        // images.
        m = -m;
    }
}

void SpinSegment::PoseFeature(FaceFeature* feature, float m, float dt)
{
    SegmentFace* f = Required(face);
    const Vector2 mood = Ev2(f->happy ? stack->happyFeature : stack->unhappyFeature, f->timeSinceMoodChange);
    const Vector2 w = GetWobble(0.0f);
    Vector3 squash{mood.x + w.x * 0.5f, mood.y + w.y * 0.5f, w.x};
    // Remembers the last happy shape so that the unhappy squash is scaled by it, rather than
    // starting from an unrelated one.
    if (f->happy)
        feature->lastHappySquash = squash;
    else
        squash = spin_segment_local::Times(squash, feature->lastHappySquash);
    if (Required(component->pumpStep)->IsState2())
        celebrationBlend = Mathf::Lerp(celebrationBlend, 1.0f, dt);
    Transform* t = Required(feature->featureTransform);
    const Vector3 rest = feature->restScale;
    // As the celebration blend rises, the feature widens from half to full width and the mood
    // squash fades out. At 0.5 the width is 0.75 of rest and half of the squash remains.
    t->set_localScale(Vector3{rest.x * Mathf::Lerp(0.5f, 1.0f, celebrationBlend), rest.y, rest.z} + squash * (1.0f - celebrationBlend));
    feature->nextGlanceTimer -= dt;
    // The glance waits 0.3 seconds after a mood change and then comes in over 0.05 seconds; at
    // 0.325 it is halfway.
    const float g = (f->timeSinceMoodChange - 0.3f) / 0.05f;
    feature->glanceOffset =
        Vector3::Lerp(feature->glanceOffset, Vector3::Lerp(feature->restPosition, feature->glanceTarget, g), dt * feature->glanceSpeed);
    if (f->happy)
    {
        if (alignment->IsState2() && g >= 1.0f && feature->nextGlanceTimer <= 0.0f)
        {
            const float spread = VelmoEngine::Random::Range(-1.0f, 1.0f);
            // The next glance goes roughly the opposite way: 180 degrees from the current one,
            // give or take up to 60.
            const float direction = std::atan2(feature->glanceTarget.y, feature->glanceTarget.x) + (spread * 60.0f + 180.0f) * Mathf::Deg2Rad;
            const float radius = VelmoEngine::Random::Range(0.08f, 0.18f);
            feature->glanceTarget = Vector3{std::cos(direction), std::sin(direction), 0.0f} * radius;
            feature->glanceSpeed = VelmoEngine::Random::Range(15.0f, 30.0f);
            feature->nextGlanceTimer = VelmoEngine::Random::Range(1.0f, 2.0f);
            TriggerBlink(false);
        }
        const float p = alignment->GetSolveProgress();
        // Blinks travel between segments as progress grows. Each stretch of 0.125 splits into
        // thirds: index 0 blinks in the first, index 2 in the second and index 1 in the last.
        if (!alignment->IsState2() && p > 0.0f && std::fmod(index / 24.0f + p, 0.125f) < 1.0f / 24.0f)
            TriggerBlink(false);
    }
    else
        feature->glanceOffset = Vector3::Lerp(feature->glanceOffset, Vector3{}, dt);
    // With no offset the direction is straight ahead and the feature keeps its rest rotation; the
    // offset tilts it from there.
    t->set_localRotation(feature->featureRest * Quaternion::LookRotationForward(Vector3{0.0f, 0.0f, 1.0f} + feature->glanceOffset));
    // Sums the launch, idle and unhappy lid angles, then scales them all by the blink. Parked
    // timers sample their curves at -1, so the value of a curve before time 0 matters here.
    const float lid = m *
                      (f->lidAmplitudeA * spin_segment_local::Ev(stack->launchLidCurve, sinceLaunch) * spin_segment_local::Ev(stack->collapseLidCurve, sinceCollapse) +
                       spin_segment_local::Ev(stack->idleLidCurve, idleTime) * (1.0f - f->happyBlend) +
                       spin_segment_local::Ev(stack->unhappyLidCurve, unhappyTime) * f->lidAmplitudeB * spin_segment_local::Ev(stack->happyLidCurve, happyTime)) *
                      spin_segment_local::Ev(stack->blinkCurve, f->blinkTimer);
    Required(feature->firstLid)->set_localRotation(feature->firstLidRest * Quaternion::AngleAxis(lid, Vector3{1.0f, 0.0f, 0.0f}));
    Required(feature->secondLid)->set_localRotation(feature->secondLidRest * Quaternion::AngleAxis(-lid, Vector3{1.0f, 0.0f, 0.0f}));
}
} // namespace Game
