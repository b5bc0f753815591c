#pragma once
// The slime monster's modules.
//
// SlimeMonsterModule is the base of the modules that hear the monster's ten
// events (suction, tug, resting, hover); the skin, gaze, face and model
// modules derive from it. The touch, voice, stick and morph modules keep
// the monster as their owner component but hear no events.
//
// SlimeSkinModule moves the skin's pivot after the body on a damped spring
// (it lags by at most 0.3, overshoots and wobbles after kicks; a kind-2
// slime's skin stays glued to its body) and feeds the skin material its
// position, velocity, stretch and light vectors, switches its keywords by
// kind and resting state, fades the inner layer in while the slime leads
// its cluster, and plays the manager's throb and pop on hovers.
//
// SlimeTouchModule keeps the fingers on the monster: two quick lifts let go
// of everything; lifting one of two fingers away from their centre flings
// the monster by 500 × the offset.
//
// SlimeVoiceModule gives each slime a note (the kind's running serial plus
// an offset) and plays its sounds panned to where it is on screen.
//
// SlimeFaceModule eases the expression, plays the touch and impact
// reactions, and owns the monster's material instances.
//
// SlimeStickModule sticks a kind-1 slime to what it hits on its stick
// layers through its friction joint and lets it loose one unit away.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Camera;
class Collision2D;
class Material;
class Renderer;
class Rigidbody2D;
} // namespace VelmoEngine

namespace Game
{
class LoopSoundAsset;
class MaterialInstanceSet;
class OneShotSoundAsset;
class PooledSoundSource;
class SlimeManager;
class SlimeMonster;
class SuctionRecord;
class TouchDragController;
class Toy;
class ToyRoomAudioSet;
class ToyRoomKindEntry;
class TugRecord;

class SlimeMonsterModule : public OwnerComponentModule<SlimeMonster>
{
public:
    SlimeMonster* Slime();
    virtual void BeginSuck(SuctionRecord* record) {}
    virtual void UpdateSuck(SuctionRecord* record) {}
    virtual void EndSuck(SuctionRecord* record) {}
    virtual void BeginTug(TugRecord* record) {}
    virtual void UpdateTug(TugRecord* record) {}
    virtual void EndTug(TugRecord* record) {}
    virtual void SetResting(bool on) {}
    virtual void BeginHover(Toy* toy) {}
    virtual void UpdateHover(Toy* toy) {}
    virtual void EndHover(Toy* toy) {}
};

class SlimeSkinModule : public SlimeMonsterModule
{
public:
    // Property and keyword names of the skin shader.
    static constexpr const char* kSkinPosition = "_SkinPosition";
    static constexpr const char* kSkinVelocity = "_SkinVelocity";
    static constexpr const char* kDepthMode = "_DepthMode";
    static constexpr const char* kLight = "_SkinLight";
    static constexpr const char* kSkinStretch = "_SkinStretch";
    static constexpr const char* kInnerA = "_InnerAlpha";
    static constexpr const char* kInnerB = "_InnerScale";
    static constexpr const char* kHeavyKeyword = "SLIME_HEAVY";
    static constexpr const char* kSoftKeyword = "SLIME_SOFT";
    static constexpr const char* kRestingKeyword = "SLIME_RESTING";

