/*
 * Splits one activity into modules that find each other through typed pointers on their common
 * owner, so a step can reach the head, the swivel or another step without a search. The
 * engine-side hooks (attach, begin, update, ended) drive each module, and the steps add hooks for
 * entering state 1, updating in state 1 and entering state 2; the short overrides here forward
 * those hooks to the methods that do the work. State is shared openly: settings, clocks and flags
 * are public fields, and many small setters only store a value for a later update to read. Several
 * clocks start at -1 so that 0 can mean "just started".
 */
#pragma once
// The contraption (activity id 1): a walking, pumping machine with a small
// head on a dome above it and three spinnable segments in its body.
//
// ContraptionActivity holds the machine's transforms and its eleven
// modules and lets them reach each other; all behaviour lives in the
// modules. Its six steps run in module order: the handle (pull it up and
// the segments come in), the alignment (spin the segments until their
// faces line up), the pump (ten half strokes), the fill (the machine walks
// a circle and fills the room's containers with its jet), the finale (the
// creatures eat the containers) and the closing (the containers are
// cleared away). The other modules are the dome head, the segment stack,
// the walking column with its legs, the swivel and the wander mover.
//
// The machine's sounds are the room sound library's contraption table;
// its particle systems and puffs are the room effect set's contraption
// record.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/Game/ActivityRoom/SixStepActivity.h"

namespace VelmoEngine
{
// Named only, which is enough for the pointers below. Vector3 and Quaternion are held by value, so
// their full definitions have to arrive through the includes.
class AnimationCurve;
class GameObject;
class ParticleSystem;
class SkinnedMeshRenderer;
class Transform;
}

namespace Game
{
// The activity and its modules point at each other, so the names come first. An inline body in
// this header can use the members only of a type that is already complete at that point; anything
// that needs a later class belongs in a source file.
class ContraptionActivity;
class DomeHeadModule;
class DropShadow;
class FillStepModule;
class FinaleStep;
class HandleStepModule;
class ItemClearStep;
class LoopSoundAsset;
class OneShotSoundAsset;
class PooledSoundSource;
class PumpStepModule;
class SegmentAlignmentStep;
class SegmentStackModule;
class SpinSegment;
class StackingItemArea;
class CreatureTrio;
class SwivelModule;
class Vector2Curve;
class WalkColumnModule;
class WalkLegModule;
class WanderModule;

// The contraption's entries of the room's sound table.
class ContraptionSounds : public XentraObject
{
public:
    // A null entry in the table is harmless to play, but the table pointer from
    // ContraptionSoundsGet can be null as well. Test that pointer before reading any entry from
    // it.
    OneShotSoundAsset* show = nullptr;
    OneShotSoundAsset* handleGrab = nullptr;
    OneShotSoundAsset* handleRelease = nullptr;
    // A loop does not end by itself as a one-shot does, so the module that plays one needs
    // something to stop it by. The stack, the alignment, the pump and the fill each hold a
    // PooledSoundSource pointer for this.
    LoopSoundAsset* whirrLoop = nullptr;
    OneShotSoundAsset* pumpStart = nullptr;
    OneShotSoundAsset* pumpGrab = nullptr;
    OneShotSoundAsset* pumpRelease = nullptr;
    OneShotSoundAsset* strokeBottom = nullptr;
    OneShotSoundAsset* strokeTop = nullptr;
    OneShotSoundAsset* strokeNote = nullptr;
    LoopSoundAsset* pumpLoop = nullptr;
    OneShotSoundAsset* turnA = nullptr;
    OneShotSoundAsset* turnB = nullptr;
    OneShotSoundAsset* jetStart = nullptr;
    LoopSoundAsset* jetLoop = nullptr;
    OneShotSoundAsset* fillDone = nullptr;
    OneShotSoundAsset* footStep = nullptr;
    OneShotSoundAsset* lockSound = nullptr;
    // The segments' and the alignment's.
    OneShotSoundAsset* segmentTick = nullptr;
    OneShotSoundAsset* segmentDip = nullptr;
    OneShotSoundAsset* segmentEntry = nullptr;
    OneShotSoundAsset* faceHappy = nullptr;
    OneShotSoundAsset* faceUnhappy = nullptr;
    OneShotSoundAsset* countdownStart = nullptr;
    OneShotSoundAsset* countdownBroken = nullptr;
    LoopSoundAsset* countdownTone = nullptr;
    OneShotSoundAsset* solved = nullptr;
};

// The current room's contraption sounds, or null (every play of a null
// asset is silent).
ContraptionSounds* ContraptionSoundsGet();

// The step base: the owner cast to the contraption (null for another type).
class ContraptionStepModule : public ActivityStepModule
{
public:
    // Starts null and stays null when the owner is another type, so code that goes through it to a
    // sibling module has to allow for that.
    ContraptionActivity* contraption = nullptr;

