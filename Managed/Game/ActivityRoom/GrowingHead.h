#pragma once
// The toy character's growing head.
//
// GrowingHeadModule gives the character a body that rises out of its
// opening through five stages and a head on top of it. A held finger pulls
// the head on a spring and stretches it away from the body (over-stretched,
// it wobbles and the stretch loop plays for at most three seconds); let go,
// it springs back. Each stage shows its own piece (StagePart), morphs the
// previous piece into it and plays its clips on the head's legacy Animation
// (grow, then idle queued; touch when touched; open while the mouth is open).
// The feed step fills two gauges that lift the body within the stage; both
// full, the next stage begins. The head also drives the body's height and
// chew values, the wobble groups' gulp value and the neck chain's target on
// their materials, and sounds from the character's and the room's sets.
//
// The plain parts it owns:
//   StagePart: one stage's piece, its clips, its mouth zone and two captured
//     poses (transforms and blend-shape weights) the neighbouring stages
//     morph between;
//   TransformSnapshot, BlendShapeSnapshot: a captured pose and its blend;
//   NeckChain, ChainLink: links that trail the head, each at its own lag;
//   WobbleGroup, WobbleItem: pieces that pulse after a gulp;
//   HandAnchor: an anchor by id for the hand-held items;
//   ChainRendererGroup: renderers that share the chain material.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationClip;
class AnimationCurve;
class GameObject;
class Material;
class Renderer;
class SkinnedMeshRenderer;
class Transform;
}

namespace Game
{
class GrowingHeadModule;
class ItemTray;
class LoopSoundAsset;
class OneShotSoundAsset;
class PooledSoundSource;
class Vector2Curve;

// The character's own sounds: its second stage, its open and chew loops.
class ToyCharacterSounds : public VelmoEngine::ScriptableObject
{
public:
    OneShotSoundAsset* stageSound = nullptr;
    LoopSoundAsset* openLoop = nullptr;
    LoopSoundAsset* chewLoop = nullptr;
};

// The props' TransformSnapshot (matrices at a capture) holds the plain name
// in the game's assembly; this one, a local pose to blend, lives in the
// room's namespace.
namespace ActivityRoom
{
class TransformSnapshot : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Vector3 localPosition = {};
    VelmoEngine::Vector3 localScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion localRotation = {0.0f, 0.0f, 0.0f, 1.0f};

    static TransformSnapshot* Of(VelmoEngine::Transform* target);
    // Between the other snapshot's pose (t 0) and this one's (t 1).
    void Lerp(TransformSnapshot* other, float t);
};
} // namespace ActivityRoom
using ActivityRoom::TransformSnapshot;

class BlendShapeSnapshot : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::SkinnedMeshRenderer*> renderers;
    XentraArrayRef<float> weights;

    static BlendShapeSnapshot* Of(VelmoEngine::Transform* root);
    void Lerp(BlendShapeSnapshot* other, float t);
};

class StagePart : public XentraObject
{
public:
    VelmoEngine::Transform* part = nullptr;
    VelmoEngine::AnimationClip* growClip = nullptr;
    VelmoEngine::AnimationClip* idleClip = nullptr;
    VelmoEngine::AnimationClip* touchClip = nullptr;
    VelmoEngine::AnimationClip* openClip = nullptr;
    VelmoEngine::Transform* poseRootA = nullptr;
    VelmoEngine::Transform* poseRootB = nullptr;
    VelmoEngine::Vector2 mouthHalfSize = {0.5f, 1.0f};
    float mouthHeight = 1.0f;
    float minScale = 0.0f;
    XentraArrayRef<BlendShapeSnapshot*> blendSnapshots;
    XentraArrayRef<TransformSnapshot*> transformSnapshots;
    VelmoEngine::Vector3 restLocalPosition = {};
    VelmoEngine::Vector3 restLocalScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Quaternion restLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};

    void Ctor();
    void Capture();
    // t 1 shows this part's own poses, t 0 the other part's.
    void Blend(StagePart* other, float t);
    void ReturnToRest();
};

class ChainLink : public XentraObject
{
public:
    VelmoEngine::Transform* link = nullptr;
    VelmoEngine::Transform* parent = nullptr;
    VelmoEngine::Vector3 localPosition = {};
    VelmoEngine::Quaternion localRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 characterPosition = {};
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion characterRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    float heightFraction = 0.0f;
};

