/*
 * Drives a character's body scale from touches and turns it into a finish once enough steps are
 * reached. OnTouchBegan raises the step and starts a growth, then UpdateActive runs one of four
 * phases per call, by priority: finish squash, growth, held finger, relaxing. The phases share the
 * timers, where a negative finishTimer or growTimer means that phase is off and 0 or more means it
 * is running. They leave their result in size, which UpdateActive writes to the body after
 * updating the tints. Begin has to run first, because it reads the durations, base scale, material
 * and property ids the rest relies on.
 */
#include "Managed/Game/ActivityRoom/InflatingCharacter.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Both names have to match properties of the body's shader, since Begin looks up the ids by these
// strings.
const char* const InflatingCharacter::kHeightTintProperty = "_InflateHeight";
const char* const InflatingCharacter::kStepTintProperty = "_InflateStep";

namespace
{
namespace inflating_character_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Eval(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
} // namespace inflating_character_local
// PitchFromSemitones takes whole semitones, so a curve value is rounded first, halves away from
// zero: 2.5 gives 3 and -2.5 gives -3.
float Pitch(float semitones) { return PitchFromSemitones(static_cast<int32_t>(std::lround(semitones))); }
namespace inflating_character_local
{
// The curve's x drives width and depth alike and its y drives height, so (1.2, 0.8) becomes (1.2,
// 0.8, 1.2). The finish and wobble curves are used as factors, where 1 is neutral, but fullSquash
// is added to the size, where 0 is neutral.
Vector3 Squash(Vector2Curve* curve, float t)
{
    const VelmoEngine::Vector2 v = Required(curve)->Evaluate(t, 1.0f);
    return Vector3{v.x, v.y, v.x};
}
Vector3 Times(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
} // namespace inflating_character_local
} // namespace

// Both timers start at -1, since 0 would already count as a running phase and UpdateActive would
// enter it on its first call.
void InflatingCharacter::Ctor()
{
    RoomCharacter::Ctor();
    finishDelay = 1.0f;
    finishTimer = -1.0f;
    growTimer = -1.0f;
    relaxSpeed = 1.0f;
    baseScale = size = Vector3{1.0f, 1.0f, 1.0f};
}

// Requires the body, its renderer and the growth, wobble, finish and size curves to be assigned.
// The durations are cached here, so a curve changed later keeps its old length.
void InflatingCharacter::Begin()
{
    RoomCharacter::Begin();
    growDuration = Required(growCurve)->get_Duration();
    wobbleDuration = Required(wobbleCurve)->get_Duration();
    finishDuration = Required(finishSquash)->get_Duration();
    // The scale the body has at this moment becomes the unit for every step size, so nothing may
    // have scaled it before this runs.
    baseScale = size = Required(body)->get_localScale();
    material = Required(bodyRenderer)->get_material();
    heightPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kHeightTintProperty));
    stepPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kStepTintProperty));
    // The last key's value; a curve without keys gives 0.
    sizeRange = CurveGetEndValue(Required(sizeByStep));
}

// The share of steps taken, used as the time at which the step curves are read: step 3 of 4 gives
// 0.75. A stepCount of 0 or less gives 0 instead of dividing.
float InflatingCharacter::StepProgress() { return stepCount > 0 ? static_cast<float>(step) / static_cast<float>(stepCount) : 0.0f; }

void InflatingCharacter::OnShown()
{
    Required(body)->get_gameObject()->SetActive(true);
    // A show after a finished one starts unfinished: its step would
    // otherwise complete on its first frame.
    finishing = finished = false;
    // Drops a finish squash that was cut short. The step and the growth timers are kept;
    // OnCompleted is the method that clears those.
    finishTimer = -1.0f;
}

void InflatingCharacter::OnHidden()
{
    Required(body)->get_gameObject()->SetActive(false);
    // OnTouchBegan ignores new touches while one is held, so a touch whose end is not reported
    // after hiding would block the character for good.
    heldTouch = nullptr;
}

// Takes the character back to step 0 and its base scale. The finishing and finished flags stay
// set, so IsFinished still answers true and Finish does nothing until OnShown clears them.
void InflatingCharacter::OnCompleted()
{
    finishTimer = growTimer = -1.0f;
    relaxTimer = fullTimer = 0.0f;
    step = 0;
    scaleOffset = Vector3{0.0f, 0.0f, 0.0f};
    stepTint = 0.0f;
    if (Object::op_Implicit(material))
    {
        material->SetFloatID(heightPropertyId, 0.0f);
        material->SetFloatID(stepPropertyId, 0.0f);
    }
    size = baseScale;
    Required(body)->set_localScale(baseScale);
    // With both timers already negative this call can enter neither the finish nor the growth
    // phase. It also sets the tints again, this time from their curves at step 0.
    UpdateActive();
}

