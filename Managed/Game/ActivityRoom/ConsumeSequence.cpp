/*
 * Runs one item's use at a target as a state machine advanced once per update. Prepare measures
 * the curves and stores the visual's start pose, so it must come before Begin and Reset. Begin
 * records where the owner starts, and Step then moves the owner, poses the visual and swaps stage
 * meshes from a few timers that count while they are not negative. In touch mode the touch handler
 * sets tap flags that StepTaps turns into progress; otherwise progress grows with time. Finish
 * arms a short delay and a wobble, and Reset restores the stored pose for another run.
 */
#include "Managed/Game/ActivityRoom/ConsumeSequence.h"

#include <cmath>

#include "Managed/Game/ActivityRoom/RoomEffectSet.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

namespace
{
namespace consume_sequence_local
{
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(curve, t); }
} // namespace consume_sequence_local

// The world root's main camera is preferred; without a root, or with that camera gone, the touch
// input's camera serves. Sound panning and hit testing both come here, so they agree on the view.
VelmoEngine::Camera* RootCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root && Object::op_Implicit(root->mainCamera) ? root->mainCamera : TouchInputCamera();
}
} // namespace

void ConsumeSequenceModule::Ctor()
{
    // Step advances a timer while it is 0 or more, so -1 is what keeps it switched off. Starting
    // these at 0 would set them running as soon as the state leaves 0.
    elapsed = settleElapsed = progress = tapProgress = finishTimer = finishDelay = -1.0f;
    burstHeight = 1.0f;
    burstPeriod = 2.0f;
    soundOnFirstProgress = true;
}

void ConsumeSequenceModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    Prepare();
}

void ConsumeSequenceModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    Step();
}

// Stores what later calls take for granted. Begin uses fillStartPosition and Reset uses the
// visual's start pose and baseMesh with no check of their own, so neither may run before this.
void ConsumeSequenceModule::Prepare()
{
    approachDuration = Required(approachPath)->get_Duration();
    settleDuration = Mathf::Max(Required(settleOffsetCurve)->get_Duration(), Required(settleRotationCurve)->get_Duration());
    tapCurveEnd = CurveGetEndTime(tapCurve);
    hitCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(Required(owner)));
    Required(visual);
    visualStartScale = visual->get_localScale();
    visualStartPosition = visual->get_localPosition();
    visualStartRotation = visual->get_localRotation();
    // Drawn once per item and kept over resets: automatic progress starts up to 0.1 late and runs
    // at 85 to 115 percent speed, so items begun together drift apart.
    progressOffset = VelmoEngine::Random::Range(0.0f, 0.1f);
    speedFactor = VelmoEngine::Random::Range(0.85f, 1.15f);
    if (Object::op_Inequality(stageMeshFilter, nullptr))
    {
        // One filter may serve as both base and stage display. It is hidden here just when the two
        // differ, or the untouched item would vanish.
        if (stageMeshFilter != baseMeshFilter)
            stageMeshFilter->get_gameObject()->SetActive(false);
        // Read before StepStages puts a stage mesh into the filter, so that Reset has the
        // untouched mesh to give back.
        baseMesh = stageMeshFilter->get_sharedMesh();
    }
    ActivityRoomContent* room = ActivityRoomContentRequire();
    burstParticles = Required(room->effectSet)->GetBurstEffect(effectKind);
    fillStartPosition = Required(fillMarker)->get_localPosition();
}

// Starts a run from wherever the owner stands now. The target is read again in each Step, so it
// may move during the approach.
void ConsumeSequenceModule::Begin(VelmoEngine::Transform* newTarget, bool automatic)
{
    state = 1;
    elapsed = 0.0f;
    target = newTarget;
    stageIndex = 0;
    touchMode = !automatic;
    startLocalScale = ownerTransform->get_localScale();
    startPosition = ownerTransform->get_position();
    startRotation = ownerTransform->get_rotation();
    // -1 means that no tap threshold has been crossed, which makes StepTaps count from a base of
    // 0.
    thresholdIndex = -1;
    // Reset leaves the marker where the stages lowered it, so a new run raises it again here.
    fillMarker->set_localPosition(fillStartPosition);
    // Begun again without a reset: the handler of the earlier run goes, or
    // it would go on taking touches on the item after the next reset.
    StopListening();
    if (touchMode)
    {
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
        TouchInputAddHandler(touchHandler, TouchPriority::Entry(3) + 10);
    }
    if (Object::op_Implicit(burstParticles))
        burstParticles->get_gameObject()->SetActive(true);
}