class NeckChain : public XentraObject
{
public:
    VelmoEngine::Transform* root = nullptr;
    VelmoEngine::AnimationCurve* blendCurve = nullptr;
    VelmoEngine::AnimationCurve* followCurve = nullptr;
    VelmoEngine::AnimationCurve* stageWidthCurve = nullptr;
    GrowingHeadModule* head = nullptr;
    XentraArrayRef<ChainLink*> links;
    ToyActivity* character = nullptr;

    void SetUp();
    void UpdateChain();
};

class WobbleItem : public XentraObject
{
public:
    VelmoEngine::Transform* parent = nullptr;
    VelmoEngine::Transform* target = nullptr;
    float scale = 1.0f;
    float speed = 1.0f;
    VelmoEngine::Vector3 localOffset = {};
};

class WobbleGroup : public XentraObject
{
public:
    VelmoEngine::Transform* root = nullptr;
    float phase = 0.0f;
    XentraArrayRef<WobbleItem*> items;
    GrowingHeadModule* head = nullptr;

    void SetUp();
    void UpdateGroup();
};

class HandAnchor : public XentraObject
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    int32_t id = 0;
};

class ChainRendererGroup : public XentraObject
{
public:
    VelmoEngine::Transform* root = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
};

class GrowingHeadModule : public OwnerComponentModule2<ToyActivity>
{
public:
    // Shader properties the head drives.
    static const char* const kHeightProperty;
    static const char* const kChewProperty;
    static const char* const kGulpProperty;
    static const char* const kTargetProperty;

    VelmoEngine::Transform* headTransform = nullptr;
    VelmoEngine::Transform* bodyTransform = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    NeckChain* neckChain = nullptr;
    VelmoEngine::Vector3 headRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 bodyRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 leanOffset = {0.0f, 1.0f, 0.0f};
    float leanStiffness = 50.0f;
    float leanDamping = 30.0f;
    VelmoEngine::Vector3 leanVelocity = {};
    VelmoEngine::Vector3 bodyTop = {};
    VelmoEngine::Animation* animation = nullptr;
    XentraListRef<StagePart*> stages;
    Vector2Curve* stageGrowCurve = nullptr;
    Vector2Curve* stageShrinkCurve = nullptr;
    VelmoEngine::AnimationCurve* stageBlendCurve = nullptr;
    float stageTimer = -1.0f;
    float stageDuration = 0.0f;
    XentraListRef<HandAnchor*> handAnchors;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* gulpValueCurve = nullptr;
    XentraListRef<WobbleGroup*> wobbleGroups;
    VelmoEngine::Material* wobbleMaterial = nullptr;
    float gulpTimer = -1.0f;
    float gulpValue = -1.0f;
    int32_t gulpPropertyId = 0;
    VelmoEngine::Material* chainMaterial = nullptr;
    XentraListRef<ChainRendererGroup*> chainRendererGroups;
    int32_t targetPropertyId = 0;
    Vector2Curve* openSquashCurve = nullptr;
    VelmoEngine::AnimationCurve* chewSwayCurve = nullptr;
    Vector2Curve* chewOffsetCurve = nullptr;
    float openAmount = 0.0f;
    VelmoEngine::AnimationCurve* bodyHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* bodyWidthCurve = nullptr;
    Vector2Curve* startSquashCurve = nullptr;
    float sinceStart = -1.0f;
    VelmoEngine::AnimationCurve* bobCurveA = nullptr;
    VelmoEngine::AnimationCurve* bobCurveB = nullptr;
    float bobTimer = -1.0f;
    VelmoEngine::AnimationCurve* swayCurve = nullptr;
    VelmoEngine::AnimationCurve* stageHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* fillHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* riseCurve = nullptr;
    float riseTimer = -1.0f;
    float riseEndTime = 0.0f;
    Vector2Curve* mouthCycleCurve = nullptr;
    float mouthPhase = 0.0f;
    float mouthCycleLength = 0.0f;
    float mouthCycleTimer = 0.0f;
    VelmoEngine::AnimationCurve* stretchCurve = nullptr;
    VelmoEngine::AnimationCurve* stretchLiftCurve = nullptr;
    Vector2Curve* distanceSquashCurve = nullptr;
    Vector2Curve* touchPulseCurve = nullptr;
    VelmoEngine::AnimationCurve* stretchWobbleCurve = nullptr;
    float touchPulseTimer = -1.0f;
    float touchPulseDuration = 0.0f;
    float headDistance = 0.0f;
    float maxStretch = 0.0f;
    float overStretch = 0.0f;
    float stretchGain = 0.0f;
    float stretchPhase = 0.0f;
    float stretchRatio = 0.0f;
    TouchRecord* heldTouch = nullptr;
    float releaseTimer = 0.0f;
    float releaseElapsed = 0.0f;
    int32_t stage = 0;
    VelmoEngine::Material* bodyMaterial = nullptr;
    int32_t heightPropertyId = 0;
    int32_t chewPropertyId = 0;
    float chewValue = 0.0f;
    float pulseTimer = 0.0f;
    float pulseAmount = 1.0f;
    VelmoEngine::Vector3 headPosition = {};
    VelmoEngine::Vector3 headVelocity = {};
    float fillA = 0.0f;
    float fillB = 0.0f;
    float lastFillA = 0.0f;
    bool fillDropPlayed = false;
    PooledSoundSource* openLoop = nullptr;
    PooledSoundSource* chewLoop = nullptr;
    PooledSoundSource* stretchLoop = nullptr;
    ItemTray* itemTray = nullptr;
    bool releaseSoundEnabled = true;
    // How the head answers the item arrival: the share of its body's height
    // shown (x), a tremble's height (y) and period in seconds (z); at rest
    // (1, 0, 0) it stands as its stage says.
    VelmoEngine::Vector3 response = {1.0f, 0.0f, 0.0f};
    // The piece the head showed before its last stage step: the one the
    // transition shrinks away (the stage before, unless the head jumped).
    StagePart* previousPart = nullptr;

