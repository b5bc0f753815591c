/*
 * Declares a scene-wide manager and the creatures it serves; the only bodies here are small inline
 * ones: curve hand-outs, a view test and getters. The manager holds the shared curves, timing
 * ranges and camera state, while a creature holds its own parts and pupils. Parts are handed the
 * manager and the time step as arguments, pupils a look target and the creature's transform, so
 * neither type stores a link back to its owner. Curves are held as plain pointers by the creature
 * and by the parts that play them.
 */
#pragma once
// Small creatures that hide behind scenery and peek out.
//
// PeekingCreatureManager (one per scene) hands out the creatures' curves
// from shared pools in turn, holds their timing ranges, raises a
// camera-moving flag (held 0.2 s after the rail camera last moved fast)
// and startles out creatures within touchRadius (viewport units) of a new
// touch, without claiming it.
//
// PeekingCreature: out -> startled -> retreating -> hidden -> (its hidden
// time passed and the camera not moving past it) emerging -> out. It is
// startled by a touch near it, or by the camera moving once it has been in
// view longer than its visible time. Its parts wobble, open, close and
// shake; its pupils look about, within maxOffset of their rest.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class PeekingCreature;
class PooledSoundSource;
class RailCamera;
class Vector2Curve;

class PeekingCreatureManager : public Singleton<PeekingCreatureManager>
{
public:
    RailCamera* cameraController = nullptr;
    VelmoEngine::Camera* gameCamera = nullptr;
    VelmoEngine::Transform* cameraTransform = nullptr;
    float movingSpeedThreshold = 0.2f;
    // Emerging and retreating each have an A and a B pool, while the parts' shake and wobble have
    // one pool each. Opening and closing use a single curve that is not handed out in turn.
    XentraArrayRef<VelmoEngine::AnimationCurve*> emergeCurvesA;
    XentraArrayRef<VelmoEngine::AnimationCurve*> retreatCurvesA;
    XentraArrayRef<VelmoEngine::AnimationCurve*> partShakeCurves;
    XentraArrayRef<VelmoEngine::AnimationCurve*> emergeCurvesB;
    XentraArrayRef<VelmoEngine::AnimationCurve*> retreatCurvesB;
    XentraArrayRef<VelmoEngine::AnimationCurve*> partWobbleCurves;
    VelmoEngine::AnimationCurve* partOpenCurve = nullptr;
    VelmoEngine::AnimationCurve* partCloseCurve = nullptr;
    Vector2Curve* bodyPositionWobble = nullptr;
    VelmoEngine::AnimationCurve* bodyRotationWobble = nullptr;
    // Each range is a pair of bounds packed in a Vector2, lower bound in x and upper in y: here
    // 0.5 to 1.2. A creature keeps the single values it works with in its own float fields.
    VelmoEngine::Vector2 visibleTimeRange{0.5f, 1.2f};
    VelmoEngine::Vector2 hiddenTimeRange{2.0f, 5.0f};
    VelmoEngine::Vector2 lookRetargetRange{0.4f, 1.5f};
    int32_t touchPriority = 8;
    float touchRadius = 0.2f;
    // One cursor per pool, so the pools may differ in length and taking a curve from one never
    // skips an entry in another.
    int32_t emergeIndexA = 0, retreatIndexA = 0, emergeIndexB = 0, retreatIndexB = 0, wobbleIndex = 0, shakeIndex = 0;
    float controllerValue = 0.0f;
    float previousControllerValue = 0.0f;
    float movingTimer = 0.0f;
    bool cameraMoving = false;
    // GetControllerPosition and GetCameraPosition return these stored copies without touching a
    // transform, so callers see the values as of the last write here.
    VelmoEngine::Vector3 controllerPosition{};
    VelmoEngine::Vector3 cameraPosition{};
    XentraListRef<PeekingCreature*> creatures;

    void Ctor();
    void Start();
    void Update();
    void HandleTouches(XentraList* list);
    void RegisterCreature(PeekingCreature* creature);
    // The cursor goes in by address so that Next can move it on. A call therefore changes the
    // manager: take a curve once and keep the pointer rather than asking again for the same one.
    VelmoEngine::AnimationCurve* NextEmergeCurveA() { return Next(emergeCurvesA, &emergeIndexA); }
    VelmoEngine::AnimationCurve* NextRetreatCurveA() { return Next(retreatCurvesA, &retreatIndexA); }
    VelmoEngine::AnimationCurve* NextEmergeCurveB() { return Next(emergeCurvesB, &emergeIndexB); }
    VelmoEngine::AnimationCurve* NextRetreatCurveB() { return Next(retreatCurvesB, &retreatIndexB); }
    VelmoEngine::AnimationCurve* NextPartWobbleCurve() { return Next(partWobbleCurves, &wobbleIndex); }
    VelmoEngine::AnimationCurve* NextPartShakeCurve() { return Next(partShakeCurves, &shakeIndex); }
    VelmoEngine::Vector3 WorldToViewport(VelmoEngine::Vector3 point);
    // The point is converted first and tested afterwards, so margin is in viewport units, not
    // world units. A caller that already has the viewport point can use IsViewportPointInView and
    // save the second conversion.
    bool IsInView(VelmoEngine::Vector3 point, float margin) { return IsViewportPointInView(WorldToViewport(point), margin); }
    // Static because the answer depends on the two arguments alone; it needs neither the singleton
    // nor a camera.
    static bool IsViewportPointInView(VelmoEngine::Vector3 viewport, float margin);
    bool IsCameraMoving() { return cameraMoving; }
    VelmoEngine::Vector3 GetCameraPosition() { return cameraPosition; }
    VelmoEngine::Vector3 GetControllerPosition() { return controllerPosition; }

private:
    static VelmoEngine::AnimationCurve* Next(XentraArrayRef<VelmoEngine::AnimationCurve*> pool, int32_t* index);
};

