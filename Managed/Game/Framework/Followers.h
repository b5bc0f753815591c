#pragma once
// Small reusable behaviours beside the sound services: transforms that
// follow or stretch with others, an animator trigger, a flat follower sized
// like its target, a touch-triggered animator of parts driven by curves, an
// animation played when a shared parameter crosses a threshold, and an
// animation played once per run of the game.
//
// Particle systems are engine components held by reference and started
// through their "Play" method (with children, or not) when the engine's
// particle module is present; without it nothing plays.
//
// The behaviours' Begin is the begin step itself: it runs the base step
// (the begin hooks, a touch handler's registration) before its own set-up.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Helpers/CurveRange.h"
#include "Managed/Game/Helpers/RendererSet.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/AnimatorApi.h"
#include "Managed/VelmoEngine/Renderer.h"

namespace Game
{
// Starts a particle system component; false when there is none or it has
// no "Play".
bool PlayParticles(VelmoEngine::Component* particles, bool withChildren);

class FollowerBase : public XentraObject
{
public:
    VelmoEngine::Transform* driven = nullptr;
    VelmoEngine::Transform* source = nullptr;
    VelmoEngine::Vector3 offset{0.0f, -4.15f, 0.0f};
    VelmoEngine::Vector3 sourceStart{};

    void Ctor() { offset = VelmoEngine::Vector3{0.0f, -4.15f, 0.0f}; }
    void CaptureSource() { sourceStart = source->get_position(); }
};

// Stretches the driven transform along x by the largest x displacement of
// three watched transforms, when one is strictly the largest.
class StretchFollower : public FollowerBase
{
public:
    VelmoEngine::Transform* first = nullptr;
    VelmoEngine::Transform* third = nullptr;
    bool flip = false;
    VelmoEngine::Vector3 firstStart{}, thirdStart{};

    void Init();
    void Update();
    // d of three displacements: the one strictly above both others, else 0.
    static float LargestStrictly(float a, float b, float c);
};

// Keeps the driven transform on the ground under the source, turned along
// its flattened forward, grown as the watched transform sinks.
class GroundFollower : public FollowerBase
{
public:
    VelmoEngine::Transform* watched = nullptr;
    VelmoEngine::Vector3 watchedStart{};
    float growth = 0.3f;

    void Ctor()
    {
        FollowerBase::Ctor();
        growth = 0.3f;
    }
    void Init() { watchedStart = watched->get_position(); }
    void Update();
};

// Sets an animator trigger; the trigger's name is kAnimatorTriggerName.
class AnimatorTriggerBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::GameObject* ownObject = nullptr;
    VelmoEngine::Animator* animator = nullptr;
    int32_t triggerId = 0;
    RendererSet* rendererSet = nullptr;
    VelmoEngine::GameObject* hideObject = nullptr;

    static const char* const kAnimatorTriggerName;
    void Begin() override;
    void Fire();
    void ShowAndHide();
};

// Keeps its object under the target (its own height kept) and scaled in x
// and z as the target's renderer bounds grow.
class FlatFollower : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 startPosition{};
    VelmoEngine::Vector3 startScale{};
    VelmoEngine::Quaternion startRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Renderer* targetRenderer = nullptr;
    VelmoEngine::Vector3 startSize{};

    void Begin();
    void Follow();
    // The scale for a size ratio (a ratio that is not a number counts as 0).
    static VelmoEngine::Vector3 ScaleFor(VelmoEngine::Vector3 start, VelmoEngine::Vector3 ratio);
};

// Three curves, one per axis.
class Curve3 : public XentraObject
{
public:
    VelmoEngine::AnimationCurve* x = nullptr;
    VelmoEngine::AnimationCurve* y = nullptr;
    VelmoEngine::AnimationCurve* z = nullptr;
    VelmoEngine::Vector3 Evaluate(float t);
};

class TouchPartAnimator;

