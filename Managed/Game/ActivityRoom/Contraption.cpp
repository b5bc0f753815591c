/*
 * Drives a machine activity whose steps share one handle, one stack of segments, a head and a
 * swivel. HandleStepModule turns touches into a spring-driven handle height and derives a fill
 * value from it, which the pump and fill steps read. Those steps in turn retune the handle when
 * their phase begins, so its stiffness, damping, curve and rest target belong to whichever step
 * wrote them last. Steps use state 0 for not begun, 1 for running and 2 for done, and several keep
 * updating in state 2 because later phases rely on their work.
 */
#include "Managed/Game/ActivityRoom/Contraption.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/ItemTray.h"
#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/SpinSegment.h"
#include "Managed/Game/ActivityRoom/StackingItems.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/GenericUtilities.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace contraption_local
{
float Ev(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
} // namespace contraption_local

ActivityEffects1* ContraptionEffects()
{
    ActivityRoomContent* content = ActivityRoomContentRequire();
    return Required(Required(content->effectSet)->activity1Effects);
}

// Switching the object off and on again restarts a puff that is still showing. It is moved first,
// so the restart happens at the new place.
void ShowPuff(VelmoEngine::GameObject* puff, Vector3 at)
{
    if (!Object::op_Implicit(puff))
        return;
    static_cast<Transform*>(puff->get_transform())->set_position(at);
    puff->SetActive(false);
    puff->SetActive(true);
}
} // namespace

// Null without a sound library. Callers then hand a null sound to SoundPlay rather than skip the
// call.
ContraptionSounds* ContraptionSoundsGet()
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    return library ? library->contraption : nullptr;
}

VelmoEngine::ParticleSystem* ContraptionCelebration() { return ContraptionEffects()->celebration; }
VelmoEngine::ParticleSystem* ContraptionSparkle() { return ContraptionEffects()->sparkle; }

// ---- the activity ----

void ContraptionActivity::OnInitHook()
{
    // The slots are filled here because the activity and its steps reach one another through them
    // later on.
    ActivityBehaviour::OnInitHook();
    GetOrAddModule(stack);
    GetOrAddModule(handleStep);
    GetOrAddModule(alignmentStep);
    GetOrAddModule(pumpStep);
    GetOrAddModule(fillStep);
    GetOrAddModule(finaleStep);
    GetOrAddModule(closingStep);
    GetOrAddModule(head);
    GetOrAddModule(walkColumn);
    GetOrAddModule(wander);
    GetOrAddModule(swivel);
}

void ContraptionActivity::OnActivityShown()
{
    UpdateDropShadow();
    Required(head)->Reset();
    ContraptionSounds* sounds = ContraptionSoundsGet();
    SoundPlay(sounds ? sounds->show : nullptr, 0.0f, -1.0f, -1.0f);
}

void ContraptionActivity::OnActivityDismissed(float, float)
{
    MarkCompleted();
    Required(alignmentStep)->SetHighlight(false);
    Required(swivel)->ResetState();
}

// Touches are taken until the fill step is done; from its state 2 on the machine plays out by
// itself.
bool ContraptionActivity::CanReceiveTouches() { return !Required(fillStep)->IsState2(); }

// Asks the running step whether the handle may follow a touch. No step list, an index outside it
// or a step of another class all count as yes. The class is tested before each cast, since the
// list holds steps of unrelated types.
bool ContraptionActivity::CurrentStepAcceptsInput()
{
    if (!steps || currentStep < 0 || currentStep >= steps.Count())
        return true;
    ActivityStepModule* step = steps.At(currentStep);
    if (xentra_object_isinst(step, XentraClassBinding<ContraptionStepModule>::klass))
        return static_cast<ContraptionStepModule*>(step)->AcceptsInput();
    if (xentra_object_isinst(step, XentraClassBinding<ItemClearStep>::klass))
        return static_cast<ItemClearStep*>(step)->AcceptsInput();
    return true;
}

// ---- the step base ----

void ContraptionStepModule::OnAttachHook()
{
    ActivityStepModule::OnAttachHook();
    CacheOwnerComponent();
}

// The owner is kept as a ContraptionActivity when its run-time class fits, and as null otherwise.
// Machine() tries again while the field is null, so a step can be used even if its attach hook has
// not filled it.
ContraptionActivity* ContraptionStepModule::CacheOwnerComponent()
{
    ActivityBehaviour* owner = StateBehaviour<ActivityBehaviour>::CacheOwnerComponent();
    contraption = owner && xentra_object_isinst(owner, XentraClassBinding<ContraptionActivity>::klass) ? static_cast<ContraptionActivity*>(owner)
                                                                                                      : nullptr;
    return contraption;
}

ContraptionActivity* ContraptionStepModule::Machine() { return Required(contraption ? contraption : CacheOwnerComponent()); }

// ---- the handle step ----

void HandleStepModule::Ctor()
{
    segmentMoveTime = 0.1f;
    drivesSegments = true;
    startFraction = 1.0f;
    stiffness = 100.0f;
    damping = 10.0f;
}

