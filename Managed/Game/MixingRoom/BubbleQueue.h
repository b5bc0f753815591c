#pragma once
// BubbleQueue: the row of bubbles over the mixing machine, one bubble per
// poured ingredient with its icon. A new ingredient shows as an incoming
// bubble first, then joins a row of at most maxVisible; when the row is
// full the oldest shrinks away, and a drain sends every bubble off. The
// scene objects are made once (poolSize items) and reused in cyclic order.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class GameObject;
class Renderer;
class Sprite;
class SpriteRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BubbleQueue;
class MixRecipe;

class BubbleIconEntry : public XentraObject
{
public:
    int32_t flagMask = 0;
    VelmoEngine::Sprite* icon = nullptr;
};

class BubbleQueueItem : public XentraObject
{
public:
    enum State : int32_t
    {
        kGrowing = 0,
        kShown = 1,
        kLeaving = 2,
        kGone = 3
    };
    static constexpr int32_t kFly = 1;
    static constexpr int32_t kShrink = 0;

    int32_t flag = 0;
    VelmoEngine::GameObject* bubble = nullptr;
    VelmoEngine::Transform* bubbleTransform = nullptr;
    VelmoEngine::Renderer* bubbleRenderer = nullptr;
    VelmoEngine::SpriteRenderer* iconRenderer = nullptr;
    BubbleQueue* owner = nullptr;
    VelmoEngine::Transform* connectorTransform = nullptr;
    VelmoEngine::Renderer* connectorRenderer = nullptr;
    VelmoEngine::Vector3 connectorTarget{};
    VelmoEngine::Vector3 connectorBaseScale{};
    float connectorPopProgress = 0.0f;
    VelmoEngine::Transform* overlayTransform = nullptr;
    VelmoEngine::Renderer* overlayRenderer = nullptr;
    float growProgress = 0.0f;
    float leaveProgress = 0.0f;
    VelmoEngine::Vector3 baseScale{};
    VelmoEngine::Vector3 target{};
    int32_t state = kGrowing;
    int32_t leaveMode = kShrink;
    bool drained = false;
    bool connectorPopPending = false;
    float growOffset = 0.0f;
    float flyOffset = 0.0f;

    void Ctor(BubbleQueue* queue, VelmoEngine::GameObject* bubbleObject, VelmoEngine::GameObject* connector, VelmoEngine::GameObject* overlay);
    void Reset(int32_t newFlag, VelmoEngine::Sprite* icon);
    void ShowConnector();
    void HideConnector();
    void MarkConnectorPop() { connectorPopPending = true; }
    void Leave(int32_t mode, bool isDrained, float startProgress);
    void HideNow();
    void SnapTo(VelmoEngine::Vector3 position, VelmoEngine::Vector3 connectorOffset);
    void MoveToward(VelmoEngine::Vector3 position, VelmoEngine::Vector3 connectorOffset);
    bool Tick(bool unused);
    bool IsLeaving() { return state == kLeaving; }
    bool IsGone() { return state == kGone; }
    bool IsDrained() { return drained; }
};

class BubbleQueue : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::GameObject* bubblePrefab = nullptr;
    VelmoEngine::GameObject* connectorPrefab = nullptr;
    VelmoEngine::GameObject* overlayPrefab = nullptr;
    VelmoEngine::Transform* rowAnchor = nullptr;
    VelmoEngine::SpriteRenderer* hintRenderer = nullptr;
    VelmoEngine::SpriteRenderer* incomingRenderer = nullptr;
    // The machine's drain lever; the hint repeats while it is held.
    VelmoEngine::MonoBehaviour* lever = nullptr;
    VelmoEngine::SpriteRenderer* machineRenderer = nullptr;
    VelmoEngine::SpriteRenderer* glowRenderer = nullptr;
    VelmoEngine::Sprite* busySprite = nullptr;
    VelmoEngine::Sprite* idleSprite = nullptr;
    int32_t maxVisible = 5;
    float spacing = 0.54f;
    int32_t poolSize = 10;
    XentraArrayRef<BubbleIconEntry*> iconEntries;
    VelmoEngine::AnimationCurve* growOffsetCurve = nullptr;
    VelmoEngine::AnimationCurve* growScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* flyOffsetCurve = nullptr;
    VelmoEngine::AnimationCurve* shrinkScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* connectorGrowScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* connectorScaleCurve = nullptr;
    float growDuration = 0.5f;
    float leaveDuration = 0.5f;
    float connectorPopDuration = 0.25f;
    float hintDuration = 2.0f;
    VelmoEngine::AnimationCurve* hintAlphaCurve = nullptr;
    float incomingDuration = 2.0f;
    VelmoEngine::AnimationCurve* incomingAlphaCurve = nullptr;
    VelmoEngine::AnimationCurve* incomingOffsetCurve = nullptr;

    bool hintActive = false;
    float hintTime = 0.0f;
    bool incomingActive = false;
    float incomingTime = 0.0f;
    int32_t incomingFlag = 0;
    VelmoEngine::Transform* incomingTransform = nullptr;
    VelmoEngine::Vector3 incomingBasePosition{};
    XentraArrayRef<BubbleQueueItem*> pool;
    XentraListRef<BubbleQueueItem*> items;
    int32_t nextPoolIndex = 0;

    VelmoEngine::AnimationCurve* glowAlphaCurve = nullptr;

    void BuildPool();
    void UpdateQueue();
    void ShowIngredient(int32_t flag);
    void ShowRecipe(MixRecipe* recipe);
    void ShowIncoming(VelmoEngine::Sprite* icon, int32_t flag);
    void CommitIncoming();
    void PlaceItem(BubbleQueueItem* item, int32_t slot, bool snap);
    void Drain(int32_t mode);
    void StartHint();
    void StopHint();
    int32_t ItemCount() { return items ? items.Count() : 0; }

    // Writes the alpha as an 8-bit value, v × 255 clamped to [0, 255] first
    // (a curve overshooting 1 stays opaque instead of wrapping to clear).
    static void SetAlpha(VelmoEngine::SpriteRenderer* renderer, float v);
    // Advances a progress over a duration, at most to 1.
    static float Advance(float progress, float duration);
    // Whether the lever holds a finger (the drain lever's held flag).
    static bool (*leverHeld)(VelmoEngine::MonoBehaviour* lever);
};

void RegisterBubbleQueueClasses(XentraImage* image);
} // namespace Game