// A plain object rather than a behaviour, so it has no frame hook of its own: its animation moves
// on only when something calls Update with a time step.
class CreaturePart : public XentraObject
{
public:
    // Numbering starts at 1, so zero names no state. The three moving states, closing, opening and
    // shaking, each have a progress field of their own below.
    enum State : int32_t
    {
        kClosing = 1,
        kOpening = 2,
        kClosed = 3,
        kOpen = 4,
        kShaking = 5
    };

    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Vector3 axis{0.0f, 0.0f, 1.0f};
    bool scales = true;
    bool shakes = true;
    bool wobbles = true;
    float openDuration = 1.0f;
    float closeDuration = 1.0f;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* shakeCurve = nullptr;
    float wobblePhase = 0.0f;
    // The identity rotation is written out because empty braces would give four zeros, which is
    // not a rotation.
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 restScale{1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion shakeRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float openProgress = 0.0f, closeProgress = 0.0f, shakeProgress = 0.0f, shakeDuration = 0.0f;
    // Parts begin open, which agrees with the creature's own starting state of kOut.
    int32_t partState = kOpen;

    void Ctor();
    void Init(PeekingCreatureManager* manager, float shakeTime);
    void Update(PeekingCreatureManager* manager, float dt);
    void Open();
    void Close();
    void Shake();
};

class CreaturePupil : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float followSpeed = 10.0f;
    float towardCreature = 0.97f;
    float maxOffset = 0.18f;
    // Rest and current position are stored apart, so the offset can be measured from a fixed point
    // instead of building up from frame to frame.
    VelmoEngine::Vector3 restPosition{};
    VelmoEngine::Vector3 currentPosition{};

    void Ctor();
    void Init();
    // The look target comes from outside, so pupils given the same one look at the same point.
    void Update(VelmoEngine::Vector3 lookTarget, VelmoEngine::Transform* creature, bool mirror, float dt);
};

class PeekingCreature : public ModularBehaviour
{
public:
    // Being startled has no value here; these four are all that the state field can name.
    enum State : int32_t
    {
        kEmerging = 1,
        kRetreating = 2,
        kOut = 3,
        kHidden = 4
    };

    int32_t kind = 1;
    VelmoEngine::Transform* body = nullptr;
    float emergeDuration = 1.0f;
    float retreatDuration = 0.5f;
    VelmoEngine::Vector3 hiddenOffset{};
    float volume = 0.25f;
    XentraArrayRef<CreaturePart*> parts;
    XentraArrayRef<CreaturePupil*> pupils;
    bool mirrorPupils = false;
    bool rotationWobble = false;
    float rotationWobblePeriod = 3.0f;
    float rotationWobbleAngle = 1.0f;
    bool positionWobble = false;
    float positionWobblePeriod = 0.5f;
    float positionWobbleScale = 1.0f;
    VelmoEngine::MonoBehaviour* linkedReaction = nullptr;
    VelmoEngine::AnimationCurve* emergeCurve = nullptr;
    VelmoEngine::AnimationCurve* retreatCurve = nullptr;
    VelmoEngine::AnimationCurve* rotationWobbleCurve = nullptr;
    Vector2Curve* positionWobbleCurve = nullptr;
    float visibleTimer = 0.0f, visibleTime = 0.0f, hiddenTime = 0.0f, emergeProgress = 0.0f, retreatProgress = 0.0f, hiddenTimer = 0.0f;
    float positionWobblePhase = 0.0f, rotationWobblePhase = 0.0f;
    int32_t state = kOut;
    VelmoEngine::Vector3 homePosition{};
    VelmoEngine::Vector3 hiddenPosition{};
    VelmoEngine::Vector3 bodyRestPosition{};
    VelmoEngine::Quaternion bodyRestRotation{0.0f, 0.0f, 0.0f, 1.0f};
    PooledSoundSource* loopSound = nullptr;
    VelmoEngine::Vector3 lookTarget{};
    float lookTimer = 0.0f;

    void Ctor();
    // Both hooks override virtuals of ModularBehaviour, so the base class decides when they run.
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Startle();
    VelmoEngine::Vector3 GetPosition();
    void ResetCycle();
    void NewLookTarget();
    void OpenParts();
    void CloseParts();
    void ShakeParts();

private:
    PeekingCreatureManager* Manager();
    void Wobble(float dt);
    // The state step; false when the frame ends with it (a finished retreat).
    bool StepState(float dt, bool inView, VelmoEngine::Vector3* position);
    void KeepLoopSounding(bool inView);
};

void RegisterPeekingCreatureClasses(XentraImage* image);
} // namespace Game