void HandleStepModule::OnBeginHook()
{
    ContraptionStepModule::OnBeginHook();
    ContraptionActivity* machine = Machine();
    // The handle is placed at the top of its travel and rests on the body:
    // its rest height is the body's height in the handle's parent space
    // (its own height there would leave it no travel at all).
    Transform* handle = Required(machine->handle);
    Transform* parent = handle->get_parent();
    const Vector3 world = Required(machine->body)->get_position();
    restHeight = parent ? parent->InverseTransformPoint(world).y : world.y;
    // The travel is the distance from the body up to where the handle was placed: a handle at 5
    // over a body at 2 in the same space gives a maxValue of 3. Read it before PlaceHandleAtRest
    // moves the handle down.
    maxValue = handle->get_localPosition().y - restHeight;
    bodyBase = Required(machine->body)->get_localPosition();
    segmentIndex = 0;
    // Kept because the pump, fill and finale steps overwrite stiffness and damping; ResetHandle
    // puts these back.
    savedStiffness = stiffness;
    savedDamping = damping;
    targetCurve = defaultTargetCurve;
    stack = Required(machine->stack);
    drivesSegments = true;
    stack->ActivateSegments();
    value = restHeight;
    touches = NewList<TouchRecord*>();
    PlaceHandleAtRest();
}

void HandleStepModule::PlaceHandleAtRest()
{
    Transform* handle = Required(Machine()->handle);
    Vector3 p = handle->get_localPosition();
    p.y = restHeight;
    handle->set_localPosition(p);
}

bool HandleStepModule::IsTouchNearHandle(TouchRecord* touch)
{
    Transform* handle = Required(Machine()->handle);
    const Vector3 at = handle->get_position();
    // The touch is projected to the handle's own depth, so the reach of 1.75 units is measured in
    // the plane in which the handle stands.
    return Vector3::Distance(TouchToWorldPointAtZ(touch, at.z), at) < 1.75f;
}

OneShotSoundAsset* HandleStepModule::GrabSound()
{
    ContraptionSounds* sounds = ContraptionSoundsGet();
    if (!sounds)
        return nullptr;
    return Required(Machine()->pumpStep)->IsState1() ? sounds->pumpGrab : sounds->handleGrab;
}

OneShotSoundAsset* HandleStepModule::ReleaseSound()
{
    ContraptionSounds* sounds = ContraptionSoundsGet();
    if (!sounds)
        return nullptr;
    return Required(Machine()->pumpStep)->IsState1() ? sounds->pumpRelease : sounds->handleRelease;
}

void HandleStepModule::OnTouchBegan(TouchRecord* touch)
{
    // A touch a segment took is the segment's spin, not a pull.
    if (locked || !touches || touch->claimed)
        return;
    DomeHeadModule* head = Required(Machine()->head);
    // The head counts as part of the grip. A touch elsewhere makes the head nod, but just while
    // the handle is down at 0.
    if (IsTouchNearHandle(touch) || head->IsTouchNear(touch))
    {
        // Tested before the touch is added, so the grab sound plays for the first finger and not
        // for the ones that join it.
        if (touches.Count() == 0)
            SoundPlay(GrabSound(), 0.0f, -1.0f, -1.0f);
        ListAdd(touches, touch);
        head->TouchBegan(touch);
    }
    else if (value <= 0.0f)
        head->StartNod(0.6f);
}

void HandleStepModule::OnTouchEnded(TouchRecord* touch)
{
    // Touches that never took the handle also end here and must not set off the release sound.
    if (!touches || !ListContains(touches, touch))
        return;
    ListRemove(touches, touch);
    Required(Machine()->head)->TouchEnded(touch);
    if (touches.Count() == 0)
        SoundPlay(ReleaseSound(), 0.0f, -1.0f, -1.0f);
}

// Goes backwards because OnTouchEnded takes the touch out of the list; the bounds test covers a
// list that shrinks by more than one on the way. Going through OnTouchEnded lets the head know and
// plays the release sound once, at the last touch.
void HandleStepModule::ReleaseAllTouches()
{
    for (int32_t i = touches ? touches.Count() - 1 : -1; i >= 0; --i)
        if (i < touches.Count())
            OnTouchEnded(touches.At(i));
}

void HandleStepModule::SetDrivesSegments(bool d)
{
    drivesSegments = d;
    // stack is filled in OnBeginHook; the fallback serves a call that comes before it.
    SegmentStackModule* segments = Required(stack ? stack : Machine()->stack);
    if (d)
        segments->DeactivateSegments();
    else
        segments->ActivateSegments();
}

// While locked, new touches are refused and held ones no longer pull, so the handle goes to
// restTarget. ResetHandle lifts the lock.
void HandleStepModule::Lock()
{
    SetDrivesSegments(true);
    locked = true;
    ContraptionSounds* sounds = ContraptionSoundsGet();
    SoundPlay(sounds ? sounds->lockSound : nullptr, 0.0f, -1.0f, -1.0f);
}

void HandleStepModule::ResetHandle()
{
    drivesSegments = true;
    atLimit = false;
    segmentIndex = 0;
    targetValue = value = 0.0f;
    targetCurve = defaultTargetCurve;
    // Undoes the tuning that other steps left behind, from the values saved in OnBeginHook.
    stiffness = savedStiffness;
    damping = savedDamping;
    restTarget = 0.0f;
    locked = false;
    if (touches)
        ListClear(touches);
    PlaceHandleAtRest();
}

void HandleStepModule::SetTouchOffset(Vector3 offset, float seconds)
{
    touchOffset = offset;
    touchOffsetTime = seconds;
}

float HandleStepModule::GetOverPress()
{
    // 1.0375 - 1 in single precision.
    const float over = 1.0375f - 1.0f;
    // Maps the stretch past full travel to 0 to 1: with a maxValue of 4, a value of 4.075 is
    // 1.01875 of the travel and gives 0.5. Zero while the handle is not pressed past its end or
    // has no travel.
    return overPress && maxValue != 0.0f ? (value / maxValue - 1.0f) / over : 0.0f;
}

int32_t HandleStepModule::FindSegmentAtHandle()
{
    SegmentStackModule* segments = Required(stack);
    for (int32_t i = 0; i < segments->Count(); ++i)
        if (-SegmentLimit(i) - 0.2f >= value)
            return i;
    return -1;
}