    void OnAttachHook() override;
    ContraptionActivity* CacheOwnerComponent();
    // A step takes input unless it overrides this. A step that must ignore touches for only part
    // of its run can override it and answer from its state.
    virtual bool AcceptsInput() { return true; }
    ContraptionActivity* Machine();
};

class ContraptionActivity : public ActivityBehaviour
{
public:
    // Every pointer from here to closingStep starts null. Since the modules reach each other
    // through these fields, a lookup is good only once they have been assigned.
    VelmoEngine::Transform* handle = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Transform* column = nullptr;
    DomeHeadModule* head = nullptr;
    SegmentStackModule* stack = nullptr;
    WalkColumnModule* walkColumn = nullptr;
    SwivelModule* swivel = nullptr;
    WanderModule* wander = nullptr;
    HandleStepModule* handleStep = nullptr;
    SegmentAlignmentStep* alignmentStep = nullptr;
    PumpStepModule* pumpStep = nullptr;
    FillStepModule* fillStep = nullptr;
    FinaleStep* finaleStep = nullptr;
    ItemClearStep* closingStep = nullptr;

    void OnInitHook() override;
    void OnActivityShown() override;
    void OnActivityDismissed(float, float) override;
    bool CanReceiveTouches() override;
    // Five of the six steps derive directly from ContraptionStepModule and answer through its
    // virtual AcceptsInput. The closing step derives from TimedShowStep and has its own function
    // of that name, so both kinds need thought when the way steps refuse input is changed.
    bool CurrentStepAcceptsInput();
};

// Ties an expression number, as passed to SetExpression, to a shape on the face mesh.
class FaceExpression : public XentraObject
{
public:
    int32_t kind = 0;
    // Blend shapes are counted from 0, so -1 names none until a real index is filled in.
    int32_t blendShapeIndex = -1;
};

// Moves the head towards a target that follows touches or one of several curved motions, and keeps
// the face expression. The return, nod, wobble, twirl and expression each have a clock of their
// own, so starting one does not by itself overwrite the time of another.
class DomeHeadModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    VelmoEngine::Transform* head = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Transform* lookTarget = nullptr;
    VelmoEngine::AnimationCurve* pullCurve = nullptr;
    VelmoEngine::AnimationCurve* overPullCurve = nullptr;
    VelmoEngine::AnimationCurve* pushCurve = nullptr;
    VelmoEngine::AnimationCurve* dropBounceCurve = nullptr;
    VelmoEngine::AnimationCurve* settleCurve = nullptr;
    VelmoEngine::AnimationCurve* spinRateCurve = nullptr;
    VelmoEngine::AnimationCurve* spinLiftCurve = nullptr;
    VelmoEngine::AnimationCurve* spinTimeScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* returnCurve = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* nodCurve = nullptr;
    VelmoEngine::AnimationCurve* scaleCurve = nullptr;
    float growTime = 0.2f;
    VelmoEngine::AnimationCurve* twirlHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* twirlAngleCurve = nullptr;
    float twirlDuration = 0.4f;
    bool reanchorAfterTwirl = true;
    VelmoEngine::SkinnedMeshRenderer* faceRenderer = nullptr;
    XentraArrayRef<FaceExpression*> expressions;
    VelmoEngine::AnimationCurve* expressionCurve = nullptr;
    VelmoEngine::AnimationCurve* overPressCurve = nullptr;