// Takes one finger at a time and turns each accepted touch into one step. A touch during the
// finish squash still counts and sounds, but the finish phase keeps control of the size.
void InflatingCharacter::OnTouchBegan(TouchRecord* touch)
{
    if (heldTouch || !touch)
        return;
    // The finger's point at depth 0, measured in full to the body, which
    // stands deeper in the room.
    const Vector3 centre = Required(body)->get_position();
    // The depth uses up part of the reach: for a body 3 units deep, a finger 4 units to the side
    // is exactly 5 away and is refused.
    if (Vector3::Distance(TouchToWorldPointAtZ(touch, 0.0f), centre) >= 5.0f)
        return;
    touch->claimed = true;
    heldTouch = touch;
    // The last step is the full size: touches past it add nothing.
    step = std::min(step + 1, std::max(stepCount, 1));
    // Restarting the timer at full size does not touch fullTimer, so more touches there cannot put
    // off the finish.
    growTimer = 0.0f;
    // Growth starts from the scale on screen rather than from the previous step's size, so a touch
    // in the middle of a growth or a shrink causes no jump.
    growFrom = body->get_localScale();
    // The step has to be raised before this line and the pitch below, as both read the new
    // progress: the second touch of 4 steps reads the curves at 0.5.
    growTo = baseScale * inflating_character_local::Eval(sizeByStep, StepProgress());
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    const float pitch = Pitch(inflating_character_local::Eval(pitchByStep, StepProgress()));
    SoundPlay(library ? library->inflaterStepA : nullptr, 0.0f, -1.0f, pitch);
    SoundPlay(library ? library->inflaterStepB : nullptr, 0.0f, -1.0f, pitch);
    // Taken at the body's depth, unlike the reach test above, because UpdateActive moves this
    // point toward a finger position projected to that same depth.
    stretchPoint = TouchToWorldPointAtZ(touch, centre.z);
}

// Other fingers may end while one is held, so only the held record releases it.
void InflatingCharacter::OnTouchEnded(TouchRecord* touch)
{
    if (touch == heldTouch)
        heldTouch = nullptr;
}

// Starts the finish once per show. The guard matters because UpdateActive calls this on every
// growth frame after fullTimer has passed finishDelay, also after the squash has ended, and each
// call would otherwise replay the sound and reward.
void InflatingCharacter::Finish()
{
    if (finishing)
        return;
    finishing = true;
    finishTimer = 0.0f;
    // The squash multiplies this frozen size. Multiplying the running size instead would compound
    // the factor frame after frame.
    finishSize = size;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    SoundPlay(library ? library->inflaterFinish : nullptr, 0.0f, -1.0f, -1.0f);
    const Vector3 p = Required(rewardPoint)->get_position();
    PlayRewardEffect(p.x, p.y, p.z);
}