float HandleStepModule::HeightFraction(SpinSegment* segment)
{
    Transform* column = Required(Machine()->column);
    const float y = column->InverseTransformPoint(Required(Required(segment)->drum)->get_position()).y;
    return maxValue != 0.0f ? y / maxValue : 0.0f;
}

float HandleStepModule::SegmentLimit(int32_t i)
{
    SpinSegment* segment = Required(stack)->At(i);
    // The handle height at which this segment stops the pull, 0.2 short of the drum: a drum at
    // local y -3 gives a limit of 2.8.
    return -0.2f - Transform::Of(Required(segment->drum))->get_localPosition().y;
}

// Height of the touch in the column's space, less half the ring's height and never below 0. Just
// the y part of touchOffset is used, and just while its time runs.
float HandleStepModule::TouchHeight(TouchRecord* touch)
{
    ContraptionActivity* machine = Machine();
    Vector3 p = TouchToWorldPointAtZ(touch, Required(machine->handle)->get_position().z);
    if (touchOffsetTime > 0.0f)
        p.y += touchOffset.y;
    const Vector3 local = Required(machine->column)->InverseTransformPoint(p);
    return std::max(0.0f, local.y - Required(machine->head)->GetRingHeight() * 0.5f);
}

void HandleStepModule::OnUpdateHook()
{
    ContraptionStepModule::OnUpdateHook();
    if (state == 0)
    {
        targetValue = value = 0.0f;
        return;
    }
    StepHandle(contraption_local::Dt());
}

// One frame of the spring: find the upper limit and the target, move the value, then let the
// segments react and place the handle. DriveSegmentLimits needs the clamped value, since reaching
// the limit exactly is its sign that the handle is pressing.
void HandleStepModule::StepHandle(float dt)
{
    if (touchOffsetTime > 0.0f)
        touchOffsetTime -= dt;
    const float previous = value;
    if (value < maxValue)
        overPress = false;
    const int32_t count = Required(stack)->Count();
    // The limit is the next segment still to be passed. With all of them passed it is the full
    // travel, and after overPress is set it is 3.75 percent more. With segments switched off that
    // last limit holds throughout.
    float f = maxValue * 1.0375f;
    if (segmentIndex >= 0 && segmentIndex < count && drivesSegments)
        f = SegmentLimit(segmentIndex);
    else if (!overPress && segmentIndex == count && drivesSegments)
        f = maxValue;
    // The limit of the segment passed last. Falling below it takes the handle back by one segment.
    const float c = segmentIndex > 0 && segmentIndex <= count && drivesSegments ? SegmentLimit(segmentIndex - 1) : 0.0f;
    float target = restTarget;
    if (touches && touches.Count() > 0 && Machine()->CurrentStepAcceptsInput() && !locked)
    {
        // The first touch alone steers. The part of the travel below the start is taken off: with
        // a maxValue of 4 and a startFraction of 0.45, a touch at 3.2 gives (3.2 - 2.2) / 4 =
        // 0.25.
        const float l = std::max(0.0f, (TouchHeight(touches.At(0)) - (1.0f - startFraction) * maxValue) / maxValue);
        // A held handle aims for at least 5 percent of the travel, so it stays off the bottom even
        // where the curve gives 0.
        target = std::max(0.05f, contraption_local::Ev(targetCurve, l)) * maxValue;
    }
    targetValue = target;
    // The cap matters on long frames: damping 20 over 0.1 seconds would remove twice the velocity
    // and throw the handle backwards.
    velocity -= velocity * std::min(1.0f, damping * dt);
    velocity += (target - value) * stiffness * dt;
    value = Mathf::Clamp(value + velocity * dt, 0.0f, std::min(f, maxValue * 1.0375f));
    // A frame of no time keeps the spring's velocity rather than dividing by it.
    if (dt > 0.0f)
        velocity = (value - previous) / dt;
    if (drivesSegments)
        DriveSegmentLimits(f, c);
    PlaceHandle();
}

// Decides which segment the handle is pressing. f is the current upper limit and c the one below;
// segmentIndex is the next segment to pass, and equals the count when all are passed.
void HandleStepModule::DriveSegmentLimits(float f, float c)
{
    SegmentStackModule* segments = Required(stack);
    const int32_t count = segments->Count();
    const float now = contraption_local::Now();
    const bool valid = segmentIndex >= 0 && segmentIndex < count;
    if (value < f)
    {
        // Renewed in each frame below the limit, so the time since then is how long the handle has
        // been pressing.
        lastPassTime = now;
        if (atLimit && valid)
            segments->At(segmentIndex)->EnterState5or6();
        atLimit = false;
    }
    else
    {
        // atLimit makes this happen once, on the first frame of contact, not for as long as the
        // handle presses.
        if (!atLimit && valid)
            segments->At(segmentIndex)->StartMoveIn();
        atLimit = true;
        // The pull must last: segmentMoveTime at a segment, 0.3 seconds at the end of the travel.
        // A release in time leaves the segment unpassed.
        if (now - lastPassTime > (segmentIndex < count ? segmentMoveTime : 0.3f))
        {
            if (valid && !locked)
                segments->At(segmentIndex)->StartEntry();
            // Past the last segment the same wait opens the extra 3.75 percent, which StepHandle
            // uses from its next frame and takes away once the value is below maxValue.
            if (segmentIndex == count)
                overPress = true;
            segmentIndex = std::clamp(segmentIndex + 1, 0, count);
        }
    }
    // At most one segment is given back per frame, so a fast drop takes several frames to unwind.
    if (c > value && segmentIndex > 0)
    {
        segmentIndex -= 1;
        segments->At(segmentIndex)->EnterState5or6();
    }
    // Segments the handle has not reached go idle. With limits 1, 2 and 3 and a value of 1.5, the
    // last segment starts at 2 and is idled, while the first two are left alone.
    for (int32_t i = 0; i < count; ++i)
    {
        const float lower = i == 0 ? 0.0f : SegmentLimit(i - 1);
        if (lower >= value)
            segments->At(i)->SetIdle();
    }
}

