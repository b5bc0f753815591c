#pragma once
// The mixing room's line of filled balloons.
//
// BalloonPool makes a fixed number of balloons at start, hands a free one
// to the pump, takes filled ones back into a line at the end of a rail
// (never more than maxBalloons, the one on the pump included: a take at
// the limit returns the oldest), keeps the line's slots, lets neighbours
// make room for a dragged balloon, plays squeak waves along the line while
// the room's guide waits, and saves and restores the line's recipes.
//
// BalloonItem carries one balloon through the pool: along the rail into
// its slot, bobbing there, dragged on a short virtual string, flicked or
// pulled down and let go so it flies in an arc to the creature, or floating
// back to its slot. BalloonTouchRouter hands the room's fingers to them.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class GameObject;
class Rigidbody;
class SphereCollider;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class Balloon;
class BalloonPool;
class BezierPath;
class DropShadow;
class LookTargetPicker;
class MixRecipe;
class ParticleEffectRegistry;
class ParticleEffectSet;
class PooledSoundSource;
class PooledTrail;
class RoomGuide;
class SpringJiggle;
class TouchHandlerDelegate;
class TouchRecord;
class TrailPool;
class TrailPoolSet;

// The room view controller's answers the balloons read: the view index
// (0 at the machine, 1 at the creature), the alternative state, the
// view-state flag and whether a view change runs. A plain camera rig has
// one view.
int32_t RoomViewIndex();
int32_t RoomViewAlternative();
bool RoomViewStateFlag();
int32_t RoomViewChangeState();
// The room guide: shown by the pump; its state 1 (waiting) and readiness
// start the pool's squeak waves. A room without a guide never waits (state
// 0) and is always ready.
void RoomGuideShow(RoomGuide* guide);
int32_t RoomGuideState(RoomGuide* guide);
bool RoomGuideReady(RoomGuide* guide);

class BalloonItem : public ModularBehaviour
{
public:
    int32_t state = 0;
    float travelTime = 0.0f;
    float railParam = 0.0f;
    int32_t slotIndex = 0;
    int32_t settledSlot = 0;
    int32_t dragState = 0;
    VelmoEngine::Vector3 slotPoint{};
    float throwProgress = 0.0f;
    float throwSpeed = 1.0f;
    VelmoEngine::Vector3 throwStart{};
    VelmoEngine::Vector3 throwArc{};
    VelmoEngine::Vector3 throwTarget{};
    VelmoEngine::Vector2 flickVector{};
    bool returning = false;
    float returnProgress = 0.0f;
    VelmoEngine::Vector3 returnStart{};
    VelmoEngine::Transform* body = nullptr;
    SpringJiggle* stringAnchor = nullptr;
    BalloonPool* pool = nullptr;
    BezierPath* rail = nullptr;
    VelmoEngine::SphereCollider* touchSphere = nullptr;
    VelmoEngine::Rigidbody* rigidBody = nullptr;
    Balloon* balloon = nullptr;
    VelmoEngine::Transform* stringTransform = nullptr;
    DropShadow* shadow = nullptr;
    VelmoEngine::Vector3 shadowOffsetFree{0.0f, 0.15f, -0.1f};
    VelmoEngine::Vector3 shadowOffsetDragged{0.0f, 0.0f, -0.1f};
    float shadowDragWeight = 0.0f;
    TouchRecord* currentTouch = nullptr;
    VelmoEngine::Vector2 touchStart{};
    VelmoEngine::Vector2 touchPrevious{};
    VelmoEngine::Vector2 touchCurrent{};
    float touchStep = 0.0f;
    VelmoEngine::Vector3 grabPoint{};
    VelmoEngine::Vector3 dragPosition{};
    VelmoEngine::Vector2 dragPoint{};
    VelmoEngine::Vector3 sway{};
    ParticleEffectSet* burstEffect = nullptr;
    // The pool's trail it took when it left the pool; shown while thrown.
    PooledTrail* trail = nullptr;
    PooledSoundSource* railLoop = nullptr;
    bool free = false;
    bool grabbable = false;
    VelmoEngine::Vector3 targetPosition{};
    float sidewaysPush = 0.0f;
    float nudge = 0.0f;
    VelmoEngine::Vector3 wobbleOffset{};
    VelmoEngine::Vector3 throwAim{};
    VelmoEngine::Vector3 baseScale{};
    int32_t colourPropertyId = 0;
    int32_t labelPropertyId = 0;
    VelmoEngine::Vector3 stretchVector{};
    float stretchAmount = 0.0f;
    VelmoEngine::Vector3 previousPosition{};
    float squash = 0.0f;
    float squashTarget = 0.0f;
    VelmoEngine::Vector3 dragOffset{};
    PooledSoundSource* dragLoop = nullptr;
    float touchStartTime = 0.0f;
    int32_t flickType = 0;
    float slotParam = 0.0f;
    float shiftProgress = 0.0f;
    float shiftBlend = 0.0f;
    VelmoEngine::Vector3 shiftStart{};
    bool shifting = false;
    int32_t lastSlotIndex = 0;
    VelmoEngine::AnimationCurve* shiftCurve = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnTeardownHook() override;
    void ResetForReuse();
    void JoinLine(int32_t count, bool fromPump);
    void ArriveInSlot(VelmoEngine::Vector3 point);
    void UpdateSlot(int32_t index);
    void OnGrab(TouchRecord* touch);
    void OnDrag(TouchRecord* touch);
    void OnRelease(TouchRecord* touch);
    void CancelDrag();
    void ApplyRecipe(MixRecipe* recipe);
    void StartThrow();
    void ComputeThrow(VelmoEngine::Vector2 vector);
    VelmoEngine::Vector3 ThrowPoint(float t);
    void Land();
    void UpdateDrag();
    bool IsTravelling() { return state == 1; }
    bool IsDragged() { return dragState == 1; }
    bool IsHeld() { return dragState == 1 || dragState == 2; }
    bool HasFlick() { return flickType != 0; }
    bool IsHeldBy(TouchRecord* touch) { return currentTouch == touch; }
    bool HasTouch() { return currentTouch != nullptr; }
    bool HasContent();
    MixRecipe* GetMix();
    Balloon* GetBalloon();
    VelmoEngine::Vector2 GetDragPoint() { return dragPoint; }
    VelmoEngine::Vector3 GetTargetPosition() { return targetPosition; }
    void SetSquashTarget(float v) { squashTarget = v; }

private:
    float SlotSpacing();
    VelmoEngine::Vector3 RailEnd();
    VelmoEngine::Vector3 WorldAtTouch(TouchRecord* touch);
    void FloatBack();
    void StringFollow(bool on);
    void UpdateTravel(float dt);
    void UpdateFree(float dt);
    void UpdateThrown(float dt);
    void UpdatePosition(float dt);
    void UpdateShadow(float dt);
};