class TouchPartAnimatorItem : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float duration = 1.0f;
    float startDelay = 0.0f;
    bool animatePosition = false;
    Curve3* position = nullptr;
    bool animateRotation = false;
    Curve3* rotation = nullptr;
    bool animateScale = false;
    Curve3* scale = nullptr;
    VelmoEngine::Component* particles = nullptr;
    bool particlesWithChildren = false;
    // A TouchPartAnimator (held as its base: the item is registered first).
    TouchHandlerBehaviour* chained = nullptr;
    float chainThreshold = 1.0f;
    VelmoEngine::Vector3 basePosition{};
    VelmoEngine::Quaternion baseRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 baseScale{};
    VelmoEngine::Vector3 currentPosition{};
    VelmoEngine::Quaternion currentRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 currentScale{};
    float elapsed = 0.0f;
    float delay = 0.0f;
    bool active = false;
    bool chainFired = false;
    bool particlesFired = false;

    void Ctor() { duration = 1.0f; }
    void Capture();
    void Restore();
    void Start();
    void Update(float dt);
};

class TouchPartAnimator : public TouchHandlerBehaviour
{
public:
    bool allowRetrigger = false;
    bool resetOnTrigger = false;
    float retriggerInterval = 0.0f;
    float timeSinceTrigger = 0.0f;
    XentraArrayRef<TouchPartAnimatorItem*> items;
    VelmoEngine::Component* particles = nullptr;
    OneShotSoundAsset* sound = nullptr;
    PooledSoundSource* lastSound = nullptr;

    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void Begin() override;
    void Step();
    void Trigger();
    bool AnyItemActive();
    bool CanRetrigger() { return allowRetrigger && timeSinceTrigger >= retriggerInterval; }
};

// A polyline path with a parameter 0..1 along it, for the threshold trigger.
class ParameterPath : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Transform*> points;
    bool loop = false;

    bool get_Loop() { return loop; }
    VelmoEngine::Vector3 GetPoint(float t);
};

// The path parameter nearest to the position: 10 samples, then four
// refinements of the given count around the best, the span 0.1 divided by
// 9 each time.
float PathNearestParameter(ParameterPath* path, int32_t samples, VelmoEngine::Vector3 position);

// The shared-parameter content a threshold trigger watches, with its path.
class ParameterContent : public SharedParameter
{
public:
    ParameterPath* path = nullptr;
};
ParameterPath* ContentPathOf(ParameterContent* content);

class ThresholdAnimationSettings : public XentraObject
{
public:
    int32_t mode = 1;
    float threshold = -1.0f;
    VelmoEngine::AnimationClip* clip = nullptr;
    int32_t playMode = 1;
    float crossFade = 0.2f;
    OneShotSoundAsset* sound = nullptr;
    VelmoEngine::Animation* animation = nullptr;
    float last = 0.0f;

    void Ctor()
    {
        mode = 1;
        threshold = -1.0f;
        playMode = 1;
        crossFade = 0.2f;
    }
    void Update(float value);
};

class ThresholdAnimationTrigger : public ModularBehaviour
{
public:
    ThresholdAnimationSettings* settings = nullptr;
    VelmoEngine::Animation* animation = nullptr;
    ParameterContent* watched = nullptr;
    ParameterPath* path = nullptr;

    void OnUpdateHook() override;
    void FindAnimation();
    void Begin() override;
    void Step();
};

class PlayOnceAnimation : public ModularBehaviour
{
public:
    VelmoEngine::AnimationClip* clip = nullptr;
    int32_t slot = 0;
    VelmoEngine::Animation* animation = nullptr;
    static bool played[2];

    void Begin() override;
    void Play();

private:
    bool& Flag();
};

class PlainModularBehaviour : public ModularBehaviour
{
public:
    void OnUpdateHook() override { ModularBehaviour::OnUpdateHook(); }
};

void RegisterFollowerClasses(XentraImage* image);
} // namespace Game
