/*
 * Moves creatures between a hiding place and an outside position in answer to the camera, touches
 * and random timers. The manager samples the rail camera each update, hands out motion curves in
 * turn and passes touches on to the creatures registered with it. Each creature runs a cycle of
 * hidden, emerging, out and retreating; Startle takes it from out to retreating, and its timers
 * bring it back. In a creature's update the state step yields a position, which is applied before
 * the parts and pupils are posed.
 */
#include "Managed/Game/Props/PeekingCreatures.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/Game/Paths/RailCamera.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Quaternion;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
float RandomIn(Vector2 range) { return VelmoEngine::Random::Range(range.x, range.y); }

// Gives null when no level settings are linked; callers then stay silent.
LevelSoundSet* SoundSet()
{
    LevelSettings* settings = ContentLinkedBehaviour::currentSettings;
    return settings ? settings->levelSoundSet : nullptr;
}
} // namespace

// ---- the manager ------------------------------------------------------------------------

void PeekingCreatureManager::Ctor()
{
    // Times are in seconds. touchRadius is in viewport units, where the whole view is 1 wide and 1
    // high.
    movingSpeedThreshold = 0.2f;
    visibleTimeRange = Vector2{0.5f, 1.2f};
    hiddenTimeRange = Vector2{2.0f, 5.0f};
    lookRetargetRange = Vector2{0.4f, 1.5f};
    touchPriority = 8;
    touchRadius = 0.2f;
}

void PeekingCreatureManager::Start()
{
    WorldRoot* root = Required(GameRootGet<WorldRoot>());
    gameCamera = root->mainCamera;
    cameraTransform = Transform::Of(Required(gameCamera));
    // The delegate is made from the method's name, which must stay the same as the one registered
    // for HandleTouches below.
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), touchPriority);
}

// Decides whether the camera counts as moving, which the creatures read through IsCameraMoving.
// Both a changed path position and a speed above the threshold are needed.
void PeekingCreatureManager::Update()
{
    cameraPosition = Required(cameraTransform)->get_position();
    RailCamera* controller = Required(cameraController);
    previousControllerValue = controllerValue;
    controllerValue = controller->GetPathPosition();
    controllerPosition = Transform::Of(controller)->get_position();
    if (!Mathf::Approximately(previousControllerValue, controllerValue) && controller->GetSpeed() > movingSpeedThreshold)
    {
        // Each moving frame restarts a hold of 0.2 seconds, so a short stop does not end the
        // movement at once. At 60 frames a second the flag outlasts the last moving frame by about
        // 12 frames.
        movingTimer = 0.2f;
        cameraMoving = true;
        return;
    }
    if (movingTimer > 0.0f)
    {
        movingTimer -= Time::get_deltaTime();
        if (movingTimer < 0.0f)
        {
            movingTimer = 0.0f;
            cameraMoving = false;
        }
    }
}

void PeekingCreatureManager::HandleTouches(XentraList* list)
{
    TouchRecord* touch = TouchListFindTouch(XentraListRef<TouchRecord*>{list}, TouchRecord::kBegan, false);
    if (!touch)
        return;
    // The loop does not stop at the first hit: one touch startles every creature within the
    // radius.
    for (int32_t i = 0; i < creatures.Count(); ++i)
    {
        PeekingCreature* creature = creatures.At(i);
        const Vector3 at = creature->GetPosition();
        if (!IsInView(at, 0.0f))
            continue;
        // Both points are compared in viewport units, which makes the radius independent of
        // resolution. It is an ellipse in pixels: 0.2 on a 1920x1080 screen reaches 384 pixels
        // sideways and 216 up or down.
        const Vector3 touched = Required(gameCamera)->ScreenToViewportPoint(Vector3{touch->position.x, touch->position.y, 0.0f});
        const Vector3 seen = WorldToViewport(at);
        if (Vector2::Distance(Vector2{touched.x, touched.y}, Vector2{seen.x, seen.y}) < touchRadius)
            creature->Startle();
    }
}

// The first creature to register creates the list.
void PeekingCreatureManager::RegisterCreature(PeekingCreature* creature)
{
    if (!creatures)
        creatures = NewList<PeekingCreature*>();
    ListAdd(creatures, creature);
}

