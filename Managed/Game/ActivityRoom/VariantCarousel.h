#pragma once
// VariantCarousel: the machine in the middle of the activity room. The
// child spins it to choose one of the room's activities (its variants); it
// morphs to show the current one (blend shapes of two skinned meshes,
// material colours and a per-variant property, a scale pop, a glow for a
// completed activity), clicks with rising pitch, hums when fast, bobs and
// wobbles while idle and after a pause spins on toward a variant not yet
// done. A tap or an upward swipe confirms: the machine flies to the
// activity, fades out while the activity pops up and starts it. The show
// dismisses the activity and calls the machine back home.
//
// States: 1 hidden, 2 spinning, 3 launching and delivered, 4 returning.
// Timers hold -1 while off. currentVariantId and autoStartAllowed outlive
// level loads within one run.
//
// At the room's start the showcase figure presents the machine, or snaps to
// the end of its presentation and hands the stage over (a room without a
// figure hands it over at once); dismissed, the machine drifts toward the
// figure. The variant effects
// are played through their managed Play when their class has one (the
// particle scripting types), and shown in any case.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Material;
class Shader;
class SkinnedMeshRenderer;
class Transform;
}

namespace Game
{
class ActivityBehaviour;
class DropShadow;
class FlagSaveAccess;
class LoopSoundAsset;
class PooledSoundSource;
class TouchRecord;
class Vector2Curve;
class Vector3Curve;

class VariantCarouselEntry : public XentraObject
{
public:
    int32_t blendShapeIndex = 0;
    XentraString* propertyName = nullptr;
    float propertyValue = 1.0f;
    int32_t propertyId = 0;
    VelmoEngine::Component* effect = nullptr;
    VelmoEngine::Color colorA = {};
    VelmoEngine::Color colorB = {};
    float completed = 0.0f;
    float scale = 1.0f;
    ActivityBehaviour* activity = nullptr;
    LoopSoundAsset* loopSound = nullptr;
    float loopLength = 0.0f;

    void Ctor();
    int32_t ActivityId();
};

class VariantCarousel : public ModularBehaviour
{
public:
    // Configuration, then the flight's.
    VelmoEngine::Collider* touchCollider = nullptr;
    VelmoEngine::SkinnedMeshRenderer* skinnedMeshA = nullptr;
    VelmoEngine::SkinnedMeshRenderer* skinnedMeshB = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::AnimationCurve* blendInCurve = nullptr;
    VelmoEngine::AnimationCurve* blendOutCurve = nullptr;
    VelmoEngine::AnimationCurve* squashCurve = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    Vector3Curve* wobbleCurves = nullptr;
    VelmoEngine::AnimationCurve* bumpCurve = nullptr;
    VelmoEngine::Shader* fadeShader = nullptr;
    VelmoEngine::AnimationCurve* fadeInCurve = nullptr;
    VelmoEngine::AnimationCurve* fadeOutCurve = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    VelmoEngine::AnimationCurve* glowFadeCurve = nullptr;
    VelmoEngine::AnimationCurve* glowOnCurve = nullptr;
    VelmoEngine::AnimationCurve* glowOffCurve = nullptr;
    Vector2Curve* launchSquash = nullptr;
    Vector2Curve* deliveryPop = nullptr;
    VelmoEngine::AnimationCurve* launchPositionCurve = nullptr;
    VelmoEngine::AnimationCurve* launchRotationCurve = nullptr;
    Vector2Curve* returnSquash = nullptr;
    VelmoEngine::AnimationCurve* returnPositionCurve = nullptr;
    VelmoEngine::AnimationCurve* returnRotationCurve = nullptr;
    XentraListRef<VariantCarouselEntry*> variants;
    float dragSensitivity = 20.0f;
    float spinFactor = 20.0f;
    float grabImpulse = 20.0f;