    // Holds pointers to touch records, so a record should not stay listed after its touch is over.
    // TouchBegan and TouchEnded are the pair to keep balanced, with ReleaseAll for whatever is
    // left at teardown.
    XentraListRef<TouchRecord*> touches;
    // The wanted position is kept apart from the smoothed one: ChooseTarget picks the former,
    // while tests such as IsBelowAnchorPlane read the latter. A jump in the target therefore does
    // not flip those tests until the smoothed value has followed.
    VelmoEngine::Vector3 target = {};
    VelmoEngine::Vector3 smoothed = {};
    float releaseTime = 0.0f;
    VelmoEngine::Vector3 releaseOffset = {};
    bool releasedOutside = false;
    float releaseStretch = 0.0f;
    float angle = 0.0f;
    float spinSign = 1.0f;
    float baseHeight = 0.0f;
    float ringHeight = 0.0f;
    float popAmount = 0.0f;
    bool popped = false;
    VelmoEngine::Vector3 popOffset = {0.0f, 0.4f, 0.0f};
    float radiusFactor = 1.0f;
    // -1 lies outside any time counted up from 0, so it can stand for "no return running" without
    // a separate flag. Use the same convention when adding another motion, and never start one by
    // writing a negative time.
    float returnTime = -1.0f;
    VelmoEngine::Vector3 returnStart = {};
    float nodTime = -1.0f;
    float nodAmplitude = 0.2f;
    float wobbleTime = -1.0f;
    float scaleTime = 0.0f;
    float twirlTime = -1.0f;
    float twirlStartAngle = 0.0f;
    VelmoEngine::Vector3 touchOffset = {0.0f, 0.8f, 0.0f};
    float radius = 1.1f;
    // -1 is no position in an array, so nothing is selected at first. Check for it before using
    // this as an index.
    int32_t expressionIndex = -1;
    float expressionTime = -1.0f;
    float expressionDuration = 0.0f;
    DropShadow* shadow = nullptr;

    void Ctor();
    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // Cleanup is split in two: the expression is put back when the activity ends, and held touches
    // are let go at teardown. Neither override calls the base hook, so work added to the base
    // versions would not run for the head.
    void OnActivityEnded() override { ResetExpression(); }
    void OnTeardownHook() override { ReleaseAll(); }

    void ComputeRingHeight();
    float GetRingHeight() { return ringHeight; }
    void TouchBegan(TouchRecord* touch);
    void TouchEnded(TouchRecord* touch);
    bool IsTouchNear(TouchRecord* touch);
    void Reset();
    void StartReturn();
    void SetExpression(int32_t kind);
    void ResetExpression();
    int32_t FindExpression(int32_t kind);
    // Only records the wish; popAmount is a separate value and is not changed by this call. The
    // position therefore does not jump at the moment the flag changes.
    void SetPopped(bool value) { popped = value; }
    void StartNod(float amplitude);
    // Writing 0 moves the clock from its idle -1 to the start of the curve. A call during a
    // running wobble starts it again from the beginning, whereas StartTwirlIfIdle, by its name, is
    // meant for a twirl that is not yet running.
    void StartWobble() { wobbleTime = 0.0f; }
    void StartTwirlIfIdle();
    void ReleaseAll();
    // Strictly below zero: a smoothed z of -0.01 gives true, while exactly 0 counts as not below.
    bool IsBelowAnchorPlane() { return smoothed.z < 0.0f; }
    VelmoEngine::Vector3 DomePoint(float x, float y);
    float RingRadiusAt(float height, float squash);
    VelmoEngine::Vector3 RingPoint(float a, float height, float squash);
    VelmoEngine::Vector3 PullOffset(float x, float y, float z);
    void UpdateExpression();

private:
    // Chooses the target; true when the case is one of the curved ones.
    bool ChooseTarget(bool engaged, float dt, float now);
    // Private because it is one part of choosing the target; outside code should feed touches in
    // through TouchBegan and TouchEnded instead.
    bool FollowTouch();
};

// Groups a particle system with the transforms it is placed by. All three pointers start null.
class EmitterMount : public XentraObject
{
public:
    VelmoEngine::Transform* mountTransform = nullptr;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::Transform* source = nullptr;
};

// Adds no fields. The separate type keeps the jet's mount and the pump's mount from being assigned
// to each other's field by mistake, which a plain EmitterMount pointer would allow.
class JetMount : public EmitterMount
{
};

class PumpMount : public EmitterMount
{
};