// State 4 does not stop Step: it goes on counting finishDelay down and then plays the wobble. The
// random delay of 0 to 0.2 and speed of 0.9 to 1.1 keep items finished in the same frame from
// wobbling in step.
void ConsumeSequenceModule::Finish()
{
    state = 4;
    finishDelay = VelmoEngine::Random::Range(0.0f, 0.2f);
    finishSpeed = VelmoEngine::Random::Range(0.9f, 1.1f);
    StopEffect(burstParticles);
}

void ConsumeSequenceModule::Reset()
{
    state = 0;
    finishTimer = progress = settleElapsed = elapsed = -1.0f;
    // A finish armed before the reset never starts: not in the next run.
    finishDelay = -1.0f;
    tapActive = false;
    visual->set_localRotation(visualStartRotation);
    visual->set_localScale(visualStartScale);
    visual->set_localPosition(visualStartPosition);
    visual->get_gameObject()->SetActive(true);
    if (Object::op_Implicit(stageMeshFilter))
    {
        stageMeshFilter->set_mesh(baseMesh);
        // With two filters the base one is shown again and the stage one hidden, the reverse of
        // what StepStages did at its first stage.
        if (stageMeshFilter != baseMeshFilter)
        {
            Required(baseMeshFilter)->get_gameObject()->SetActive(true);
            stageMeshFilter->get_gameObject()->SetActive(false);
        }
        else
            stageMeshFilter->get_gameObject()->SetActive(true);
    }
    if (touchMode)
    {
        StopListening();
        if (currentTouch)
            EndTouch(currentTouch);
    }
}

void ConsumeSequenceModule::StopListening()
{
    if (touchHandler)
        TouchInputRemoveHandler(touchHandler);
    // Cleared after the removal, so a second call finds nothing to remove and does no harm.
    touchHandler = nullptr;
}

// Reads and clears the flag in one go, so a caller that polls sees a tap once. Several taps
// between two polls count as one.
bool ConsumeSequenceModule::TakeTapped()
{
    const bool was = tapped;
    tapped = false;
    return was;
}

// Does nothing while a step is running, so quick taps do not queue up or restart the hold time.
void ConsumeSequenceModule::StartTapStep()
{
    if (tapActive)
        return;
    tapActive = true;
    tapped = true;
    tapHoldTimer = 1.0f;
}

// Moves progress along tapCurve while the item is held or a tap step is active, and returns true
// in the frame in which a threshold is crossed. The last crossed threshold is the base: with
// thresholds 1 and 2, the first step climbs from 0 until it passes 1, and the next one climbs from
// 1.
bool ConsumeSequenceModule::StepTaps(float dt)
{
    const int32_t count = static_cast<int32_t>(tapThresholds.Length());
    const float base = count > 0 && thresholdIndex >= 0 ? tapThresholds.Data()[thresholdIndex] : 0.0f;
    const bool holding = currentTouch ? true : tapActive;
    // Without thresholds nothing else would end a tap step, so it runs out by time, one second
    // after StartTapStep.
    if (count == 0)
    {
        if (tapHoldTimer > 0.0f)
            tapHoldTimer -= dt;
        if (tapHoldTimer <= 0.0f)
            tapActive = false;
    }
    tapProgress = Mathf::MoveTowards(tapProgress, holding ? tapCurveEnd : 0.0f, (holding ? 1.0f : 2.0f) * dt);
    bool stepped = false;
    if (holding)
    {
        progress = base + consume_sequence_local::Sample(tapCurve, tapProgress);
        if (count > 0 && thresholdIndex < count - 1 && progress > tapThresholds.Data()[thresholdIndex + 1])
        {
            // Setting tapProgress to 0 restarts the curve from the new base, and also lets
            // PlayStepEffects through, which stays silent in touch mode while tapProgress is not
            // 0.
            ++thresholdIndex;
            tapProgress = 0.0f;
            tapActive = false;
            stepped = true;
        }
        tapStepProgress = progress;
    }
    else
    {
        // Let go before the next threshold, progress slides back to the last one crossed; steps
        // already won are kept.
        progress = Mathf::Lerp(progress, base, 10.0f * dt);
        tapProgress = 0.0f;
    }
    return stepped;
}