    void Ctor();
    void OnBeginHook() override { SetUp(); }
    void OnUpdateHook() override;
    void OnActivityEnded() override { ResetHead(); }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;

    void SetUp();
    void ResetHead();
    void UpdateHead();
    void SetVisible(bool visible);
    void NextStage();
    void JumpToFinal();
    void StartChewPulse(bool openMouth, float amount);
    void SetResponse(float share, float tremble, float period) { response = VelmoEngine::Vector3{share, tremble, period}; }
    void ResetResponse() { SetResponse(1.0f, 0.0f, 0.0f); }
    void Gulp();
    void StartRise() { riseTimer = 0.0f; }
    VelmoEngine::Transform* FindAnchor(int32_t id);
    bool IsStarted() { return stage > 0; }
    bool IsFinalAndSettled() { return stage == 5 && stageTimer == -1.0f; }
    int32_t StageIndex() { return stage - 1; }
    float GetStretchRatio() { return stretchRatio; }
    bool IsReleasing() { return !heldTouch && releaseTimer > 0.0f; }
    bool HoldsTouch() { return heldTouch != nullptr; }
    VelmoEngine::Vector3 TouchPointOnPlane(TouchRecord* touch);
    bool IsInMouthZone(TouchRecord* touch, float depth);
    bool TouchHitsBody(TouchRecord* touch, bool react);
    void ReleaseTouchSilently();
    StagePart* CurrentPart() { return StagePartAt(stage); }
    StagePart* StagePartAt(int32_t n);

private:
    float BodyHeight(VelmoEngine::Vector3 anchor, float s, float dt);
    void UpdateChew(float dt);
    VelmoEngine::Vector3 HeadScale(float dt);
    void UpdateTransition(float dt);
    void UpdateMouthAndClips(float dt);
    void UpdateLean(float dt);
    void FollowTarget(float dt);
    VelmoEngine::Vector3 Stretch(VelmoEngine::Vector3 target, float extra, float dt);
    void PlayClip(VelmoEngine::AnimationClip* clip);
    void CrossFadeTo(VelmoEngine::AnimationClip* clip, float fade);
    bool ClipPlaying(VelmoEngine::AnimationClip* clip);
};

// Registered with the toy character's classes, before the character's own
// members (the character names the head).
void RegisterGrowingHeadClasses(XentraImage* image);
} // namespace Game