// Works in two passes per frame: the lift in the first update hook and the turn in the second. The
// turn can thus build on the lift values of the same frame, and a calculation moved from one pass
// to the other may see values that are one frame old.
class SwivelModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    JetMount* jetMount = nullptr;
    PumpMount* pumpMount = nullptr;
    VelmoEngine::Transform* lifter = nullptr;
    VelmoEngine::Transform* swivel = nullptr;
    VelmoEngine::Transform* sinker = nullptr;
    VelmoEngine::Transform* aimMarker = nullptr;
    VelmoEngine::AnimationCurve* liftCurve = nullptr;
    VelmoEngine::AnimationCurve* tiltCurve = nullptr;
    VelmoEngine::AnimationCurve* stretchCurve = nullptr;
    VelmoEngine::AnimationCurve* lookBlendCurve = nullptr;
    VelmoEngine::AnimationCurve* aimBlendCurve = nullptr;
    VelmoEngine::AnimationCurve* spinRateCurve = nullptr;
    VelmoEngine::AnimationCurve* yawCurve = nullptr;
    VelmoEngine::AnimationCurve* raiseCurve = nullptr;
    VelmoEngine::AnimationCurve* raiseTiltCurve = nullptr;
    VelmoEngine::AnimationCurve* pumpClockRateCurve = nullptr;
    VelmoEngine::AnimationCurve* pumpBobCurve = nullptr;
    VelmoEngine::AnimationCurve* pumpLiftCurve = nullptr;
    VelmoEngine::AnimationCurve* fillCurve = nullptr;
    VelmoEngine::AnimationCurve* emissionCurve = nullptr;
    float yawOffset = 0.0f;

    // The base and offset fields from here to pumpMountRotation hold resting poses. Motion is best
    // computed from them rather than from the current transform, since adding an offset to last
    // frame's result would build up drift.
    VelmoEngine::Vector3 lifterBase = {};
    VelmoEngine::Vector3 sinkerBase = {};
    VelmoEngine::Vector3 jetScale = {};
    VelmoEngine::Quaternion swivelBaseLocal = {};
    VelmoEngine::Quaternion swivelBaseWorld = {};
    VelmoEngine::Vector3 pumpMountOffset = {};
    VelmoEngine::Quaternion pumpMountRotation = {};
    // Lift and raise are each described by a flag, an amount, a maximum and a progress. The flag
    // is what ToggleTurning or StartRaise asks for; the other values are what the updates work
    // with.
    bool turning = false;
    float liftAmount = 0.0f;
    float liftMax = 0.0f;
    bool raising = false;
    float raiseAmount = 0.0f;
    float raiseMax = 0.0f;
    float raiseProgress = 0.0f;
    bool emitting = false;
    float liftProgress = 0.0f;
    float pumpProgress = 0.0f;
    float raiseBlend = 0.0f;
    float emitBlend = 0.0f;
    // The previous pump progress is kept next to the current one so that a change between frames
    // can be seen. Reset the two together, or the first frame afterwards shows a jump that never
    // happened.
    float lastPumpProgress = 0.0f;
    float pumpClock = 0.0f;
    float baseEmission = 0.0f;
    float yawScale = 1.0f;
    float spinTime = -1.0f;
    float spinClock = 0.0f;
    VelmoEngine::Quaternion savedSwivelRotation = {};
    VelmoEngine::Quaternion lookRotation = {};
    float lookTime = -1.0f;
    float yawWeight = 1.0f;
    VelmoEngine::Vector3 lookTarget = {};
    float restartDelay = 0.0f;

    void Ctor();
    void OnAttachHook() override;
    void OnBeginHook() override;
    // The base hook runs first, then the lift. The call names the base class explicitly, so it is
    // not virtual and cannot come back into this override.
    void OnUpdateHook() override { OwnerComponentModule2<ContraptionActivity>::OnUpdateHook(); UpdateLift(); }
    void OnUpdate2Hook() override { OwnerComponentModule2<ContraptionActivity>::OnUpdate2Hook(); UpdateTurn(); }

    void ToggleTurning();
    void StopJet();
    void StartJet();
    void StartLook();
    void StartRaise();
    void WrapRaise();
    // Reports the flag alone. emitBlend is a separate value, so the visible strength of the jet
    // need not match this answer while it fades in or out.
    bool IsEmitting() { return emitting; }
    float GetLifterHeight();
    void ResetState();
    void UpdateLift();
    void UpdateTurn();
};

// Keeps one walk clock and one raise value for the whole column, while each leg keeps its own
// step. nextLeg is an index into legs, so it must stay within 0 to length - 1 if the number of
// legs changes.
class WalkColumnModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    XentraArrayRef<WalkLegModule*> legs;
    VelmoEngine::AnimationCurve* raiseCurve = nullptr;
    VelmoEngine::AnimationCurve* legStretchCurve = nullptr;
    VelmoEngine::AnimationCurve* columnLiftCurve = nullptr;
    float raiseMax = 0.0f;
    VelmoEngine::AnimationCurve* stepLiftCurve = nullptr;
    VelmoEngine::AnimationCurve* stepPathCurve = nullptr;
    VelmoEngine::AnimationCurve* stepSpeedCurve = nullptr;
    VelmoEngine::AnimationCurve* stepIntervalCurve = nullptr;
    float lastStepTime = 0.0f;
    int32_t nextLeg = 0;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    float beatTime = 0.0f;
    VelmoEngine::AnimationCurve* rollCurve = nullptr;
    VelmoEngine::AnimationCurve* clockRateCurve = nullptr;
    float walkClock = 0.0f;
    bool beat = false;
    float bobPeriod = 0.0f;
    bool walking = false;
    float raiseValue = 0.0f;
    float raiseRatio = 0.0f;
    float power = 0.0f;
    VelmoEngine::Vector3 columnBase = {};

    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The argument is ignored: each call flips the flag. Starting from false, one call gives true
    // and a second gives false again, so a caller that needs a definite state has to look at
    // walking first.
    void ToggleWalking(bool) { walking = !walking; }
    // All three conditions must hold. With beat and walking both true but power at 0, the answer
    // is still false, so a column without power gives no beat.
    bool IsBeating() { return beat && walking && power > 0.0f; }
};