// Deals the curves of a pool out in turn, so that creatures and parts asking one after another do
// not all move alike. A pool of 3 gives 0, 1, 2, 0. The caller's index is advanced in place, and
// the pool must hold at least one curve for the modulo to be valid.
VelmoEngine::AnimationCurve* PeekingCreatureManager::Next(XentraArrayRef<VelmoEngine::AnimationCurve*> pool, int32_t* index)
{
    VelmoEngine::AnimationCurve* curve = pool.At(*index);
    *index = (*index + 1) % static_cast<int32_t>(pool.Length());
    return curve;
}

Vector3 PeekingCreatureManager::WorldToViewport(Vector3 point) { return Required(gameCamera)->WorldToViewportPoint(point); }

// The margin narrows only the left and right sides: with 0.2, x must lie between 0.2 and 0.8 while
// y may use the full height. A z of 0 or less is not in front of the camera.
bool PeekingCreatureManager::IsViewportPointInView(Vector3 v, float margin)
{
    return v.x > margin && v.x < 1.0f - margin && v.y > 0.0f && v.y < 1.0f && v.z > 0.0f;
}

// ---- parts and pupils ------------------------------------------------------------------

void CreaturePart::Ctor()
{
    axis = Vector3::forwardVector;
    scales = shakes = wobbles = true;
    openDuration = closeDuration = 1.0f;
    // Update multiplies this in on every frame, also before the first shake, so it has to start as
    // no rotation.
    shakeRotation = Quaternion::identityQuaternion;
}

// Must run before the first Update. The pose found here is the rest pose from which later poses
// are built, so wobble and scaling do not add up over time. The part begins open because its
// creature begins out.
void CreaturePart::Init(PeekingCreatureManager* manager, float shakeTime)
{
    restScale = Required(transform)->get_localScale();
    restRotation = transform->get_localRotation();
    wobbleCurve = manager->NextPartWobbleCurve();
    shakeCurve = manager->NextPartShakeCurve();
    shakeDuration = shakeTime;
    partState = kOpen;
}

void CreaturePart::Open()
{
    // A part that does not scale ignores Open and Close and so keeps its full size.
    if (!scales)
        return;
    // Starts at a random point from -0.3 to 0, which staggers the parts of one creature. With a
    // start of -0.2 and an openDuration of 1 second, the part reaches kOpen after 1.2 seconds.
    openProgress = VelmoEngine::Random::Range(0.0f, -0.3f);
    partState = kOpening;
}

void CreaturePart::Close()
{
    if (!scales)
        return;
    closeProgress = 0.0f;
    partState = kClosing;
}

void CreaturePart::Shake()
{
    if (!shakes)
        return;
    shakeProgress = 0.0f;
    // A part has one state at a time, so a shake replaces an opening or closing under way, and it
    // ends in kOpen.
    partState = kShaking;
}

void CreaturePart::Update(PeekingCreatureManager* manager, float dt)
{
    // The phase wraps within 0 to 1, which repeats the curve every second: 0.95 plus 0.1 goes on
    // at 0.05.
    wobblePhase = std::fmod(wobblePhase + dt, 1.0f);
    const Quaternion wobble = wobbles ? Quaternion::AngleAxis(CurveEvaluate(wobbleCurve, wobblePhase), axis) : Quaternion::identityQuaternion;
    // The shake used here is the one worked out by the previous Update, since the state step comes
    // further down. Wobble and shake both turn about the same axis, on top of the rest rotation.
    Required(transform)->set_localRotation(restRotation * wobble * shakeRotation);
    // Full size unless closed; the opening and closing branches replace this with their curve's
    // value.
    float factor = partState == kClosed ? 0.0f : 1.0f;
    if (partState == kClosing)
    {
        // Progress is a share of the duration, not seconds: 0.5 seconds of a 2 second closing is
        // 0.25. The durations must therefore not be 0.
        closeProgress += dt / closeDuration;
        if (closeProgress > 1.0f)
        {
            closeProgress = 1.0f;
            partState = kClosed;
        }
        if (scales)
            factor = CurveEvaluate(manager->partCloseCurve, closeProgress);
    }
    else if (partState == kOpening)
    {
        // While the staggered start is still below 0, the curve is read at a negative progress.
        openProgress += dt / openDuration;
        if (openProgress > 1.0f)
        {
            openProgress = 1.0f;
            partState = kOpen;
        }
        if (scales)
            factor = CurveEvaluate(manager->partOpenCurve, openProgress);
    }
    else if (partState == kShaking)
    {
        shakeProgress += dt / shakeDuration;
        if (shakeProgress > 1.0f)
        {
            shakeProgress = 1.0f;
            partState = kOpen;
            shakeRotation = Quaternion::identityQuaternion;
        }
        shakeRotation = Quaternion::AngleAxis(CurveEvaluate(shakeCurve, shakeProgress), axis);
        // The last frame drops the curve's value, so a shake curve that does not end at 0 leaves
        // no lasting tilt.
        if (partState == kOpen)
            shakeRotation = Quaternion::identityQuaternion;
    }
    // Scaled from the rest scale and not the current one; otherwise a part once closed to 0 could
    // never grow again.
    transform->set_localScale(restScale * factor);
}