void HandleStepModule::PlaceHandle()
{
    ContraptionActivity* machine = Machine();
    SegmentStackModule* segments = Required(stack);
    const float wobble = segments->Count() > 0 ? segments->At(0)->GetWobble(0.0f).y : 0.0f;
    const float low = restHeight + maxValue * (1.0f - startFraction);
    const float y = SoftClamp(restHeight + value + wobble, low, maxValue + 2.0f * restHeight, softness);
    const float span = maxValue - maxValue * (1.0f - startFraction);
    // fill runs against the height: 0 with the handle at the top of its stretch and 1 at the
    // bottom. With maxValue 4, startFraction 0.5 and restHeight 1, low is 3 and span is 2, so y =
    // 4 gives 0.5.
    fill = span != 0.0f ? 1.0f - (y - low) / span : 0.0f;
    const float pumpBlend = Required(machine->pumpStep)->blend;
    Transform* handle = Required(machine->handle);
    Vector3 p = handle->get_localPosition();
    // While pumping, the last fifth of the stroke pushes the handle up to 0.3 further down: a fill
    // of 0.9 at full blend gives 0.15. This comes after fill is worked out and so does not feed
    // back into it.
    p.y = y + Mathf::Lerp(0.0f, -0.3f, (fill - 0.8f) / 0.2f * pumpBlend);
    handle->set_localPosition(p);
    Transform* body = Required(machine->body);
    Vector3 b = body->get_localPosition();
    // While walking, the body dips by up to 0.2 as fill goes from 0.9 to 1; otherwise it eases
    // back to its base height.
    if (Required(machine->walkColumn)->walking)
        b.y = bodyBase.y - Mathf::Clamp01((fill - 0.9f) / 0.1f) * 0.2f;
    else
        b.y = Mathf::Lerp(b.y, bodyBase.y, contraption_local::Dt() * 5.0f);
    body->set_localPosition(b);
    // Pulling past 70 percent of the travel completes the step. Later updates still move the
    // handle, since the state is then 2 and not 0.
    if (maxValue != 0.0f && value / maxValue > 0.7f && state == 1)
        SetState(2);
}

// ---- the pump step ----

void PumpStepModule::Ctor()
{
    strokeTarget = 0.5f;
    handleStiffness = 200.0f;
    handleDamping = 20.0f;
    handleRestTarget = 2.7f;
}

void PumpStepModule::OnBeginHook()
{
    ContraptionStepModule::OnBeginHook();
    ContraptionActivity* machine = Machine();
    SwivelModule* swivel = Required(machine->swivel);
    // The curves are set up on this step but used by the swivel and the alignment step, which get
    // them here once.
    swivel->pumpLiftCurve = swivelPumpLiftCurve;
    swivel->fillCurve = swivelFillCurve;
    swivel->pumpClockRateCurve = swivelPumpClockCurve;
    swivel->pumpBobCurve = swivelPumpBobCurve;
    swivel->emissionCurve = swivelEmissionCurve;
    SegmentAlignmentStep* alignment = Required(machine->alignmentStep);
    alignment->fillSquash = alignFillSquash;
    alignment->wobble = alignWobble;
    alignment->threshold = alignThreshold;
    stack = Required(machine->stack);
}

void PumpStepModule::OnEnterState1()
{
    ContraptionStepModule::OnEnterState1();
    ContraptionActivity* machine = Machine();
    Required(machine->walkColumn)->ToggleWalking(true);
    DomeHeadModule* head = Required(machine->head);
    head->SetPopped(true);
    head->SetExpression(2);
    HandleStepModule* handle = Required(machine->handleStep);
    // Pumping uses the upper 45 percent of the travel: with a maxValue of 4 the lowest point is
    // 2.2 above the rest height.
    handle->SetStartFraction(0.45f);
    handle->SetDrivesSegments(false);
    handle->damping = handleDamping;
    handle->stiffness = handleStiffness;
    handle->targetCurve = handleCurve;
    handle->restTarget = handleRestTarget;
    handle->softness = 0.5f;
    SpinSegment* first = Required(stack)->At(0);
    // Saved before it is overwritten; OnLeave gives the value back when the step is done.
    savedFirstSegmentT = first->heightRatio;
    first->heightRatio = 0.8f;
    // For a tenth of a second touches read five units lower, so a finger still holding on first
    // drives the handle down.
    handle->SetTouchOffset(Vector3{0.0f, -5.0f, 0.0f}, 0.1f);
    strokeCount = 0.0f;
    ContraptionSounds* sounds = ContraptionSoundsGet();
    SoundPlay(sounds ? sounds->pumpStart : nullptr, 0.0f, -1.0f, -1.0f);
}

void PumpStepModule::OnEnterState2()
{
    ContraptionStepModule::OnEnterState2();
    OnLeave();
}

void PumpStepModule::OnActivityEnded()
{
    ContraptionStepModule::OnActivityEnded();
    SoundStopLoop(loopHandle);
    loopHandle = nullptr;
}