// Points back at the column that lists it in legs. The two links have to agree, so a leg that is
// added or moved needs both changed, along with its legIndex.
class WalkLegModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    VelmoEngine::Transform* legPivot = nullptr;
    VelmoEngine::Transform* footMarker = nullptr;
    int32_t legIndex = 0;
    VelmoEngine::Transform* footTip = nullptr;
    WalkColumnModule* column = nullptr;
    VelmoEngine::Quaternion pivotBaseRotation = {};
    VelmoEngine::Vector3 pivotBaseScale = {};
    float legLength = 0.0f;
    VelmoEngine::Vector3 footHome = {};
    VelmoEngine::Vector3 footPosition = {};
    VelmoEngine::Vector3 footRest = {};
    // A flag of its own is needed here because stepTime starts at 0, which is also the first
    // moment of a real step; the time alone could not tell a resting foot from one just lifting.
    bool stepping = false;
    float stepTime = 0.0f;
    // The place where the foot left the ground is stored so that the whole step is measured from
    // one fixed start. Reading footPosition instead would move the start along with the foot.
    VelmoEngine::Vector3 stepFrom = {};
    VelmoEngine::Vector3 bodyBase = {};
    DropShadow* footShadow = nullptr;
    float bodyLift = 0.0f;
    VelmoEngine::Vector3 footLocal = {};

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void UpdateFootMarker();

private:
    void UpdateStep(float dt);
};

// Holds the curves once for all segments, so changing one here changes every segment that reads
// it. The pump, alignment and handle steps work with the same segments through this module or
// through pointers of their own.
class SegmentStackModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    // The segments' shared settings (their meaning is the segments').
    VelmoEngine::AnimationCurve* spinDriveCurve = nullptr;
    VelmoEngine::AnimationCurve* angleShapeCurve = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    VelmoEngine::AnimationCurve* sinkCurve = nullptr;
    VelmoEngine::AnimationCurve* riseCurve = nullptr;
    VelmoEngine::AnimationCurve* overPressScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* overPressLiftCurve = nullptr;
    Vector2Curve* releaseCurve = nullptr;
    Vector2Curve* speedSquash = nullptr;
    Vector2Curve* grabSquash = nullptr;
    Vector2Curve* releaseSquash = nullptr;
    Vector2Curve* wobbleCurve = nullptr;
    Vector2Curve* levelSquash = nullptr;
    Vector2Curve* happyFeature = nullptr;
    Vector2Curve* unhappyFeature = nullptr;
    VelmoEngine::AnimationCurve* launchLidCurve = nullptr;
    VelmoEngine::AnimationCurve* collapseLidCurve = nullptr;
    VelmoEngine::AnimationCurve* idleLidCurve = nullptr;
    VelmoEngine::AnimationCurve* unhappyLidCurve = nullptr;
    VelmoEngine::AnimationCurve* happyLidCurve = nullptr;
    VelmoEngine::AnimationCurve* blinkCurve = nullptr;
    // Computed at begin: the bob's, sink's and rise's end times and the
    // wobble's duration.
    float bobLength = 0.0f;
    // Taken from the curves at begin, so these are not renewed by themselves. After replacing the
    // bob, sink, rise or wobble curve at run time, call ComputeLengths again, or the old duration
    // stays in use.
    float sinkLength = 0.0f;
    float riseLength = 0.0f;
    float wobbleLength = 0.0f;
    XentraArrayRef<SpinSegment*> segments;
    PooledSoundSource* whirrHandle = nullptr;
    float whirrVolume = 0.0f;

    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnActivityEnded() override { ResetSegments(); }
    void ComputeLengths();
    void ResetSegments();
    void SetSegmentsActive(bool on);
    // Both named forms pass through SetSegmentsActive, so a change to what active means needs
    // making only there.
    void ActivateSegments() { SetSegmentsActive(true); }
    void DeactivateSegments() { SetSegmentsActive(false); }
    // Narrowed to int32_t to match the signed segment indexes used elsewhere, for which a negative
    // value can mean none.
    int32_t Count() { return static_cast<int32_t>(segments.Length()); }
    SpinSegment* At(int32_t i);
};