    VelmoEngine::Renderer* skinRenderer = nullptr;
    VelmoEngine::Renderer* innerRenderer = nullptr;
    VelmoEngine::Material* skinMaterial = nullptr;
    VelmoEngine::Transform* pivot = nullptr;
    SlimeManager* manager = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    VelmoEngine::AnimationCurve* suctionCurve = nullptr;
    VelmoEngine::AnimationCurve* suctionShapeCurve = nullptr;
    float springStiffness = 1500.0f;
    float springDamping = 0.95f;
    VelmoEngine::Vector3 springVelocity{};
    VelmoEngine::Vector3 restLocalPosition{};
    VelmoEngine::Vector3 restLocalScale{};
    VelmoEngine::Vector3 suctionOffset{};
    VelmoEngine::Vector3 springPosition{};
    VelmoEngine::Vector3 lastPivotPosition{};
    VelmoEngine::Vector3 smoothVelocity{};
    VelmoEngine::Vector3 kickTarget{};
    VelmoEngine::Vector3 kick{};
    float wobbleValue = 0.0f;
    float wobbleTime = 0.0f;
    VelmoEngine::Vector3 suctionTarget{};
    float suctionBlend = 0.0f;
    float suctionTimer = 0.0f;
    bool isSucked = false;
    VelmoEngine::Vector3 downDirection{0.0f, -1.0f, 0.0f};
    VelmoEngine::Vector3 stretchAxis{-1.0f, 0.0f, 0.0f};
    float stretchPresence = 0.0f;
    int32_t idSkinPosition = 0;
    int32_t idSkinVelocity = 0;
    int32_t idSkinStretch = 0;
    float innerBlend = 0.0f;
    float innerTarget = 0.0f;
    VelmoEngine::Material* innerMaterial = nullptr;
    VelmoEngine::Material* innerSharedMaterial = nullptr;
    int32_t idInnerA = 0;
    int32_t idInnerB = 0;
    int32_t idDepthMode = 0;
    int32_t idLight = 0;
    float innerBaseB = 0.0f;
    float innerBaseA = 0.0f;
    float throbTime = -1.0f;
    VelmoEngine::Vector3 throbOffset{};
    float popTime = -1.0f;
    float popDuration = 0.0f;
    // The morph's two values: read by the slime renderer, started by a
    // morph request and reset when the morph is applied.
    float morphValue = 0.0f;
    float morphTime = -1.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void ApplyKeywords();
    void Step();
    bool IsVerticalAxis();
    void SetDownDirection(VelmoEngine::Vector3 d) { downDirection = d; }
    void Kick(VelmoEngine::Vector3 v);
    VelmoEngine::Vector3 GetSuctionOffset();

    void BeginSuck(SuctionRecord* record) override { isSucked = true; }
    void UpdateSuck(SuctionRecord* record) override;
    void EndSuck(SuctionRecord* record) override;
    void SetResting(bool on) override;
    void BeginHover(Toy* toy) override;
    void EndHover(Toy* toy) override;

private:
    void StepInnerLayer();
    void StepThrobAndPop();
};

class SlimeTouchModule : public OwnerComponentModule<SlimeMonster>
{
public:
    float touchRadius = 0.5f;
    float touchRadiusSq = 0.0f;
    float flingImpulse = 500.0f;
    float holdDelay = 2.0f;
    float holdBlendTime = 1.5f;
    XentraListRef<TouchRecord*> touches;
    VelmoEngine::Rigidbody2D* body = nullptr;
    float pinchReleaseTimer = 0.0f;
    int32_t tapCount = 0;
    float lastTapTime = 0.0f;
    VelmoEngine::Vector3 touchCentre{};
    float pinchBlend = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnUpdate3Hook() override;
    bool IsTouched() { return touches && touches.Count() > 0; }
    bool HasTouch();
    bool IsPinched() { return touches && touches.Count() >= 2; }
    bool IsHeldLong();
    void AddTouch(TouchDragController* handle);
    void MoveTouch(TouchDragController* handle) {}
    void RemoveTouch(TouchDragController* handle);
    bool IsInside(TouchRecord* touch);
    VelmoEngine::Vector3 GetTouchPoint(TouchRecord* touch);
    VelmoEngine::Vector3 GetTouchCentre();
    VelmoEngine::Vector3 GetOffset(TouchRecord* touch, VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetOffsetFromCentre(TouchRecord* touch) { return GetOffset(touch, GetTouchCentre()); }
    VelmoEngine::Vector3 GetLastOffset(VelmoEngine::Vector3 point);
    VelmoEngine::Vector3 GetLastOffsetFromCentre() { return GetLastOffset(GetTouchCentre()); }
    VelmoEngine::Vector3 BlendTowardCentre(VelmoEngine::Vector3 v);
};

class SlimeVoiceModule : public OwnerComponentModule<SlimeMonster>
{
public:
    int32_t voiceKind = 0;
    int32_t semitoneOffset = 0;
    LoopSoundAsset* stretchSound = nullptr;
    PooledSoundSource* stretchLoop = nullptr;
    ToyRoomAudioSet* audioSet = nullptr;
    ToyRoomKindEntry* voiceEntry = nullptr;
    VelmoEngine::Camera* camera = nullptr;
    int32_t panFrame = 0;
    VelmoEngine::Vector3 viewportPoint{};
    float pan = 0.0f;
    float lastOneShotTime = 0.0f;
    float pitch = 0.0f;

