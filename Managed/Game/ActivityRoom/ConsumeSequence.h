#pragma once
// ConsumeSequenceModule: an item used up at a target. The owner flies along
// a curved path to the target, its visual settles along offset and rotation
// curves, then it is consumed in stages (mesh swaps and a sinking fill
// marker), each step with a burst at the target and a sound, until it
// wobbles and shrinks away. Progress runs by itself (automatic) or one step
// per tap on the item (touch mode).
//
// States: 0 idle, 1 approaching, 2 arriving (touch mode stays here while
// taps drive the progress), 3 consuming (automatic only), 4 finished.
// Timers hold -1 while off. The burst is the room's burst effect of the
// module's kind, played through its managed Play when the particle
// scripting types are in the build.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Mesh;
class MeshFilter;
class Transform;
}

namespace Game
{
class OneShotSoundAsset;
class TouchHandlerDelegate;
class TouchRecord;
class Vector2Curve;
class Vector3Curve;

class ConsumeStage : public XentraObject
{
public:
    VelmoEngine::Mesh* mesh = nullptr;
    float threshold = 0.0f;
};

class ConsumeCurveOverride : public XentraObject
{
public:
    bool enabled = false;
    Vector3Curve* offsetCurve = nullptr;
    Vector3Curve* rotationCurve = nullptr;
    Vector3Curve* scaleCurve = nullptr;
};

class ConsumeSequenceModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Transform* visual = nullptr;
    VelmoEngine::Transform* fillMarker = nullptr;
    VelmoEngine::Collider* hitCollider = nullptr;
    float autoStartDelay = 0.0f;
    Vector2Curve* approachPath = nullptr;
    VelmoEngine::AnimationCurve* approachRotationCurve = nullptr;
    float elapsed = -1.0f;
    float approachDuration = 0.0f;
    Vector3Curve* settleOffsetCurve = nullptr;
    Vector3Curve* settleRotationCurve = nullptr;
    float settleElapsed = -1.0f;
    float settleDuration = 0.0f;
    Vector3Curve* consumeOffsetCurve = nullptr;
    Vector3Curve* consumeRotationCurve = nullptr;
    Vector3Curve* consumeScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* consumeScaleFactorCurve = nullptr;
    int32_t effectKind = 0;
    float burstHeight = 1.0f;
    VelmoEngine::Component* burstParticles = nullptr;
    VelmoEngine::MeshFilter* baseMeshFilter = nullptr;
    VelmoEngine::MeshFilter* stageMeshFilter = nullptr;
    XentraListRef<ConsumeStage*> stages;
    VelmoEngine::Mesh* baseMesh = nullptr;
    int32_t stageIndex = 0;
    float speedFactor = 1.0f;
    float progressOffset = 0.0f;
    float progressDelay = 0.0f;
    ConsumeCurveOverride* curveOverride = nullptr;
    VelmoEngine::AnimationCurve* tapCurve = nullptr;
    XentraArrayRef<float> tapThresholds;
    float progress = -1.0f;
    float tapProgress = -1.0f;
    float tapCurveEnd = 0.0f;
    float tapStepProgress = 0.0f;
    int32_t thresholdIndex = -1;
    Vector2Curve* finishWobble = nullptr;
    float finishTimer = -1.0f;
    OneShotSoundAsset* tapSound = nullptr;
    OneShotSoundAsset* autoSound = nullptr;
    OneShotSoundAsset* finishSound = nullptr;
    float burstPeriod = 2.0f;
    bool soundOnFirstProgress = true;
    float lastProgress = 0.0f;
    int32_t state = 0;
    VelmoEngine::Vector3 startPosition = {};
    VelmoEngine::Quaternion startRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 startLocalScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 visualStartPosition = {};
    VelmoEngine::Quaternion visualStartRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 visualStartScale = {1.0f, 1.0f, 1.0f};
    bool touchMode = false;
    bool tapActive = false;
    float tapHoldTimer = 0.0f;
    TouchRecord* currentTouch = nullptr;
    bool tapped = false;
    float finishDelay = -1.0f;
    float finishSpeed = 1.0f;
    VelmoEngine::Vector3 fillStartPosition = {};
    TouchHandlerDelegate* touchHandler = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void Prepare();
    void Begin(VelmoEngine::Transform* newTarget, bool automatic);
    void Finish();
    void Reset();
    bool IsFinished() { return state == 4; }
    bool TakeTapped();
    void StartTapStep();
    void Step();
    void OnTouches(XentraList* touches);
    bool TouchIsOnObject(TouchRecord* touch);
    void EndTouch(TouchRecord* touch);
    void PlayStepEffects();
    void PlayBurst();

private:
    void StopListening();
    bool StepTaps(float dt);
    bool StepStages(float b);
    void PlaySoundAt(OneShotSoundAsset* sound, float volume);
};

void RegisterConsumeSequenceClasses(XentraImage* image);
} // namespace Game