void PumpStepModule::OnLeave()
{
    ContraptionActivity* machine = Machine();
    Required(stack)->At(0)->heightRatio = savedFirstSegmentT;
    // Drops the fingers that are still pulling, so the next phase begins with a free handle.
    Required(machine->handleStep)->ReleaseAllTouches();
}

void PumpStepModule::OnUpdateHook()
{
    ContraptionStepModule::OnUpdateHook();
    UpdateStack();
}

void PumpStepModule::UpdateStack()
{
    // Comes before the early return, so the blend also fades out once the step is no longer
    // running. PlaceHandle uses it to weight the extra push.
    blend = Mathf::Lerp(blend, state == 1 ? 1.0f : 0.0f, contraption_local::Dt() * 10.0f);
    // Placing the drums goes on in state 2, which is how a heightRatio set by a later step still
    // moves a drum.
    if (state == 0 || !stack)
        return;
    ContraptionActivity* machine = Machine();
    Transform* handle = Required(machine->handle);
    const Vector3 from = Required(machine->body)->get_position();
    const Vector3 to = handle->get_position();
    const float fill = Required(machine->handleStep)->fill;
    for (int32_t i = 0; i < stack->Count(); ++i)
    {
        SpinSegment* segment = stack->At(i);
        Transform* t = Required(segment->drum);
        // heightRatio is the share of the way from body to handle: 0.8 puts a drum four fifths of
        // the way up. The point is a world position, so it is turned into the parent's space
        // before it is stored.
        const Vector3 p = Vector3::LerpUnclamped(from, to, segment->heightRatio);
        t->set_localPosition(Required(t->get_parent())->InverseTransformPoint(p));
        const Vector3 squash = Required(segmentScaleCurve)->EvaluateAsVector3(fill, 1.0f);
        t->set_localScale(segment->drumRestScale + squash);
    }
}

// Counts stroke ends while the handle is held. atTop makes the ends alternate, so trembling at one
// end counts once, and lastFill makes sure that the end was reached in this frame.
void PumpStepModule::UpdatePumping()
{
    ContraptionActivity* machine = Machine();
    HandleStepModule* handle = Required(machine->handleStep);
    ContraptionSounds* sounds = ContraptionSoundsGet();
    if (handle->HasTouches())
    {
        const float e = handle->fill, f = lastFill;
        ActivityEffects1* effects = ContraptionEffects();
        if (atTop == 0.0f && e <= 0.01f && f > 0.01f)
        {
            atTop = 1.0f;
            ShowPuff(effects->topPuff, Required(machine->handle)->get_position());
            SoundPlay(sounds ? sounds->strokeTop : nullptr, 0.0f, -1.0f, -1.0f);
            // Each end adds a tenth of the target, 0.05 with the default of 0.5, so about ten ends
            // or five full strokes complete the step.
            strokeCount += strokeTarget / 10.0f;
        }
        else if (atTop == 1.0f && e >= 0.99f && f < 0.99f)
        {
            atTop = 0.0f;
            strokeCount += strokeTarget / 10.0f;
            ShowPuff(effects->bottomPuff, Required(machine->body)->get_position());
            SoundPlay(sounds ? sounds->strokeBottom : nullptr, 0.0f, -1.0f, -1.0f);
            // The note climbs with the count: halfway, the blend from 1 to 5 gives 3 semitones.
            // The cast cuts fractions off.
            const int32_t semitones = static_cast<int32_t>(Mathf::Lerp(1.0f, 5.0f, strokeCount / strokeTarget));
            SoundPlay(sounds ? sounds->strokeNote : nullptr, 0.0f, -1.0f, PitchFromSemitones(semitones));
        }
        lastFill = e;
    }
    // The finishing stroke still reaches the swivel: at full progress its
    // pump emitter stops, which it would never do from the step before.
    if (strokeCount > strokeTarget)
        SetState(2);
    SwivelModule* swivel = Required(machine->swivel);
    swivel->pumpProgress = Mathf::Clamp01(strokeCount / strokeTarget);
    // The returned handle is passed back in on the next frame, so one loop is kept and grows
    // louder with the progress. OnActivityEnded stops it.
    if (swivel->pumpProgress > 0.1f)
        loopHandle = SoundPlayLoopFaded(sounds ? sounds->pumpLoop : nullptr, loopHandle, 0.0f, swivel->pumpProgress, kSoundNeutralPitch);
}

// ---- the fill step ----

void FillStepModule::Ctor()
{
    handleStiffness = 200.0f;
    handleDamping = 20.0f;
    handleRestTarget = 0.5f;
    startAngle = 90.0f;
    walkElapsed = -1.0f;
}

void FillStepModule::OnBeginHook()
{
    ContraptionStepModule::OnBeginHook();
    ContraptionActivity* machine = Machine();
    startPosition = Transform::Of(machine)->get_position();
    SwivelModule* swivel = Required(machine->swivel);
    swivel->yawCurve = swivelYawCurve;
    swivel->spinRateCurve = swivelSpinRateCurve;
    // The yaw delay is counted from the jet's start: a delay of 3 with a jetTime of 2 leaves 1,
    // and a delay shorter than jetTime gives 0.
    swivel->yawOffset = std::max(0.0f, yawDelay - jetTime);
    Required(machine->alignmentStep)->highlightSquash = alignHighlightSquash;
    itemArea = ActivityRoomContentRequire()->stackingArea;
    // One flag for each event number of RunEvent, and below it one height for each of the three
    // segments that the step moves.
    eventDone = XentraArrayRef<bool>{xentra_array_new(XentraClassOf<bool>::Get(), 6)};
    savedHeights = XentraArrayRef<float>{xentra_array_new(XentraClassOf<float>::Get(), 3)};
}