// Advances by at most one stage per call and returns true if it did. Needs a stage filter and a
// stage left; an absent or empty stage list makes it do nothing.
bool ConsumeSequenceModule::StepStages(float b)
{
    const int32_t count = stages ? stages.Count() : 0;
    if (!Object::op_Implicit(stageMeshFilter) || stageIndex >= count)
        return false;
    // Progress counts at a quarter of its value here: a stage threshold of 0.5 is passed once b is
    // above 2.
    const bool byProgress = b * 0.25f > Required(stages.At(stageIndex))->threshold;
    // In touch mode a crossed tap threshold also makes a stage due. After the first crossing
    // thresholdIndex is 0 while stageIndex is still 0, and 0 differs from 0 + 1, so stage 0 is
    // shown; stageIndex then becomes 1 and the two agree again.
    const bool due = touchMode ? (stageIndex != thresholdIndex + 1 || byProgress) : byProgress;
    if (!due)
        return false;
    // The last stage hides the mesh rather than showing its own. It also keeps a list of one stage
    // away from the division by count - 1 below.
    if (stageIndex == count - 1)
        stageMeshFilter->get_gameObject()->SetActive(false);
    else
    {
        stageMeshFilter->set_sharedMesh(stages.At(stageIndex)->mesh);
        // The marker sinks in equal parts of one unit: with four stages, stage 1 puts it a third
        // of a unit below its start and stage 2 two thirds.
        const float sink = Mathf::Lerp(0.0f, 1.0f, static_cast<float>(stageIndex) / static_cast<float>(count - 1));
        fillMarker->set_localPosition(fillStartPosition + Vector3::downVector * sink);
        if (stageMeshFilter != baseMeshFilter)
        {
            Required(baseMeshFilter)->get_gameObject()->SetActive(false);
            if (stageIndex == 0)
                stageMeshFilter->get_gameObject()->SetActive(true);
        }
    }
    ++stageIndex;
    return true;
}