void CreaturePupil::Ctor()
{
    // followSpeed is a rate per second, towardCreature a share from 0 to 1, and maxOffset a
    // distance in local units.
    followSpeed = 10.0f;
    towardCreature = 0.97f;
    maxOffset = 0.18f;
}

void CreaturePupil::Init() { restPosition = currentPosition = Required(transform)->get_localPosition(); }

void CreaturePupil::Update(Vector3 lookTarget, Transform* creature, bool mirror, float dt)
{
    // The point lies 97 percent of the way from the target to the creature by default, which turns
    // a far target into a small offset. For an unscaled creature facing it side-on, a target 4
    // units away gives 0.12, and one 10 units away gives 0.3, which is then cut to 0.18.
    const Vector3 point = Vector3::Lerp(lookTarget, creature->get_position(), towardCreature);
    Vector3 offset = creature->InverseTransformPoint(point);
    if (mirror)
        offset.x = -offset.x;
    // Depth is dropped before the length is limited, so that it does not use up part of the
    // sideways movement.
    offset.z = 0.0f;
    offset = Vector3::ClampMagnitude(offset, maxOffset);
    // Covers a share of the remaining distance each frame, so the pupil slows as it arrives: at
    // speed 10 and 60 frames a second, about a sixth.
    currentPosition = Vector3::Lerp(currentPosition, restPosition + offset, followSpeed * dt);
    Required(transform)->set_localPosition(currentPosition);
}

// ---- the creature ------------------------------------------------------------------------

void PeekingCreature::Ctor()
{
    // kind selects the curve pools, and a value of 2 also enables the startle sound.
    kind = 1;
    emergeDuration = 1.0f;
    retreatDuration = 0.5f;
    volume = 0.25f;
    rotationWobblePeriod = 3.0f;
    rotationWobbleAngle = 1.0f;
    positionWobblePeriod = 0.5f;
    positionWobbleScale = 1.0f;
    state = kOut;
}

PeekingCreatureManager* PeekingCreature::Manager() { return Required(SingletonGetInstance<PeekingCreatureManager>()); }

Vector3 PeekingCreature::GetPosition() { return Transform::Of(this)->get_position(); }

// Registers with the manager and records the places and rest poses everything later is measured
// from. It has to run before the first update, which relies on the curves and positions set here.
void PeekingCreature::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    PeekingCreatureManager* manager = Manager();
    manager->RegisterCreature(this);
    Transform* own = Transform::Of(this);
    homePosition = own->get_position();
    // hiddenOffset is in the creature's own space, so its rotation and scale count. Both end
    // points are fixed here, and the updates place the creature from these two, whatever else
    // moves it.
    hiddenPosition = own->TransformPoint(hiddenOffset);
    // The shake lasts 0.9 of the emergence, so it is over before the parts are told to open at the
    // end: 0.9 seconds for the default of 1 second.
    for (uint32_t i = 0; i < parts.Length(); ++i)
        Required(parts.At(static_cast<int32_t>(i)))->Init(manager, emergeDuration * 0.9f);
    for (uint32_t i = 0; i < pupils.Length(); ++i)
        Required(pupils.At(static_cast<int32_t>(i)))->Init();
    positionWobbleCurve = manager->bodyPositionWobble;
    rotationWobbleCurve = manager->bodyRotationWobble;
    // The body is needed only when one of the wobbles is on.
    if (positionWobble)
        bodyRestPosition = Required(body)->get_localPosition();
    if (rotationWobble)
        bodyRestRotation = Required(body)->get_localRotation();
    ResetCycle();
    // ResetCycle leaves the state hidden, so this must come after it for the creature to start out
    // in the open.
    state = kOut;
}