    // Run time.
    int32_t state = 1;
    TouchRecord* heldTouch = nullptr;
    float selectionPosition = 0.0f;
    int32_t previousIndex = 0;
    int32_t currentIndex = 0;
    float blendTimer = -1.0f;
    float blendLength = 0.0f;
    VelmoEngine::Vector3 rawSpin = {};
    VelmoEngine::Vector3 spinVelocity = {500.0f, 500.0f, 0.0f};
    VelmoEngine::Vector3 lastTouchPoint = {};
    VelmoEngine::Material* materialA = nullptr;
    VelmoEngine::Material* materialB = nullptr;
    VelmoEngine::Vector3 initialScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 homePosition = {};
    VelmoEngine::Quaternion homeRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Transform* innerPart = nullptr;
    VelmoEngine::Quaternion innerRestRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion launchPose = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 workingScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 restSpin = {};
    float pauseTimer = -1.0f;
    float directionSign = 1.0f;
    float clickDistance = 10.0f;
    int32_t clickCount = 0;
    float bobTime = 0.0f;
    float bobWeight = 0.0f;
    float bumpTimer = -1.0f;
    float bumpLength = 0.0f;
    float pulseTimer = -1.0f;
    float pulseLength = 0.0f;
    float glowFadeTimer = -1.0f;
    float glowOnTimer = -1.0f;
    float glowOffTimer = -1.0f;
    float glowValue = 0.0f;
    int32_t glowPropertyId = -1;
    float spinUpFactor = 2.0f;
    float speedFactor = 1.0f;
    bool dragged = false;
    bool slowFirstSpin = false;
    bool autoPresentOnSelect = true;
    PooledSoundSource* spinLoopHandle = nullptr;
    PooledSoundSource* variantLoopHandle = nullptr;
    PooledSoundSource* libraryLoopHandle = nullptr;
    float variantLoopTime = 0.0f;
    bool variantLoopPlaying = false;
    float libraryLoopLength = 0.0f;
    FlagSaveAccess* flagAccess = nullptr;
    VelmoEngine::Vector3 floorPoint = {};
    float launchTimer = -1.0f;
    float launchLength = 0.0f;
    float returnTimer = -1.0f;
    float returnLength = 0.0f;
    bool confirming = false;
    ActivityBehaviour* deliveredActivity = nullptr;
    bool dismissed = false;
    VelmoEngine::Material* fadeMaterial = nullptr;
    float fadeTimer = -1.0f;
    float fadeLength = 0.0f;
    float fadeTarget = 0.0f;
    VelmoEngine::AnimationCurve* fadeCurve = nullptr;
    VelmoEngine::Color fadeColor = {};
    float fadeAlpha = 1.0f;
    DropShadow* dropShadow = nullptr;
    VelmoEngine::Vector3 activityParentScale = {1.0f, 1.0f, 1.0f};

    static int32_t currentVariantId;
    static bool autoStartAllowed;
    static const char* const kGlowPropertyName;
    static constexpr float kShowTime = 0.4f;
    static constexpr int32_t kFadeQueue = 3000;

    void Ctor();
    void OnBeginHook() override;
    void OnTeardownHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void SetUp();
    void PrepareRoom();
    void OnTouches(XentraList* touches);
    bool HitTest(TouchRecord* touch);
    void SelectVariant(int32_t index);
    void UpdateSpin();
    void UpdateBlend();
    void ApplyVariantImmediately();
    void PlayVariantEffect(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    void PlayVariantLoop(float time);
    void Show(bool presentEffect);
    void Confirm();
    ActivityBehaviour* GetDeliveredActivity();
    void ApplyActivityHighlight();
    void DismissActivity(float a, float b);
    void StartReturn(VelmoEngine::Vector3 newHome);
    void StartFade(float target);
    void UpdateLaunch();
    void UpdateReturn();
    void UpdateFade();
    void UpdateDropShadow();
    void UpdateGlowAndBump();
    int32_t GetCurrentIndex() { return currentIndex; }
    int32_t GetState() { return state; }
    bool IsCurrentCompleted();
    int32_t FindVariantIndex(int32_t activityId);
    VariantCarouselEntry* FindEntry(int32_t activityId);
    int32_t Count() { return variants ? variants.Count() : 0; }

    VariantCarouselEntry* Entry(int32_t index);
    VariantCarouselEntry* Current() { return Entry(currentIndex); }
    // A drop shadow under the object, on the room's floor, growing in.
    DropShadow* SpawnShadow(VelmoEngine::GameObject* target);

    static void AllowAutoStart(bool allowed) { autoStartAllowed = allowed; }
    static bool ConsumeAutoStart();

private:
    void SetBlendWeight(int32_t shape, float weight);
    VelmoEngine::Vector3 BodyDepthPoint(TouchRecord* touch);
    void RefreshCompleted();
    void StopConfirmedTouch(TouchRecord* touch);
    void SetGlow(float value);
};

void RegisterVariantCarouselClasses(XentraImage* image);
} // namespace Game