// The order inside matters: timers first, then the state change, taps, the owner's flight, the
// visual's pose and last the stages, so a threshold crossed by a tap shows its stage in the same
// frame.
void ConsumeSequenceModule::Step()
{
    if (state == 0)
        return;
    const float dt = VelmoEngine::Time::get_deltaTime();
    if (elapsed >= 0.0f)
        elapsed += dt;
    if (settleElapsed >= 0.0f)
        settleElapsed += dt;
    if (progress >= 0.0f)
        progress += dt * (touchMode ? 1.0f : speedFactor);
    // Armed at or counted down to exactly 0, the delay still runs out: the
    // wobble must not wait for ever.
    if (finishDelay >= 0.0f)
    {
        finishDelay -= dt;
        if (finishDelay < 0.0f)
        {
            // In touch mode the finish sound is left out once all the stages have been shown. An
            // item without stages still gets it.
            if (touchMode && (!stages || stages.Count() == 0 || stageIndex < stages.Count()))
                PlaySoundAt(finishSound, 1.0f);
            finishTimer = 0.0f;
        }
    }
    if (finishTimer >= 0.0f)
        finishTimer += dt * finishSpeed;

    // Automatic runs wait out autoStartDelay, during which h is negative. With a delay of 0.5 and
    // an approach of 1, state 2 begins once elapsed passes 0.7 and state 3 once it passes 1.5.
    const float h = touchMode ? elapsed : elapsed - autoStartDelay;
    bool justConsuming = false;
    if (state == 1 && h > 0.2f * approachDuration)
    {
        state = 2;
        settleElapsed = 0.0f;
    }
    else if (state == 2 && h > approachDuration && !touchMode)
    {
        state = 3;
        progress = 0.0f;
        justConsuming = true;
    }
    bool stepped = false;
    // Taps made earlier wait: tapActive stays set, and the step is played once half the approach
    // time has gone by.
    if (touchMode && !justConsuming && elapsed > 0.5f * approachDuration)
        stepped = StepTaps(dt);

    Required(target);
    const VelmoEngine::Vector2 path = approachPath->Evaluate(h, 1.0f);
    // The path's x value drives both ground axes and its y value the height alone, which is what
    // bends the flight into an arc.
    ownerTransform->set_position(Vector3LerpPerAxis(startPosition, target->get_position(), Vector3{path.x, path.y, path.x}));
    ownerTransform->set_rotation(Quaternion::LerpUnclamped(startRotation, target->get_rotation(), consume_sequence_local::Sample(approachRotationCurve, h)));

    float b = progress;
    Vector3Curve* offsetCurve = consumeOffsetCurve;
    Vector3Curve* rotationCurve = consumeRotationCurve;
    Vector3Curve* scaleCurve = consumeScaleCurve;
    if (!touchMode)
    {
        // The item's own offset and the set delay hold consumption back: with 0.05 and 0.2, b runs
        // from -0.25 and reaches 0 when progress is 0.25.
        b = progress - (progressOffset + progressDelay);
        if (curveOverride && curveOverride->enabled)
        {
            offsetCurve = curveOverride->offsetCurve;
            rotationCurve = curveOverride->rotationCurve;
            scaleCurve = curveOverride->scaleCurve;
        }
        if (state == 3)
        {
            // True in the one frame in which b passes from below 0 to 0 or more, so the opening
            // effect is not repeated.
            if (b >= 0.0f && lastProgress < 0.0f && soundOnFirstProgress)
                PlayStepEffects();
            // A burst plays when b enters another period. With a period of 2, going from 1.9 to
            // 2.1 changes the whole part from 0 to 1; truncation maps -0.1 and 0.1 both to 0, so
            // passing zero sets off none here.
            if (std::trunc(lastProgress / burstPeriod) != std::trunc(b / burstPeriod))
                PlayBurst();
            lastProgress = b;
        }
    }
    // The pose is built anew from the stored start values in each frame, with the settle and
    // consume curves added on top, so no error builds up over time.
    visual->set_localPosition(visualStartPosition + Required(settleOffsetCurve)->Evaluate(settleElapsed, 1.0f) +
                              Required(offsetCurve)->Evaluate(b, 1.0f));
    visual->set_localRotation(visualStartRotation * (Quaternion::EulerVector(settleRotationCurve->Evaluate(settleElapsed, 1.0f)) *
                                                     Quaternion::EulerVector(Required(rotationCurve)->Evaluate(b, 1.0f))));
    Vector3 scale = visualStartScale + Required(scaleCurve)->Evaluate(b, 1.0f);
    if (finishWobble)
    {
        const VelmoEngine::Vector2 wobble = finishWobble->Evaluate(finishTimer, 1.0f);
        AddSquashStretch(scale, wobble.x, wobble.y);
    }
    if (StepStages(b))
        stepped = true;
    visual->set_localScale(scale * consume_sequence_local::Sample(consumeScaleFactorCurve, b));
    // Once shrunk below a hundredth the visual is switched off; Reset switches it on again.
    if (visual->get_localScale().y < 0.01f && visual->get_gameObject()->get_activeSelf())
        visual->get_gameObject()->SetActive(false);
    if (stepped && Object::op_Implicit(burstParticles))
        PlayStepEffects();
}

void ConsumeSequenceModule::PlaySoundAt(OneShotSoundAsset* sound, float volume)
{
    VelmoEngine::Camera* camera = RootCamera();
    const float pan = camera ? SoundPanFromWorldPoint(camera, ownerTransform->get_position()) : 0.0f;
    SoundPlay(sound, pan, volume, -1.0f);
}