// Prepares the next round with new curves and waiting times; runs at the start and after each
// finished retreat.
void PeekingCreature::ResetCycle()
{
    PeekingCreatureManager* manager = Manager();
    // Kind 1 draws from the A pools, any other value from the B pools.
    emergeCurve = kind == 1 ? manager->NextEmergeCurveA() : manager->NextEmergeCurveB();
    retreatCurve = kind == 1 ? manager->NextRetreatCurveA() : manager->NextRetreatCurveB();
    visibleTime = RandomIn(manager->visibleTimeRange);
    hiddenTime = RandomIn(manager->hiddenTimeRange);
    state = kHidden;
    emergeProgress = retreatProgress = hiddenTimer = 0.0f;
    NewLookTarget();
}

void PeekingCreature::NewLookTarget()
{
    PeekingCreatureManager* manager = Manager();
    // A random point within 1.5 units of the camera, so the eyes wander around the viewer instead
    // of staring.
    lookTarget = manager->GetCameraPosition() + VelmoEngine::Random::get_insideUnitSphere() * 1.5f;
    lookTimer = RandomIn(manager->lookRetargetRange);
}

void PeekingCreature::OpenParts()
{
    for (uint32_t i = 0; i < parts.Length(); ++i)
        parts.At(static_cast<int32_t>(i))->Open();
}

void PeekingCreature::CloseParts()
{
    for (uint32_t i = 0; i < parts.Length(); ++i)
        parts.At(static_cast<int32_t>(i))->Close();
}

void PeekingCreature::ShakeParts()
{
    for (uint32_t i = 0; i < parts.Length(); ++i)
        parts.At(static_cast<int32_t>(i))->Shake();
}

// Sends a creature that is out into its retreat. In any other state it only restarts the hidden
// wait, so repeated touches near a hiding place keep the creature in.
void PeekingCreature::Startle()
{
    if (state == kOut)
    {
        state = kRetreating;
        CloseParts();
        ShakeParts();
        if (VelmoEngine::Object::op_Implicit(linkedReaction))
        {
            // The reaction is looked up by name and is optional: a linked object without a method
            // OnLinkedReaction taking one argument is passed over.
            const XentraMethod* notify = FindMethodInHierarchy(linkedReaction->GetClass(), "OnLinkedReaction", 1);
            if (notify)
            {
                bool startled = false;
                // The runtime takes a pointer to each argument, here to a bool that is false.
                void* args[1] = {&startled};
                XentraException* raised = nullptr;
                xentra_runtime_invoke(notify, linkedReaction, args, &raised);
                // The invoke hands an exception back through its last argument. Raising it again
                // lets it reach the caller; the state has already changed by then.
                if (raised)
                    xentra_raise_exception(raised);
            }
        }
        LevelSoundSet* sounds = SoundSet();
        // Only kind 2 makes this sound, and only when in view by a margin of 0.2, stricter than
        // the 0.1 used in the update.
        if (kind == 2 && sounds && Manager()->IsInView(GetPosition(), 0.2f))
            SoundPlayAtWorldPosition(sounds->creatureStartle, GetPosition(), volume, -1.0f);
    }
    // Outside the state test on purpose of the wait: it applies to hidden creatures as well.
    hiddenTimer = 0.0f;
}

// Moves the body in local space from its stored rest pose, separately from the position that
// StepState yields for the creature.
void PeekingCreature::Wobble(float dt)
{
    if (positionWobble)
    {
        // The phase runs 0 to 1 once per period: with 0.5 seconds, a step of 0.1 adds 0.2. A
        // period of 0 would turn the phase into NaN, and it would stay so.
        positionWobblePhase = std::fmod(positionWobblePhase + dt / positionWobblePeriod, 1.0f);
        const Vector2 w = Required(positionWobbleCurve)->Evaluate(positionWobblePhase, 1.0f) * positionWobbleScale;
        Required(body)->set_localPosition(bodyRestPosition + Vector3{w.x, w.y, 0.0f});
    }
    if (rotationWobble)
    {
        // The curve's value is multiplied by rotationWobbleAngle to give degrees about z.
        rotationWobblePhase = std::fmod(rotationWobblePhase + dt / rotationWobblePeriod, 1.0f);
        Required(body)->set_localRotation(bodyRestRotation *
                                          Quaternion::AngleAxis(CurveEvaluate(rotationWobbleCurve, rotationWobblePhase) * rotationWobbleAngle,
                                                                Vector3::forwardVector));
    }
}