class BalloonPool : public ModularBehaviour
{
public:
    VelmoEngine::GameObject* balloonPrefab = nullptr;
    VelmoEngine::GameObject* stringPrefab = nullptr;
    int32_t maxBalloons = 5;
    float throwDuration = 0.8f;
    float throwMinScreenHeight = 0.6f;
    VelmoEngine::AnimationCurve* returnCurve = nullptr;
    float returnDuration = 0.4f;
    BezierPath* rail = nullptr;
    VelmoEngine::AnimationCurve* travelCurve = nullptr;
    float travelDuration = 1.0f;
    float spacing = 0.05f;
    VelmoEngine::AnimationCurve* slotShiftCurveIn = nullptr;
    VelmoEngine::AnimationCurve* slotShiftCurveOut = nullptr;
    float slotShiftDuration = 0.5f;
    LookTargetPicker* lookPicker = nullptr;
    ParticleEffectRegistry* effectRegistry = nullptr;
    TrailPoolSet* trailRegistry = nullptr;
    VelmoEngine::Object* viewController = nullptr;
    ParticleEffectSet* burstEffect = nullptr;
    TrailPool* trails = nullptr;
    XentraArrayRef<BalloonItem*> items;
    XentraListRef<BalloonItem*> line;
    int32_t lastViewChange = 0;
    XentraArrayRef<VelmoEngine::AnimationCurve*> waveCurves;
    VelmoEngine::AnimationCurve* waveIntervalCurve = nullptr;
    int32_t waveCount = 0;
    float waveIntervalTimer = -1.0f;
    int32_t waveCurveIndex = 0;
    int32_t waveNextItem = 0;
    int32_t waveItemCount = 0;
    float waveDuration = 0.0f;
    float guideWaitTime = 0.0f;
    float waveTime = -1.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    BalloonItem* Take();
    void HandBack(BalloonItem* item, bool restore);
    void Return(BalloonItem* item);
    void TrimToLimit();
    void Restore(XentraListRef<MixRecipe*> recipes);
    XentraListRef<MixRecipe*> CollectRecipes();
    void OnThrow();
    void NudgeNeighbours();
    VelmoEngine::Vector2 KeepApart(BalloonItem* mover, VelmoEngine::Vector2 point);
    void RelayoutLine();
    int32_t GetCount() { return line.Count(); }
    bool IsSettled() { return !AnyTravelling() && !AnyHeld(); }
    bool AnyTravelling();
    bool AnyHeld();
    BalloonItem* FindByCollider(VelmoEngine::Collider* collider);
    BalloonItem* FindFree();
    // The room's pool of balloon trails, once its registry has built it.
    TrailPool* FindTrails();

private:
    void CreateBalloons();
    void UpdateWave(float dt, bool travelling);
    void StartWave();
};

// Hands the room's fingers to the balloons of the line: a new finger on a
// balloon's touch sphere grabs it, its moves drag it, its lift releases it.
class BalloonTouchRouter : public VelmoEngine::MonoBehaviour
{
public:
    BalloonPool* pool = nullptr;
    int32_t touchPriority = 30;
    TouchHandlerDelegate* handler = nullptr;

    void Setup();
    void Teardown();
    void HandleTouches(XentraList* touches);
    BalloonItem* NearestUnder(VelmoEngine::Ray ray);
};

void RegisterBalloonPoolClasses(XentraImage* image);
} // namespace Game