    void OnBeginHook() override;
    void UpdatePan();
    void PlayLoop(LoopSoundAsset* sound, float volume, float pitchAdd);
    void PlayOnce(OneShotSoundAsset* sound, float volume, float pitchAdd);
    void PlayStretch(TugRecord* record);
    // Told by the model module while the monster is held; the voice has
    // nothing to do there.
    void NotifyHeld() {}
};

class SlimeFaceModule : public SlimeMonsterModule
{
public:
    static constexpr const char* kColourA = "_BodyColor";
    static constexpr const char* kColourB = "_RimColor";

    // A MaterialInstanceSet (the mixing room's classes register it after
    // the toy room's, so the field is typed by its base).
    XentraObject* materialCache = nullptr;
    MaterialInstanceSet* Cache();
    int32_t idColourA = 0;
    int32_t idColourB = 0;
    SlimeManager* manager = nullptr;
    bool wasTouched = true;
    float reactionTime = 0.0f;
    float impactTime = 0.0f;
    float touchReaction = 0.0f;
    float impactWobble = 0.0f;
    float impactStrength = 0.0f;
    VelmoEngine::AnimationCurve* reactionCurve = nullptr;
    float reactionDuration = 0.0f;
    float expression = 1.0f;
    float expressionTarget = 1.0f;
    VelmoEngine::Vector2 smoothedShape{};

    void Ctor();
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void Step();
    void SetColours(VelmoEngine::Color a, VelmoEngine::Color b);
    void InstanceMaterials(VelmoEngine::Transform* root);
    VelmoEngine::Material* GetInstance(VelmoEngine::Material* shared);
    float GetGlow() { return touchReaction + impactWobble - 0.5f; }
    float GetExpression() { return expression; }
    VelmoEngine::Vector2 GetShape();
    void Impact(float strength);
    void SetSkinDown(VelmoEngine::Vector3 d);
    bool IsFaceVisible();

    void UpdateSuck(SuctionRecord* record) override;
    void EndSuck(SuctionRecord* record) override { expressionTarget = 1.0f; }
    void BeginTug(TugRecord* record) override;

    // The colour closure's call, once per instance.
    VelmoEngine::Color pendingA{};
    VelmoEngine::Color pendingB{};
    void PaintInstance(VelmoEngine::Material* material);
};

class SlimeStickModule : public OwnerComponentModule<SlimeMonster>
{
public:
    VelmoEngine::LayerMask stickLayers = {0};
    VelmoEngine::AnimationCurve* impactForceCurve = nullptr;
    VelmoEngine::AnimationCurve* pullForceCurve = nullptr;
    float holdForce = 950.0f;
    float releaseDistance = 1.0f;
    float releaseImpulse = 20.0f;
    bool isStuck = false;
    float initialForce = 0.0f;
    VelmoEngine::Vector2 releaseDirection{};

    static XentraArrayRef<VelmoEngine::ContactPoint2D> contactBuffer;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    bool IsStuck() { return isStuck; }
    VelmoEngine::Vector2 GetAnchor();
    VelmoEngine::Vector3 GetPosition();
    void OnCollision(VelmoEngine::Collision2D* collision);
    void StickAt(VelmoEngine::Vector2 point, float speed);
    void Step();
    void Release();
};

void RegisterSlimeModuleClasses(XentraImage* image);
} // namespace Game