// Called on each frame of emerging and retreating. The returned loop is stored and handed in again
// next time, so successive calls refer to the same sound.
void PeekingCreature::KeepLoopSounding(bool inView)
{
    LevelSoundSet* sounds = SoundSet();
    if (!inView || !sounds)
        return;
    // The view's centre is pan 0. The caller's inView keeps x between 0.1 and 0.9, so the pan
    // stays within 0.4 to either side.
    const float pan = Mathf::Clamp(Manager()->WorldToViewport(GetPosition()).x - 0.5f, -0.8f, 0.8f);
    loopSound = SoundPlayLoopFaded(sounds->creaturePeekLoop, loopSound, pan, volume, 1.0f);
}

// Advances the cycle by one frame and gives the position to take. False means there is none this
// frame, and the caller then leaves the creature, its parts and its pupils as they are.
bool PeekingCreature::StepState(float dt, bool inView, Vector3* position)
{
    PeekingCreatureManager* manager = Manager();
    switch (state)
    {
    case kEmerging:
        emergeProgress += dt / emergeDuration;
        if (emergeProgress > 1.0f)
        {
            OpenParts();
            state = kOut;
            // Progress is cut to 1 so that the last frame reads the curve's end. The unclamped
            // lerp lets a curve overshoot: a value of 1.1 goes a tenth of the way past home.
            emergeProgress = 1.0f;
        }
        *position = Vector3::LerpUnclamped(hiddenPosition, homePosition, CurveEvaluate(emergeCurve, emergeProgress));
        KeepLoopSounding(inView);
        return true;
    case kRetreating:
        retreatProgress += dt / retreatDuration;
        if (retreatProgress > 1.0f)
        {
            state = kHidden;
            retreatProgress = 1.0f;
            // Clears the progress values and picks the next curves and times. The next frame's
            // hidden branch then puts the creature at the hiding place.
            ResetCycle();
            return false;
        }
        *position = Vector3::LerpUnclamped(homePosition, hiddenPosition, CurveEvaluate(retreatCurve, retreatProgress));
        KeepLoopSounding(inView);
        return true;
    // Nothing here ends this state; the creature stays until Startle is called.
    case kOut:
        *position = homePosition;
        return true;
    default:
        hiddenTimer += dt;
        // A moving camera with the hiding place in view restarts the wait, so the creature appears
        // there only after the camera has been still for hiddenTime.
        if (manager->IsCameraMoving() && inView)
            hiddenTimer = 0.0f;
        if (hiddenTimer > hiddenTime)
        {
            hiddenTimer = 0.0f;
            state = kEmerging;
            // Shaking starts now, while the position stays hidden for this frame and emergence
            // advances from the next.
            ShakeParts();
        }
        *position = hiddenPosition;
        return true;
    }
}

void PeekingCreature::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    PeekingCreatureManager* manager = Manager();
    const float dt = Time::get_deltaTime();
    // Uses the position set by the previous update, as this frame's is not known yet.
    const Vector3 seen = manager->WorldToViewport(GetPosition());
    const bool inView = seen.x > 0.1f && seen.x < 0.9f && seen.y > 0.0f && seen.y < 1.0f && seen.z > 0.0f;
    if (inView)
    {
        visibleTimer += dt;
        // Needs both: long enough in view, and a moving camera. Under a still camera the creature
        // stays out however long it is watched. Repeated calls while the camera moves do no harm,
        // since Startle acts only on a creature that is out.
        if (visibleTimer > visibleTime && manager->IsCameraMoving())
            Startle();
    }
    else
        visibleTimer = 0.0f;
    Wobble(dt);
    Vector3 position{};
    if (!StepState(dt, inView, &position))
        return;
    Transform* own = Transform::Of(this);
    // Must come before the pupils' update, which reads this transform to work out where to look.
    own->set_position(position);
    for (uint32_t i = 0; i < parts.Length(); ++i)
        parts.At(static_cast<int32_t>(i))->Update(manager, dt);
    // While the camera moves the eyes stay on it and the glance timer stands still; random glances
    // resume once the rest of that time has run out.
    if (manager->IsCameraMoving())
        lookTarget = manager->GetCameraPosition();
    else
    {
        lookTimer -= dt;
        if (lookTimer < 0.0f)
            NewLookTarget();
    }
    for (uint32_t i = 0; i < pupils.Length(); ++i)
        pupils.At(static_cast<int32_t>(i))->Update(lookTarget, own, mirrorPupils, dt);
}