// Advances the phase that has priority, then writes tints and scale. Phases that do not set size
// leave the last one standing, so the body holds its shape while a finger is held or the relax
// delay runs.
void InflatingCharacter::UpdateActive()
{
    const float dt = inflating_character_local::Dt();
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    Transform* t = Required(body);
    if (finishTimer >= 0.0f)
    {
        finishTimer += dt;
        size = inflating_character_local::Times(finishSize, inflating_character_local::Squash(finishSquash, finishTimer));
        // The finish is reported only after the whole squash has played. A scene without a camera
        // rig just skips the shake.
        if (finishTimer > finishDuration)
        {
            if (CameraRig* rig = VelmoEngine::Generic::FindObjectOfType<CameraRig>())
                rig->StartShake(0.25f, 50.0f, 0.5f);
            finishTimer = -1.0f;
            finished = true;
        }
    }
    else if (growTimer >= 0.0f)
    {
        growTimer += dt;
        const VelmoEngine::Vector2 k = Required(growCurve)->Evaluate(growTimer, 1.0f);
        // Width and height follow separate channels of the curve, so one can run ahead of the
        // other. Growing from 1 to 1.4, a channel at 0.5 gives 1.2.
        size = Vector3LerpPerAxis(growFrom, growTo, Vector3{k.x, k.y, k.x});
        if (step >= stepCount)
        {
            size = size + inflating_character_local::Squash(fullSquash, growTimer);
            // Counts from the touch that reached full size, so finishDelay includes the growth
            // itself: with a delay of 1, the finish starts about one second after that touch.
            fullTimer += dt;
            if (fullTimer > finishDelay)
                Finish();
        }
        // At full size the grow branch runs on until the finish takes over.
        if (growTimer > growDuration && step < stepCount)
        {
            // Hands over to the held or relaxing phase. The shrink rate and idle pitch are read
            // once for the step reached here and stay the same while the step falls.
            growTimer = -1.0f;
            relaxSpeed = inflating_character_local::Eval(speedByStep, StepProgress());
            stepSemitones = inflating_character_local::Eval(idleSoundFactor, StepProgress());
            relaxDelay = 0.5f;
        }
    }
    else if (heldTouch)
    {
        // This phase moves stretchPoint and plays the loop; it does not change size. The finger's
        // pull is limited to 4 units from the centre.
        Vector3 finger = TouchToWorldPointAtZ(heldTouch, t->get_position().z);
        const Vector3 centre = t->get_position();
        Vector3 offset = finger - centre;
        if (offset.get_magnitude() > 4.0f)
            finger = centre + offset.get_normalized() * 4.0f;
        // The point follows at 3 units per second, so d is how far it still lags. A larger lag
        // makes the loop louder and slightly higher, and once the point has caught up the loop is
        // no longer requested.
        stretchPoint = Vector3::MoveTowards(stretchPoint, finger, dt * 3.0f);
        const float d = Vector3::Distance(stretchPoint, finger);
        if (d > 0.0f)
        {
            // Scales the 4 unit limit to 1: a point 2 units above the centre gives 0.5, halfway
            // between the pitches for -5 and 5 semitones.
            const float height = (stretchPoint.y - centre.y) * 0.25f;
            const float pitch = Mathf::Lerp(PitchFromSemitones(-5), PitchFromSemitones(5), height) + Mathf::Lerp(-0.01f, 0.05f, d);
            stretchLoop = SoundPlayLoopFaded(library ? library->inflaterStretchLoop : nullptr, stretchLoop, 0.0f, Mathf::Lerp(0.5f, 1.0f, d),
                                             pitch);
        }
    }
    else
    {
        // Counts down only in this phase, so the half second set after a growth begins when the
        // finger is lifted.
        relaxDelay -= dt;
        if (relaxDelay < 0.0f)
        {
            // relaxSpeed divides, so a larger value shrinks more slowly: at 2, a frame of 0.02
            // adds 0.01. Zero or less stops the wobble from advancing.
            relaxTimer += relaxSpeed > 0.0f ? dt / relaxSpeed : 0.0f;
            size = inflating_character_local::Times(baseScale * inflating_character_local::Eval(sizeByStep, StepProgress()), inflating_character_local::Squash(wobbleCurve, relaxTimer));
            // Gives up each step whose full size is now above the actual width. With sizes 1, 1.2
            // and 1.4 for steps 0 to 2, a width of 1.25 drops step 2 and stops at step 1. The
            // small margin keeps rounding from costing a step while the wobble factor is 1.
            while (step >= 1 && size.x < baseScale.x * inflating_character_local::Eval(sizeByStep, StepProgress()) - 1e-4f)
                --step;
            if (relaxTimer < wobbleDuration)
                idleLoop = SoundPlayLoopFaded(library ? library->inflaterIdleLoop : nullptr, idleLoop, 0.0f, 1.0f, Pitch(stepSemitones));
        }
        fullTimer = 0.0f;
    }
    if (Object::op_Implicit(material))
    {
        // Reads the curve at the growth in width divided by the size curve's end value: base 1,
        // width 1.3 and end value 1.5 read it at 0.2.
        material->SetFloatID(heightPropertyId, sizeRange != 0.0f ? inflating_character_local::Eval(tintByHeight, (size.x - baseScale.x) / sizeRange) : 0.0f);
        // This divides by stepCount - 1, unlike StepProgress: with 5 steps, step 2 reads the tint
        // curve at 0.5 and step 4 already reads it at 1.
        const float stepSpan = static_cast<float>(stepCount - 1);
        const float target = inflating_character_local::Eval(tintByStep, stepSpan > 0.0f ? static_cast<float>(step) / stepSpan : 0.0f);
        // Moves by at most 10 per second, so a change of 1 takes a tenth of a second instead of
        // snapping when the step changes.
        stepTint = Mathf::MoveTowards(stepTint, target, dt * 10.0f);
        material->SetFloatID(stepPropertyId, stepTint);
    }
    t->set_localScale(size);
}