void FillStepModule::ResetFlags()
{
    for (uint32_t i = 0; eventDone && i < eventDone.Length(); ++i)
        eventDone.Data()[i] = false;
    walkElapsed = -1.0f;
}

void FillStepModule::OnEnterState1()
{
    ContraptionStepModule::OnEnterState1();
    ResetFlags();
    elapsed = 0.0f;
    SegmentStackModule* stack = Required(Machine()->stack);
    // UpdateRunning blends from these heights, so they are taken once at the start; reading them
    // back each frame would compound the blend.
    for (int32_t i = 0; i < 3 && i < stack->Count(); ++i)
        savedHeights.Data()[i] = stack->At(i)->heightRatio;
}

// Carries out one of the six timed events at most once per run. timed is false when FinishAll
// catches up, which leaves out the jet's starting sound.
void FillStepModule::RunEvent(int32_t n, bool timed)
{
    if (eventDone.Data()[n])
        return;
    // Marked before the work, so a call that leads back here does not run the event twice.
    eventDone.Data()[n] = true;
    ContraptionActivity* machine = Machine();
    ContraptionSounds* sounds = ContraptionSoundsGet();
    switch (n)
    {
    case 0:
    {
        StackingItemArea* area = Required(itemArea);
        area->ReleaseAll();
        area->SetEnabled(true);
        HostPair* hosts = ActivityRoomContentRequire()->hostPair;
        if (Object::op_Implicit(hosts))
            hosts->PlaySuccessReaction();
        break;
    }
    case 1:
    {
        HandleStepModule* handle = Required(machine->handleStep);
        handle->SetStartFraction(0.78f);
        Required(machine->alignmentStep)->SetHighlight(true);
        handle->damping = handleDamping;
        handle->stiffness = handleStiffness;
        handle->targetCurve = handleCurve;
        handle->restTarget = handleRestTarget;
        handle->softness = 0.5f;
        DomeHeadModule* head = Required(machine->head);
        head->SetPopped(false);
        head->SetExpression(3);
        break;
    }
    case 2:
        SoundPlay(sounds ? sounds->turnA : nullptr, 0.0f, -1.0f, -1.0f);
        SoundPlay(sounds ? sounds->turnB : nullptr, 0.0f, -1.0f, -1.0f);
        Required(machine->swivel)->ToggleTurning();
        break;
    case 3:
        Required(machine->swivel)->StartLook();
        break;
    case 4:
        walkElapsed = 0.0f;
        walkAngle = 0.0f;
        // Gives UpdateWalk a first point beside the start, from which the target moves towards the
        // circle.
        walkTarget = startPosition + Vector3{1.0f, 0.0f, 0.5f};
        Required(machine->wander)->Enable();
        break;
    default:
        if (timed)
            SoundPlay(sounds ? sounds->jetStart : nullptr, 0.0f, -1.0f, -1.0f);
        Required(machine->swivel)->StartJet();
        break;
    }
}

// Brings the step to its end from any point in time: events that have not happened run now, except
// the look (3), and the ones already done are skipped by their flags.
void FillStepModule::FinishAll()
{
    ContraptionStepModule::OnEnterState2();
    for (int32_t n : {0, 1, 2, 4, 5})
        RunEvent(n, false);
    ContraptionActivity* machine = Machine();
    WanderModule* wander = Required(machine->wander);
    // Must follow the events: event 4 enables the walk, event 5 starts the jet and event 1 sets a
    // rest target, and the lines from here on send the machine home, stop the jet and lower the
    // handle.
    wander->target = startPosition;
    wander->SetStartDelay(0.5f);
    Required(machine->swivel)->StopJet();
    HandleStepModule* handle = Required(machine->handleStep);
    handle->restTarget = 0.0f;
    handle->SetStartFraction(0.78f);
    Required(itemArea)->FillAll();
    elapsed = 0.0f;
    SoundStopLoop(loopHandle);
    loopHandle = nullptr;
}

void FillStepModule::UpdateRunning()
{
    const float dt = contraption_local::Dt(), now = contraption_local::Now();
    elapsed += dt;
    const float times[6] = {releaseTime, retuneTime, turnTime, lookTime, walkTime, jetTime};
    // Events are tested by number, not by time, so after a long frame several run at once in
    // number order.
    for (int32_t n = 0; n < 6; ++n)
        if (elapsed >= times[n])
            RunEvent(n, true);
    ContraptionActivity* machine = Machine();
    const float f = Required(machine->handleStep)->fill;
    SegmentStackModule* stack = Required(machine->stack);
    const float heights[3] = {0.87f, 0.55f, 0.1f};
    // fill blends the saved heights towards fixed ones: a first segment saved at 0.8 is at 0.835
    // when fill is 0.5. PumpStepModule turns the ratio into a position.
    for (int32_t i = 0; i < 3 && i < stack->Count(); ++i)
        stack->At(i)->heightRatio = Mathf::Lerp(savedHeights.Data()[i], heights[i], f);
    Required(machine->handleStep)->restTarget = handleRestTarget + contraption_local::Ev(restWobbleCurve, now);
    ContraptionSounds* sounds = ContraptionSoundsGet();
    if (Required(itemArea)->AllFull())
    {
        SoundPlay(sounds ? sounds->fillDone : nullptr, 0.0f, -1.0f, -1.0f);
        SetState(2);
        // Leaves at once, so the jet loop below is not started again after the step has ended.
        return;
    }
    if (eventDone.Data()[5])
    {
        Transform* owner = Transform::Of(machine);
        // The loop is panned to a point two units in front of the machine, not to the machine
        // itself.
        const Vector3 ahead = owner->get_position() + owner->get_forward() * 2.0f;
        loopHandle = SoundPlayLoop(sounds ? sounds->jetLoop : nullptr, loopHandle,
                                   SoundPanFromWorldPoint(VelmoEngine::Camera::get_main(), ahead));
    }
    if (eventDone.Data()[4])
        UpdateWalk(dt, now);
}