// Moves the machine towards a target with a velocity that lasts from one frame to the next, under
// limits for acceleration, damping and top speed.
class WanderModule : public OwnerComponentModule2<ContraptionActivity>
{
public:
    VelmoEngine::Vector3 target = {};
    float acceleration = 200.0f;
    float damping = 10.0f;
    float maxSpeed = 50.0f;
    VelmoEngine::Vector3 velocity = {};
    float speed = 0.0f;
    VelmoEngine::Vector3 home = {};
    bool enabled = false;
    float startDelay = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Enable() { enabled = true; }
    // Clears only the flag. Velocity and target keep their values, so a later Enable does not
    // begin from rest unless velocity is also set to zero.
    void Disable() { enabled = false; }
    bool IsEnabled() { return enabled; }
    void SetTarget(float x, float y, float z) { target = VelmoEngine::Vector3{x, y, z}; }
    void SetStartDelay(float seconds) { startDelay = seconds; }
    // One frame's move with the frame time given (the update passes Δt).
    void Move(float dt);
};

// Treats the handle as a damped spring: touches and the target curve set where it should be, and
// velocity carries it between frames. Its travel also drives the segments while drivesSegments is
// set, and later steps keep using the handle through this module.
class HandleStepModule : public ContraptionStepModule
{
public:
    float segmentMoveTime = 0.1f;
    VelmoEngine::AnimationCurve* defaultTargetCurve = nullptr;
    VelmoEngine::Transform* targetPoint = nullptr;
    VelmoEngine::AnimationCurve* entryCurve1 = nullptr;
    Vector2Curve* entrySquash1 = nullptr;
    VelmoEngine::AnimationCurve* entryCurve2 = nullptr;
    Vector2Curve* entrySquash2 = nullptr;
    VelmoEngine::AnimationCurve* moveCurve = nullptr;
    Vector2Curve* moveSquash = nullptr;
    VelmoEngine::AnimationCurve* exitCurve1 = nullptr;
    Vector2Curve* exitSquash1 = nullptr;
    VelmoEngine::AnimationCurve* exitCurve2 = nullptr;
    Vector2Curve* exitSquash2 = nullptr;
    // Shortcut to the same kind of module the contraption's stack field points at, so the handle
    // code can reach the segments directly.
    SegmentStackModule* stack = nullptr;
    XentraListRef<TouchRecord*> touches;
    bool drivesSegments = true;
    bool locked = false;
    float targetValue = 0.0f;
    float value = 0.0f;
    float maxValue = 0.0f;
    float restHeight = 0.0f;
    float startFraction = 1.0f;
    float fill = 0.0f;
    float lastPassTime = 0.0f;
    bool atLimit = false;
    int32_t segmentIndex = 0;
    // The curve in use, kept apart from defaultTargetCurve so that it can be exchanged and the
    // default still be found again. It starts null.
    VelmoEngine::AnimationCurve* targetCurve = nullptr;
    float stiffness = 100.0f;
    float damping = 10.0f;
    float restTarget = 0.0f;
    float softness = 0.0f;
    // Room for the spring values while others are in force. Save before overwriting stiffness and
    // damping; saving twice in a row would store the temporary values and lose the originals.
    float savedStiffness = 0.0f;
    float savedDamping = 0.0f;
    float velocity = 0.0f;
    VelmoEngine::Vector3 bodyBase = {};
    bool overPress = false;
    VelmoEngine::Vector3 touchOffset = {};
    float touchOffsetTime = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;