// Exposes the class to the managed runtime under string names, so renaming a C++ member leaves its
// managed name unchanged. Fields marked hidden are run state, private and not serialized; the rest
// are the character's settings.
void RegisterInflatingCharacterClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<InflatingCharacter, RoomCharacter>(image, "", "InflatingCharacter")
        .Field("body", &InflatingCharacter::body)
        .Field("rewardPoint", &InflatingCharacter::rewardPoint)
        .Field("bodyRenderer", &InflatingCharacter::bodyRenderer)
        .Field("pitchByStep", &InflatingCharacter::pitchByStep)
        .Field("idleSoundFactor", &InflatingCharacter::idleSoundFactor)
        .Field("stepCount", &InflatingCharacter::stepCount)
        .Field("finishDelay", &InflatingCharacter::finishDelay)
        .Field("fullTimer", &InflatingCharacter::fullTimer, hidden)
        .Field("sizeByStep", &InflatingCharacter::sizeByStep)
        .Field("growCurve", &InflatingCharacter::growCurve)
        .Field("tintByHeight", &InflatingCharacter::tintByHeight)
        .Field("tintByStep", &InflatingCharacter::tintByStep)
        .Field("wobbleCurve", &InflatingCharacter::wobbleCurve)
        .Field("speedByStep", &InflatingCharacter::speedByStep)
        .Field("fullSquash", &InflatingCharacter::fullSquash)
        .Field("finishSquash", &InflatingCharacter::finishSquash)
        .Field("finishTimer", &InflatingCharacter::finishTimer, hidden)
        .Field("finishDuration", &InflatingCharacter::finishDuration, hidden)
        .Field("step", &InflatingCharacter::step, hidden)
        .Field("heldTouch", &InflatingCharacter::heldTouch, hidden)
        .Field("growFrom", &InflatingCharacter::growFrom, hidden)
        .Field("growTo", &InflatingCharacter::growTo, hidden)
        .Field("growTimer", &InflatingCharacter::growTimer, hidden)
        .Field("growDuration", &InflatingCharacter::growDuration, hidden)
        .Field("wobbleDuration", &InflatingCharacter::wobbleDuration, hidden)
        .Field("scaleOffset", &InflatingCharacter::scaleOffset, hidden)
        .Field("baseScale", &InflatingCharacter::baseScale, hidden)
        .Field("squashOffset", &InflatingCharacter::squashOffset, hidden)
        .Field("relaxDelay", &InflatingCharacter::relaxDelay, hidden)
        .Field("relaxTimer", &InflatingCharacter::relaxTimer, hidden)
        .Field("relaxSpeed", &InflatingCharacter::relaxSpeed, hidden)
        .Field("stepSemitones", &InflatingCharacter::stepSemitones, hidden)
        .Field("stretchPoint", &InflatingCharacter::stretchPoint, hidden)
        .Field("finishing", &InflatingCharacter::finishing, hidden)
        .Field("finished", &InflatingCharacter::finished, hidden)
        .Field("material", &InflatingCharacter::material, hidden)
        .Field("heightPropertyId", &InflatingCharacter::heightPropertyId, hidden)
        .Field("stepPropertyId", &InflatingCharacter::stepPropertyId, hidden)
        .Field("stepTint", &InflatingCharacter::stepTint, hidden)
        .Field("sizeRange", &InflatingCharacter::sizeRange, hidden)
        .Field("size", &InflatingCharacter::size, hidden)
        .Field("finishSize", &InflatingCharacter::finishSize, hidden)
        .Field("stretchLoop", &InflatingCharacter::stretchLoop, hidden)
        .Field("idleLoop", &InflatingCharacter::idleLoop, hidden)
        .Constructor(&InflatingCharacter::Ctor)
        .Method("Begin", &InflatingCharacter::Begin, slot)
        .Method("OnShown", &InflatingCharacter::OnShown, slot)
        .Method("UpdateActive", &InflatingCharacter::UpdateActive, slot)
        .Method("OnCompleted", &InflatingCharacter::OnCompleted, slot)
        .Method("OnHidden", &InflatingCharacter::OnHidden, slot)
        .Method("IsFinished", &InflatingCharacter::IsFinished, slot)
        .Method("OnTouchBegan", &InflatingCharacter::OnTouchBegan, slot)
        .Method("OnTouchEnded", &InflatingCharacter::OnTouchEnded, slot)
        .Method("Finish", &InflatingCharacter::Finish);
}
} // namespace Game