void FillStepModule::UpdateWalk(float dt, float now)
{
    walkElapsed += dt;
    const float rate = contraption_local::Ev(walkCurve, walkElapsed);
    walkAngle += dt * rate;
    // The circle's radius swings between 1 and 1.5 and back twice a second: at a time of 0.125 it
    // is 1.25.
    const float r = Mathf::PingPong(now * 2.0f, 0.5f) + 1.0f;
    // startAngle is in degrees and walkAngle in radians, so just the former is converted. At 90
    // the circle begins on the positive z side of the start.
    const float a = walkAngle + startAngle * Mathf::PI / 180.0f;
    const Vector3 circle = startPosition + Vector3{std::cos(a), 0.0f, std::sin(a)} * r;
    walkTarget = Vector3::MoveTowards(walkTarget, circle, rate);
    Required(Machine()->wander)->target = walkTarget;
}

// ---- the alignment step ----

void SegmentAlignmentStep::Ctor()
{
    dragGain = 10.0f;
    solveDuration = 1.5f;
}

void SegmentAlignmentStep::OnBeginHook()
{
    ContraptionStepModule::OnBeginHook();
    SegmentStackModule* stack = Required(Machine()->stack);
    segments = stack->segments;
    // A random order of the segments, drawn once here. PropagateSpin walks it, so which segments
    // turn along with another differs between plays.
    order = MakeIndexArray(static_cast<int32_t>(segments.Length()));
    ShuffleIntArray(order);
}

// Turns the segments that stand before the source in the shuffled order. The spin changes sign and
// is scaled at each one: x = 10 with couplings of 0.5 gives -5, then 2.5. A source that stands
// first moves no other.
void SegmentAlignmentStep::PropagateSpin(SpinSegment* source, float x)
{
    for (uint32_t i = 0; i < order.Length(); ++i)
    {
        const int32_t k = order.Data()[i];
        if (k == source->index)
            return;
        // A missing coupling counts as 0, which also makes the spin 0 for the segments after it.
        const float factor = i < coupling.Length() ? coupling.Data()[i] : 0.0f;
        if (k >= 0 && static_cast<uint32_t>(k) < segments.Length() && segments.Data()[k])
            segments.Data()[k]->AddAngle(-(x * factor));
        x = -(x * factor);
    }
}

SpinSegment* SegmentAlignmentStep::FindOtherAligned(SpinSegment* segment)
{
    for (uint32_t i = 0; i < segments.Length(); ++i)
    {
        SpinSegment* other = segments.Data()[i];
        if (other && other != segment && other->aligned)
            return other;
    }
    return nullptr;
}

void SegmentAlignmentStep::ShowParticles()
{
    VelmoEngine::ParticleSystem* celebration = ContraptionCelebration();
    if (!Object::op_Implicit(celebration))
        return;
    // Set before the object is switched on, so that showing it does not start the particles by
    // itself.
    celebration->get_main().set_playOnAwake(false);
    celebration->get_gameObject()->SetActive(true);
}

void SegmentAlignmentStep::Complete()
{
    for (uint32_t i = 0; i < segments.Length(); ++i)
        if (SpinSegment* segment = segments.Data()[i])
        {
            segment->aligned = true;
            // Above the half second that UpdateAlignment asks for, so each segment counts as
            // settled without waiting.
            segment->alignedTime = 1.0f;
        }
    VelmoEngine::ParticleSystem* celebration = ContraptionCelebration();
    if (!Object::op_Implicit(celebration))
        return;
    // The stop action is set before the stop: particles in the air live out their time, and the
    // object is switched off after them.
    celebration->get_main().set_stopAction(VelmoEngine::ParticleSystemStopAction::Disable);
    celebration->Stop(true, VelmoEngine::ParticleSystemStopBehavior::StopEmitting);
}

void SegmentAlignmentStep::OnUpdateHook()
{
    ContraptionStepModule::OnUpdateHook();
    UpdateAlignment(contraption_local::Dt());
}

