#pragma once
// The host's modules that drive its animator and its looks.
//
// HostAnimatorModule: every animation of the host goes through the Animator
// by hashed parameters; triggers are reset before they are set, so a trigger
// still pending from before is re-armed. Each frame it reads the tag of
// layer 0's state (busy, idle, pose, listen) and, while idle or posing,
// plays an idle variant every 40 to 80 seconds.
//
// UnlockDisplayModule / UnlockDisplayItem: a row of display items, each
// owning one float property of the host's shared material; an unlocked item
// drives its property along a curve (the first curve the first time since
// the scene started, the repeat curve after), with a burst at its anchor and
// the host's item reaction. Items whose flag is set are restored at start
// without the burst. An id no item has is ignored.
//
// SharedMaterialCycleModule: one material copy for all the host's renderers,
// one property of it cycling 0 to 1 at a quarter turn per second.
//
// HostHeadLookModule: turns the head bone over the animated pose toward its
// target (the carousel's body by default), within a turn limit from its
// rest, eased, with a nod; only while the animator is idle or posing, so
// scripted animations keep the head. In the first 3 s of a level the host
// looks toward the viewer. It runs in the late step, after the animator.
//
// ColliderTapModule: a tap that begins on the host's collider starts its tap
// reaction; the touch stays unclaimed.

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Animator;
class Collider;
class Material;
class Renderer;
class Transform;
}

namespace Game
{
class HostCharacter;
class TouchRecord;
class UnlockDisplayModule;

// The animator controller's parameter and tag names.
extern const char* const kHostTagNames[4];  // idle, turn, pose, busy
extern const char* const kHostReactionNames[7]; // tap, success, item, item n, side, side bool, reaction
extern const char* const kHostPresentTrigger;
extern const char* const kHostPresentKind;
extern const char* const kHostFetchCaughtTrigger;
extern const char* const kHostIdleVariantTrigger;
extern const char* const kHostIdleVariant;
extern const char* const kHostListenTag;
// The shared material's cycling property.
extern const char* const kHostCyclePropertyName;

class HostAnimatorModule : public OwnerComponentModule<HostCharacter>
{
public:
    VelmoEngine::Animator* animator = nullptr;
    int32_t idleTag = 0;
    int32_t turnTag = 0;
    int32_t poseTag = 0;
    int32_t busyTag = 0;
    int32_t presentTrigger = 0;
    int32_t presentKind = 0;
    int32_t fetchCaughtTrigger = 0;
    int32_t idleVariantTrigger = 0;
    int32_t idleVariant = 0;
    int32_t listenTag = 0;
    int32_t tapTrigger = 0;
    int32_t successTrigger = 0;
    int32_t itemTrigger = 0;
    int32_t itemInteger = 0;
    int32_t sideTrigger = 0;
    int32_t sideBool = 0;
    int32_t reactionTrigger = 0;
    float idleVariantTimer = 0.0f;
    bool waiting = false;
    bool busy = false;
    bool inPoseTag = false;
    bool inIdleTag = false;
    bool inListenTag = false;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnUpdateHook() override { UpdateState(); }
    void UpdateState();

    void PlayTapReaction();
    void PlayItemReaction(int32_t n);
    void PlayPresent(int32_t kind);
    void PlayFetchCaught();
    void PlaySideReaction(bool side);
    void PlaySuccessReaction() { Fire(successTrigger); }
    void PlayReactionTrigger() { Fire(reactionTrigger); }
    void SetPose(bool value);
    void PlayIdleVariant();
    void ResetParameters();

    bool IsBusy() { return busy; }
    void SetBusy(bool value) { busy = value; }
    bool IsInPoseTag() { return inPoseTag; }
    void SetInPoseTag(bool value) { inPoseTag = value; }
    bool IsInIdleTag() { return inIdleTag; }
    void SetInIdleTag(bool value) { inIdleTag = value; }
    bool IsInListenTag() { return inListenTag; }
    void SetInListenTag(bool value) { inListenTag = value; }
    bool IsIdle() { return inIdleTag || inPoseTag; }

private:
    void Fire(int32_t trigger);
    VelmoEngine::Animator* RequireAnimator();
};

class HostHeadLookModule : public OwnerComponentModule<HostCharacter>
{
public:
    VelmoEngine::Transform* head = nullptr;
    VelmoEngine::Transform* target = nullptr;
    float turnLimit = 40.0f;
    float turnRate = 5.0f;
    float followRate = 5.0f;
    VelmoEngine::AnimationCurve* nodCurve = nullptr;
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion lookRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 targetPoint = {};
    VelmoEngine::Component* levelContent = nullptr;
    float baseTurnLimit = 40.0f;
    float weight = 0.0f;

    void Ctor();
    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnUpdate2Hook() override { UpdateLook(); }
    void SetTarget(VelmoEngine::Transform* value) { target = value; }
    void UpdateLook();
};

class UnlockDisplayItem : public BehaviourModule
{
public:
    UnlockDisplayModule* display = nullptr;
    int32_t id = 0;
    XentraString* propertyName = nullptr;
    int32_t reactionIndex = 0;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Transform* anchorParent = nullptr;
    float burstRadius = 0.5f;
    bool shownBefore = false;
    float firstTimer = -1.0f;
    float repeatTimer = -1.0f;
    int32_t propertyId = 0;

    void Ctor();
    void OnAttachHook() override;
    void OnUpdateHook() override { Step(); }
    void Play(bool animate);
    void Reset();
    void SetValue(float value);
    bool IsAnimating() { return firstTimer >= 0.0f || repeatTimer >= 0.0f; }
    void Step();

private:
    void FireBurst();
};

class UnlockDisplayModule : public OwnerComponentModule<HostCharacter>
{
public:
    VelmoEngine::AnimationCurve* firstCurve = nullptr;
    VelmoEngine::AnimationCurve* repeatCurve = nullptr;
    float startDelay = 1.0f;
    XentraListRef<UnlockDisplayItem*> items;
    float repeatCurveEnd = 0.0f;
    float firstCurveEnd = 0.0f;
    bool busy = false;
    VelmoEngine::Component* burst = nullptr;

    void Ctor() { startDelay = 1.0f; }
    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override { RestoreItems(); }
    void OnUpdateHook() override { UpdateBusy(); }
    void RestoreItems();
    void UpdateBusy();
    void SetItemState(int32_t id, bool animate);
    UnlockDisplayItem* FindItem(int32_t id);
    bool IsBusy() { return busy; }
};

class SharedMaterialCycleModule : public OwnerComponentModule<HostCharacter>
{
public:
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    VelmoEngine::Material* sharedMaterial = nullptr;
    int32_t cyclePropertyId = 0;
    float phase = 0.0f;
    float cycleSpeed = 0.0f;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override { SetUp(); }
    void OnUpdateHook() override { Cycle(); }
    void SetUp();
    void Cycle();
    void SetFloat(int32_t id, float value);
};

class ColliderTapModule : public OwnerComponentModule<HostCharacter>
{
public:
    VelmoEngine::Collider* collider = nullptr;

    void OnAttachHook() override { CacheOwnerComponent(); }
    void OnBeginHook() override;
    void OnTouches(XentraList* touches);
    bool HitsCollider(TouchRecord* touch);
};

void RegisterHostModuleClasses(XentraImage* image);
} // namespace Game