    void PlaceHandleAtRest();
    bool IsTouchNearHandle(TouchRecord* touch);
    void ReleaseAllTouches();
    OneShotSoundAsset* GrabSound();
    OneShotSoundAsset* ReleaseSound();
    void SetDrivesSegments(bool d);
    void DriveSegments() { SetDrivesSegments(true); }
    void Lock();
    void ResetHandle();
    void SetStartFraction(float f) { startFraction = f; }
    void SetTouchOffset(VelmoEngine::Vector3 offset, float seconds);
    // The list reference is tested first because it can be null, and Count must not be called on
    // it then. A null list and an empty list both give false.
    bool HasTouches() { return touches && touches.Count() > 0; }
    bool IsDrivingSegments() { return drivesSegments; }
    // Gives 0 while maxValue is 0, which avoids a division by zero before the travel is known. The
    // result is not clamped: value 1.5 with maxValue 2 gives 0.75, but value 2.2 gives 1.1, so
    // callers that need 0 to 1 must limit it themselves.
    float GetProgress() { return maxValue != 0.0f ? value / maxValue : 0.0f; }
    float GetOverPress();
    int32_t FindSegmentAtHandle();
    float HeightFraction(SpinSegment* segment);
    float TouchHeight(TouchRecord* touch);
    float SegmentLimit(int32_t i);
    // One frame of the handle with the frame time given.
    void StepHandle(float dt);

private:
    void DriveSegmentLimits(float f, float c);
    void PlaceHandle();
};

// Carries its own spring settings for the handle and replacement curves for the alignment and the
// swivel, matching fields of those modules by name and type. When such a field changes its meaning
// there, its counterpart here has to follow.
class PumpStepModule : public ContraptionStepModule
{
public:
    float strokeTarget = 0.5f;
    VelmoEngine::AnimationCurve* handleCurve = nullptr;
    // Twice the handle step's own defaults of 100 and 10, giving a stiffer and more strongly
    // damped handle while these are in force.
    float handleStiffness = 200.0f;
    float handleDamping = 20.0f;
    float handleRestTarget = 2.7f;
    Vector2Curve* segmentScaleCurve = nullptr;
    Vector2Curve* alignFillSquash = nullptr;
    Vector2Curve* alignWobble = nullptr;
    VelmoEngine::AnimationCurve* alignThreshold = nullptr;
    VelmoEngine::AnimationCurve* swivelPumpLiftCurve = nullptr;
    VelmoEngine::AnimationCurve* swivelFillCurve = nullptr;
    VelmoEngine::AnimationCurve* swivelPumpClockCurve = nullptr;
    VelmoEngine::AnimationCurve* swivelPumpBobCurve = nullptr;
    VelmoEngine::AnimationCurve* swivelEmissionCurve = nullptr;
    // A float, so it can hold part of a stroke as well as whole ones.
    float strokeCount = 0.0f;
    PooledSoundSource* loopHandle = nullptr;
    float blend = 0.0f;
    SegmentStackModule* stack = nullptr;
    float atTop = 0.0f;
    float lastFill = 0.0f;
    float savedFirstSegmentT = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnEnterState1() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;
    // Tied to state 1, so pumping is not advanced through this hook once the step has entered
    // state 2.
    void OnUpdateState1() override { UpdatePumping(); }
    void UpdateStack();
    void UpdatePumping();
    void OnLeave();
};

// Runs a fixed series of events and a timed walk. Entering state 2 goes through FinishAll, so a
// step that is cut short can still bring its events to their end before the finale takes over.
class FillStepModule : public ContraptionStepModule
{
public:
    float releaseTime = 0.0f;
    float retuneTime = 0.0f;
    float turnTime = 0.0f;
    float lookTime = 0.0f;
    float walkTime = 0.0f;
    float jetTime = 0.0f;
    float yawDelay = 0.0f;
    VelmoEngine::AnimationCurve* swivelYawCurve = nullptr;
    VelmoEngine::AnimationCurve* swivelSpinRateCurve = nullptr;
    VelmoEngine::AnimationCurve* restWobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* walkCurve = nullptr;
    VelmoEngine::AnimationCurve* handleCurve = nullptr;
    float handleStiffness = 200.0f;
    float handleDamping = 20.0f;
    float handleRestTarget = 0.5f;
    float startAngle = 90.0f;
    Vector2Curve* alignHighlightSquash = nullptr;

    // One flag per event, indexed by the number given to RunEvent, so it needs at least six
    // entries. The flags are what makes a repeated call do nothing; ResetFlags at the end of the
    // activity lets the events run again next time.
    XentraArrayRef<bool> eventDone;
    // Starts below zero because 0 is already a valid walk time; test the sign before using it on a
    // curve.
    float walkElapsed = -1.0f;
    VelmoEngine::Vector3 walkTarget = {};
    XentraArrayRef<float> savedHeights;
    VelmoEngine::Vector3 startPosition = {};
    StackingItemArea* itemArea = nullptr;
    float elapsed = 0.0f;
    float walkAngle = 0.0f;
    PooledSoundSource* loopHandle = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnEnterState1() override;
    void OnEnterState2() override { FinishAll(); }
    void OnUpdateState1() override { UpdateRunning(); }
    void OnActivityEnded() override { ResetFlags(); }
    void ResetFlags();
    void FinishAll();
    void UpdateRunning();
    // Runs event n (0 to 5) once; the jet's sound only when timed.
    void RunEvent(int32_t n, bool timed);

private:
    void UpdateWalk(float dt, float now);
};