void RegisterPeekingCreatureClasses(XentraImage* image)
{
    // The hooks are registered as virtual so that calls made through the base class reach the
    // creature's own versions.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Registered empty first and filled in at the end: the manager holds a list of creatures,
    // while the creature's own fields refer to the part and pupil classes registered in between.
    XentraClassBuilder<PeekingCreature, ModularBehaviour>(image, "", "PeekingCreature");
    // The singleton base has to exist before the manager class that derives from it.
    Singleton<PeekingCreatureManager>::RegisterClass(image, "Singleton`1<PeekingCreatureManager>");
    XentraClassBuilder<PeekingCreatureManager, Singleton<PeekingCreatureManager> >(image, "", "PeekingCreatureManager")
        .Constructor(&PeekingCreatureManager::Ctor)
        .Field("cameraController", &PeekingCreatureManager::cameraController)
        .Field("gameCamera", &PeekingCreatureManager::gameCamera, runtime)
        .Field("cameraTransform", &PeekingCreatureManager::cameraTransform, runtime)
        .Field("movingSpeedThreshold", &PeekingCreatureManager::movingSpeedThreshold)
        .Field("emergeCurvesA", &PeekingCreatureManager::emergeCurvesA)
        .Field("retreatCurvesA", &PeekingCreatureManager::retreatCurvesA)
        .Field("partShakeCurves", &PeekingCreatureManager::partShakeCurves)
        .Field("emergeCurvesB", &PeekingCreatureManager::emergeCurvesB)
        .Field("retreatCurvesB", &PeekingCreatureManager::retreatCurvesB)
        .Field("partWobbleCurves", &PeekingCreatureManager::partWobbleCurves)
        .Field("partOpenCurve", &PeekingCreatureManager::partOpenCurve)
        .Field("partCloseCurve", &PeekingCreatureManager::partCloseCurve)
        .Field("bodyPositionWobble", &PeekingCreatureManager::bodyPositionWobble)
        .Field("bodyRotationWobble", &PeekingCreatureManager::bodyRotationWobble)
        .Field("visibleTimeRange", &PeekingCreatureManager::visibleTimeRange)
        .Field("hiddenTimeRange", &PeekingCreatureManager::hiddenTimeRange)
        .Field("lookRetargetRange", &PeekingCreatureManager::lookRetargetRange)
        .Field("touchPriority", &PeekingCreatureManager::touchPriority)
        .Field("touchRadius", &PeekingCreatureManager::touchRadius)
        .Field("emergeIndexA", &PeekingCreatureManager::emergeIndexA, runtime)
        .Field("retreatIndexA", &PeekingCreatureManager::retreatIndexA, runtime)
        .Field("emergeIndexB", &PeekingCreatureManager::emergeIndexB, runtime)
        .Field("retreatIndexB", &PeekingCreatureManager::retreatIndexB, runtime)
        .Field("wobbleIndex", &PeekingCreatureManager::wobbleIndex, runtime)
        .Field("shakeIndex", &PeekingCreatureManager::shakeIndex, runtime)
        .Field("controllerValue", &PeekingCreatureManager::controllerValue, runtime)
        .Field("previousControllerValue", &PeekingCreatureManager::previousControllerValue, runtime)
        .Field("movingTimer", &PeekingCreatureManager::movingTimer, runtime)
        .Field("cameraMoving", &PeekingCreatureManager::cameraMoving, runtime)
        .Field("controllerPosition", &PeekingCreatureManager::controllerPosition, runtime)
        .Field("cameraPosition", &PeekingCreatureManager::cameraPosition, runtime)
        .Field("creatures", &PeekingCreatureManager::creatures, runtime)
        .Method("Start", &PeekingCreatureManager::Start, kXentraMethodPrivate)
        .Method("Update", &PeekingCreatureManager::Update, kXentraMethodPrivate)
        .Method("HandleTouches", &PeekingCreatureManager::HandleTouches)
        .Method("IsCameraMoving", &PeekingCreatureManager::IsCameraMoving);
    // Parts and pupils are plain objects, not components, so they carry the serializable flag to
    // be saved with their creature.
    XentraClassBuilder<CreaturePart, XentraObject>(image, "", "CreaturePart", serializable)
        .Constructor(&CreaturePart::Ctor)
        .Field("transform", &CreaturePart::transform)
        .Field("axis", &CreaturePart::axis)
        .Field("scales", &CreaturePart::scales)
        .Field("shakes", &CreaturePart::shakes)
        .Field("wobbles", &CreaturePart::wobbles)
        .Field("openDuration", &CreaturePart::openDuration)
        .Field("closeDuration", &CreaturePart::closeDuration)
        .Field("wobbleCurve", &CreaturePart::wobbleCurve, runtime)
        .Field("shakeCurve", &CreaturePart::shakeCurve, runtime)
        .Field("wobblePhase", &CreaturePart::wobblePhase, runtime)
        .Field("restRotation", &CreaturePart::restRotation, runtime)
        .Field("restScale", &CreaturePart::restScale, runtime)
        .Field("shakeRotation", &CreaturePart::shakeRotation, runtime)
        .Field("openProgress", &CreaturePart::openProgress, runtime)
        .Field("closeProgress", &CreaturePart::closeProgress, runtime)
        .Field("shakeProgress", &CreaturePart::shakeProgress, runtime)
        .Field("shakeDuration", &CreaturePart::shakeDuration, runtime)
        .Field("partState", &CreaturePart::partState, runtime);
    XentraClassBuilder<CreaturePupil, XentraObject>(image, "", "CreaturePupil", serializable)
        .Constructor(&CreaturePupil::Ctor)
        .Field("transform", &CreaturePupil::transform)
        .Field("followSpeed", &CreaturePupil::followSpeed)
        .Field("towardCreature", &CreaturePupil::towardCreature)
        .Field("maxOffset", &CreaturePupil::maxOffset)
        .Field("restPosition", &CreaturePupil::restPosition, runtime)
        .Field("currentPosition", &CreaturePupil::currentPosition, runtime);
    // Reopens the class registered empty above and adds its constructor, fields and methods.
    XentraClassBuilder<PeekingCreature, ModularBehaviour>(XentraClassOf<PeekingCreature>::Get())
        .Constructor(&PeekingCreature::Ctor)
        .Field("kind", &PeekingCreature::kind)
        .Field("body", &PeekingCreature::body)
        .Field("emergeDuration", &PeekingCreature::emergeDuration)
        .Field("retreatDuration", &PeekingCreature::retreatDuration)
        .Field("hiddenOffset", &PeekingCreature::hiddenOffset)
        .Field("volume", &PeekingCreature::volume)
        .Field("parts", &PeekingCreature::parts)
        .Field("pupils", &PeekingCreature::pupils)
        .Field("mirrorPupils", &PeekingCreature::mirrorPupils)
        .Field("rotationWobble", &PeekingCreature::rotationWobble)
        .Field("rotationWobblePeriod", &PeekingCreature::rotationWobblePeriod)
        .Field("rotationWobbleAngle", &PeekingCreature::rotationWobbleAngle)
        .Field("positionWobble", &PeekingCreature::positionWobble)
        .Field("positionWobblePeriod", &PeekingCreature::positionWobblePeriod)
        .Field("positionWobbleScale", &PeekingCreature::positionWobbleScale)
        .Field("linkedReaction", &PeekingCreature::linkedReaction)
        .Field("emergeCurve", &PeekingCreature::emergeCurve, runtime)
        .Field("retreatCurve", &PeekingCreature::retreatCurve, runtime)
        .Field("rotationWobbleCurve", &PeekingCreature::rotationWobbleCurve, runtime)
        .Field("positionWobbleCurve", &PeekingCreature::positionWobbleCurve, runtime)
        .Field("state", &PeekingCreature::state, runtime)
        .Field("loopSound", &PeekingCreature::loopSound, runtime)
        .Method("OnBeginHook", &PeekingCreature::OnBeginHook, slot)
        .Method("OnUpdateHook", &PeekingCreature::OnUpdateHook, slot)
        .Method("Startle", &PeekingCreature::Startle)
        .Method("GetPosition", &PeekingCreature::GetPosition);
}
} // namespace Game