void ConsumeSequenceModule::PlayStepEffects()
{
    // Silent when idle, from Finish onwards and, in touch mode, in the middle of a tap step.
    // tapProgress also starts at -1, so touches early in a first approach make no sound here.
    if (state == 0 || finishTimer >= 0.0f || finishDelay >= 0.0f || (touchMode && tapProgress != 0.0f))
        return;
    PlaySoundAt(touchMode ? tapSound : autoSound, touchMode ? 1.0f : 0.5f);
    PlayBurst();
}

void ConsumeSequenceModule::PlayBurst()
{
    if (!Object::op_Implicit(burstParticles) || !Object::op_Implicit(target))
        return;
    // The burst appears above the target along the target's own up axis, so a tilted target tilts
    // the offset too.
    VelmoEngine::Transform::Of(burstParticles)->set_position(target->get_position() + target->get_up() * burstHeight);
    PlayEffect(burstParticles);
}

// Follows one touch at a time: while currentTouch is set, new touches are passed over and the call
// just watches for the end of the followed one.
void ConsumeSequenceModule::OnTouches(XentraList* list)
{
    if (currentTouch)
    {
        if (currentTouch->phase == TouchRecord::kEnded)
            EndTouch(currentTouch);
        return;
    }
    XentraListRef<TouchRecord*> touches{list};
    int32_t from = 0;
    while (TouchRecord* t = FindBeganTouch(touches, [this](TouchRecord* r) { return TouchIsOnObject(r); }, &from))
    {
        currentTouch = t;
        // Claiming the touch marks it as taken for other code that checks the flag.
        t->claimed = true;
        // Must come before StartTapStep's progress is counted, while tapProgress can still be 0;
        // later in the step the effect would be held back.
        PlayStepEffects();
        StartTapStep();
    }
}

void ConsumeSequenceModule::EndTouch(TouchRecord* touch)
{
    // A short touch starts a tap step on release as well, which matters if the step begun on the
    // press has already ended.
    if (TouchIsTap(touch))
        StartTapStep();
    currentTouch = nullptr;
}

// The touch is projected onto the plane through the middle of the collider's bounds and hits
// within one unit of the box. A point 0.6 and 0.7 outside on two axes gives 0.85 and hits; 0.8 and
// 0.8 gives 1.28 and misses. Inside the box the distance is 0.
bool ConsumeSequenceModule::TouchIsOnObject(TouchRecord* touch)
{
    VelmoEngine::Bounds bounds = Required(hitCollider)->get_bounds();
    VelmoEngine::Camera* camera = RootCamera();
    const Vector3 point = TouchToWorldPointAtZWithCamera(touch, camera, bounds.center.z);
    return (point - bounds.ClosestPoint(point)).get_sqrMagnitude() < 1.0f;
}

void RegisterConsumeSequenceClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Fields with these flags are worked out by Prepare, Begin or Step and are not serialized; the
    // rest hold the item's set-up. Begin names OnTouches by the same string as its entry below, so
    // keep the two alike.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ConsumeStage, XentraObject>(image, "", "ConsumeStage", record)
        .Field("mesh", &ConsumeStage::mesh)
        .Field("threshold", &ConsumeStage::threshold);
    XentraClassBuilder<ConsumeCurveOverride, XentraObject>(image, "", "ConsumeCurveOverride", record)
        .Field("enabled", &ConsumeCurveOverride::enabled)
        .Field("offsetCurve", &ConsumeCurveOverride::offsetCurve)
        .Field("rotationCurve", &ConsumeCurveOverride::rotationCurve)
        .Field("scaleCurve", &ConsumeCurveOverride::scaleCurve);
    using M = ConsumeSequenceModule;
    XentraClassBuilder<M, BehaviourModule>(image, "", "ConsumeSequenceModule")
        .Field("target", &M::target)
        .Field("visual", &M::visual)
        .Field("fillMarker", &M::fillMarker)
        .Field("hitCollider", &M::hitCollider)
        .Field("autoStartDelay", &M::autoStartDelay)
        .Field("approachPath", &M::approachPath)
        .Field("approachRotationCurve", &M::approachRotationCurve)
        .Field("elapsed", &M::elapsed, hidden)
        .Field("approachDuration", &M::approachDuration, hidden)
        .Field("settleOffsetCurve", &M::settleOffsetCurve)
        .Field("settleRotationCurve", &M::settleRotationCurve)
        .Field("settleElapsed", &M::settleElapsed, hidden)
        .Field("settleDuration", &M::settleDuration, hidden)
        .Field("consumeOffsetCurve", &M::consumeOffsetCurve)
        .Field("consumeRotationCurve", &M::consumeRotationCurve)
        .Field("consumeScaleCurve", &M::consumeScaleCurve)
        .Field("consumeScaleFactorCurve", &M::consumeScaleFactorCurve)
        .Field("effectKind", &M::effectKind)
        .Field("burstHeight", &M::burstHeight)
        .Field("burstParticles", &M::burstParticles, hidden)
        .Field("baseMeshFilter", &M::baseMeshFilter)
        .Field("stageMeshFilter", &M::stageMeshFilter)
        .Field("stages", &M::stages)
        .Field("baseMesh", &M::baseMesh, hidden)
        .Field("stageIndex", &M::stageIndex, hidden)
        .Field("speedFactor", &M::speedFactor, hidden)
        .Field("progressOffset", &M::progressOffset, hidden)
        .Field("progressDelay", &M::progressDelay)
        .Field("curveOverride", &M::curveOverride)
        .Field("tapCurve", &M::tapCurve)
        .Field("tapThresholds", &M::tapThresholds)
        .Field("progress", &M::progress, hidden)
        .Field("tapProgress", &M::tapProgress, hidden)
        .Field("tapCurveEnd", &M::tapCurveEnd, hidden)
        .Field("tapStepProgress", &M::tapStepProgress, hidden)
        .Field("thresholdIndex", &M::thresholdIndex, hidden)
        .Field("finishWobble", &M::finishWobble)
        .Field("finishTimer", &M::finishTimer, hidden)
        .Field("tapSound", &M::tapSound)
        .Field("autoSound", &M::autoSound)
        .Field("finishSound", &M::finishSound)
        .Field("burstPeriod", &M::burstPeriod)
        .Field("soundOnFirstProgress", &M::soundOnFirstProgress)
        .Field("lastProgress", &M::lastProgress, hidden)
        .Field("state", &M::state, hidden)
        .Field("startPosition", &M::startPosition, hidden)
        .Field("startRotation", &M::startRotation, hidden)
        .Field("startLocalScale", &M::startLocalScale, hidden)
        .Field("visualStartPosition", &M::visualStartPosition, hidden)
        .Field("visualStartRotation", &M::visualStartRotation, hidden)
        .Field("visualStartScale", &M::visualStartScale, hidden)
        .Field("touchMode", &M::touchMode, hidden)
        .Field("tapActive", &M::tapActive, hidden)
        .Field("tapHoldTimer", &M::tapHoldTimer, hidden)
        .Field("currentTouch", &M::currentTouch, hidden)
        .Field("tapped", &M::tapped, hidden)
        .Field("finishDelay", &M::finishDelay, hidden)
        .Field("finishSpeed", &M::finishSpeed, hidden)
        .Field("fillStartPosition", &M::fillStartPosition, hidden)
        .Field("touchHandler", &M::touchHandler, hidden)
        .Constructor(&M::Ctor)
        .Method("OnBeginHook", &M::OnBeginHook, slot)
        .Method("OnUpdateHook", &M::OnUpdateHook, slot)
        .Method("Begin", &M::Begin)
        .Method("Finish", &M::Finish)
        .Method("Reset", &M::Reset)
        .Method("IsFinished", &M::IsFinished)
        .Method("TakeTapped", &M::TakeTapped)
        .Method("StartTapStep", &M::StartTapStep)
        .Method("OnTouches", &M::OnTouches)
        .Method("TouchIsOnObject", &M::TouchIsOnObject)
        .Method("EndTouch", &M::EndTouch)
        .Method("PlayStepEffects", &M::PlayStepEffects)
        .Method("PlayBurst", &M::PlayBurst);
}
} // namespace Game