// Spinning one segment can move others through the coupling values, and a solve timer measures how
// long the faces have been in line. Only when the countdown has run its length should the step be
// treated as solved.
class SegmentAlignmentStep : public ContraptionStepModule
{
public:
    Vector2Curve* fillSquash = nullptr;
    Vector2Curve* wobble = nullptr;
    Vector2Curve* highlightSquash = nullptr;
    VelmoEngine::AnimationCurve* threshold = nullptr;
    float highlight = 0.0f;
    float dragGain = 10.0f;
    XentraArrayRef<float> coupling;
    bool highlightOn = false;
    float solveTimer = 0.0f;
    float solveDuration = 1.5f;
    PooledSoundSource* toneHandle = nullptr;
    XentraArrayRef<SpinSegment*> segments;
    XentraArrayRef<int32_t> order;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnEnterState1() override { ShowParticles(); }
    void OnEnterState2() override { Complete(); }

    void PropagateSpin(SpinSegment* source, float x);
    // True during the countdown and also in state 2, so the answer does not drop back to false
    // when the timer is reset after completion.
    bool IsBusy() { return state == 2 || solveTimer > 0.0f; }
    // Half of the default 1.5 seconds, 0.75, gives 0.5. With a duration of 0 the answer is 1,
    // already complete, unlike the handle's GetProgress, which gives 0 for a zero maximum.
    float GetSolveProgress() { return solveDuration != 0.0f ? solveTimer / solveDuration : 1.0f; }
    SpinSegment* FindOtherAligned(SpinSegment* segment);
    void SetHighlight(bool on) { highlightOn = on; }
    void ResetSolveTimer() { solveTimer = 0.0f; }
    void ShowParticles();
    void Complete();
    // One frame of the alignment test with the frame time given.
    void UpdateAlignment(float dt);
};

// Wakes the creatures on entering state 1, checks on them during it and parks the items on
// entering state 2. trioDone and finished are separate flags, so the creatures being done and the
// step being finished can fall in different frames.
class FinaleStep : public ContraptionStepModule
{
public:
    VelmoEngine::AnimationCurve* raiseCurve = nullptr;
    VelmoEngine::AnimationCurve* raiseTiltCurve = nullptr;
    bool finished = false;
    bool trioDone = false;
    CreatureTrio* trio = nullptr;
    StackingItemArea* stackingArea = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnEnterState1() override { WakeTrio(); }
    void OnUpdateState1() override { CheckTrio(); }
    void OnEnterState2() override { ParkItems(); }
    void OnActivityEnded() override;
    void WakeTrio();
    void CheckTrio();
    void ParkItems();
    void UpdateFinish();
    void Finish();
};

// The closing show: the creatures eat the containers they hold while it
// runs; when its time is up the containers left are reset and hidden.
class ItemClearStep : public TimedShowStep
{
public:
    void OnEnterState2() override;
    void ClearItems();
    // Declared without override, so it is certain to be found only through an ItemClearStep
    // pointer, such as the activity's closingStep.
    bool AcceptsInput() { return false; }
};

// A room character whose completion is a plain flag: finished as soon as it
// is shown, so its step passes on at once; its completion places the free
// items of the room's activity tray into their creatures, and hiding it
// clears the flag for the next run.
class FlagRoomCharacter : public RoomCharacter
{
public:
    // False before the first show, true from OnShown until OnHidden, then false again. Showing
    // twice leaves it true, but a run that ends without OnHidden would leave IsFinished true for
    // the next one.
    bool done = false;

    void OnShown() override { SetDone(); }
    void OnCompleted() override { PlaceTrayItems(); }
    void OnHidden() override { ClearDone(); }
    bool IsFinished() override { return done; }
    void SetDone() { done = true; }
    void ClearDone() { done = false; }
    void PlaceTrayItems();
};

// The contraption's effects in the room effect set's contraption record.
VelmoEngine::ParticleSystem* ContraptionCelebration();
VelmoEngine::ParticleSystem* ContraptionSparkle();

// The sound table, before the room sound library that holds it.
void RegisterContraptionSoundClasses(XentraImage* image);
void RegisterContraptionClasses(XentraImage* image);
} // namespace Game