void SegmentAlignmentStep::UpdateAlignment(float dt)
{
    // Runs in any state, so the highlight can still fade after the puzzle is solved. A full change
    // takes a tenth of a second.
    highlight = Mathf::MoveTowards(highlight, highlightOn ? 1.0f : 0.0f, dt * 10.0f);
    // The puzzle is tested while it is the current step.
    if (state != 1)
        return;
    // The flags are rebuilt in each frame; without clearing them a segment once aligned would stay
    // so after being turned away.
    for (uint32_t i = 0; i < segments.Length(); ++i)
        Required(segments.Data()[i])->aligned = false;
    for (uint32_t j = 0; j < segments.Length(); ++j)
        for (uint32_t k = 0; k < segments.Length(); ++k)
        {
            if (j == k)
                continue;
            const Vector3 fj = Required(segments.Data()[j]->drum)->get_forward();
            const Vector3 fk = Required(segments.Data()[k]->drum)->get_forward();
            // Two drums match when neither faces mostly sideways and their forward axes are within
            // about 45 degrees, in the same or in opposite directions. A match with one other is
            // enough, so three segments can be linked through the middle one.
            if (std::fabs(fj.x) < 0.8f && std::fabs(fk.x) < 0.8f && std::fabs(Vector3::Dot(fj, fk)) > 0.7f)
                segments.Data()[j]->aligned = segments.Data()[k]->aligned = true;
        }
    int32_t n = 0;
    for (uint32_t i = 0; i < segments.Length(); ++i)
    {
        SpinSegment* segment = segments.Data()[i];
        // The time starts again from 0 as soon as the match breaks or the segment is not playable.
        // Half a second is needed, so drums that merely spin past one another do not count.
        segment->alignedTime = segment->aligned && segment->IsPlayable() ? segment->alignedTime + dt : 0.0f;
        if (segment->alignedTime > 0.5f)
            ++n;
    }
    ContraptionSounds* sounds = ContraptionSoundsGet();
    // Exactly three settled segments keep the countdown going. Any other number clears it and
    // plays the broken sound if it had begun.
    if (n != 3)
    {
        if (solveTimer > 0.0f)
        {
            SoundPlay(sounds ? sounds->countdownBroken : nullptr, 0.0f, -1.0f, -1.0f);
            SoundStopLoop(toneHandle);
            toneHandle = nullptr;
        }
        solveTimer = 0.0f;
        return;
    }
    // Zero marks a countdown that has not begun, so the start sound plays once, before the timer
    // is advanced.
    if (solveTimer == 0.0f)
        SoundPlay(sounds ? sounds->countdownStart : nullptr, 0.0f, -1.0f, -1.0f);
    solveTimer += dt;
    const float r = GetSolveProgress();
    const float volume = Mathf::Lerp(0.5f, 2.0f, r);
    // The tone rises by eight semitones as the countdown nears its end. With the default of 1.5
    // seconds, plus the half second of settling, a solve takes about two seconds.
    const float pitch = Mathf::Lerp(PitchFromSemitones(0), PitchFromSemitones(8), r);
    if (solveTimer > solveDuration)
    {
        SoundStopLoop(toneHandle);
        toneHandle = nullptr;
        SetState(2);
        SoundPlay(sounds ? sounds->solved : nullptr, 0.0f, -1.0f, PitchFromSemitones(-5));
        // Returning here keeps the tone that was just stopped from being started again below.
        return;
    }
    toneHandle = SoundPlayLoopFaded(sounds ? sounds->countdownTone : nullptr, toneHandle, 0.0f, volume, pitch);
}

// ---- the finale ----

void FinaleStep::OnBeginHook()
{
    ContraptionStepModule::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    trio = content->creatureTrio;
    stackingArea = content->stackingArea;
    SwivelModule* swivel = Required(Machine()->swivel);
    swivel->raiseCurve = raiseCurve;
    swivel->raiseTiltCurve = raiseTiltCurve;
}

// Clears both flags along with waking the trio, so UpdateFinish and ParkItems can do their work
// again in a new run.
void FinaleStep::WakeTrio()
{
    Required(trio)->SetAllActive(true);
    finished = false;
    trioDone = false;
}

void FinaleStep::OnActivityEnded()
{
    ContraptionStepModule::OnActivityEnded();
    Required(trio)->SetAllActive(false);
    finished = false;
    trioDone = false;
}

void FinaleStep::CheckTrio()
{
    if (Required(trio)->IsReadyLongEnough())
    {
        // Set before the state change, so code that runs from SetState already sees it.
        trioDone = true;
        SetState(2);
    }
    else
        trioDone = false;
}

void FinaleStep::ParkItems()
{
    StackingItemArea* area = Required(stackingArea);
    area->SetEnabled(false);
    // trioDone doubles as the mark that the items need no placing: it is set when the trio got
    // ready and also once the items stand, so a second call does not move them.
    if (!trioDone)
    {
        area->PlaceOnStands();
        trioDone = true;
    }
}

void FinaleStep::OnUpdateHook()
{
    ContraptionStepModule::OnUpdateHook();
    UpdateFinish();
}

void FinaleStep::UpdateFinish()
{
    // finished stops the polling after Finish; otherwise the lock sound and the toggles would
    // repeat in each frame.
    if (finished || state == 0)
        return;
    ContraptionActivity* machine = Machine();
    SwivelModule* swivel = Required(machine->swivel);
    // The raise waits until the machine has almost stopped walking, and Finish then waits until
    // the raise is complete.
    if (Required(machine->wander)->speed < 0.1f)
        swivel->StartRaise();
    if (swivel->raiseProgress >= 1.0f)
        Finish();
}

void FinaleStep::Finish()
{
    finished = true;
    ContraptionActivity* machine = Machine();
    HandleStepModule* handle = Required(machine->handleStep);
    handle->restTarget = 0.0f;
    handle->softness = 0.0f;
    handle->stiffness = 100.0f;
    // Damping of 100 removes all the velocity in frames of a hundredth of a second or longer, so
    // the handle creeps down without swinging: at 60 frames a second it covers about 3 percent of
    // the remaining way per frame.
    handle->damping = 100.0f;
    handle->SetStartFraction(1.0f);
    // Comes after the tuning; from here on touches no longer pull, and the handle settles at the
    // rest target of 0.
    handle->Lock();
    Required(machine->swivel)->ToggleTurning();
    Required(machine->walkColumn)->ToggleWalking(true);
    Required(machine->head)->StartReturn();
}

// ---- the closing step ----

void ItemClearStep::OnEnterState2()
{
    TimedShowStep::OnEnterState2();
    ClearItems();
}

void ItemClearStep::ClearItems() { Required(ActivityRoomContentRequire()->stackingArea)->ResetAll(); }

// ---- the flag character ----

void FlagRoomCharacter::PlaceTrayItems() { Required(ActivityRoomContentRequire()->activityTray)->PlaceFreeItems(false); }
} // namespace Game
