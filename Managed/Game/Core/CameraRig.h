#pragma once
// The room camera: CameraRig remembers the pose it moves and shakes it;
// SwipeCarousel pages between camera stations with swipes (or from code),
// moving along curves from the previous station to the current one, plays
// an intro move when the room opens, takes small impulses that nudge the
// camera, and reports the time spent at each station to analytics.
//
// The carousel's touch handler is registered in "OnEnable" and removed in
// "OnDisable", below every other handler of the room (it takes only
// unclaimed touches); its per-frame step runs in the root's second managed
// step, after gameplay has moved. SwipeNavigator is what the game root's
// swipeNavigator holds: touch behaviours hand it a touch that turned into
// a swipe, and it makes that touch the carousel's active one.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Coroutine;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class CameraRig;
class LevelContentBehaviour;

class CameraRigState : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Quaternion rotation = {};
    VelmoEngine::Vector3 position = {};
    float fieldOfView = 0.0f;
    float baseFieldOfView = 0.0f;
    float progress = 0.0f;
    float pageProgress = 0.0f;
};

class CameraShakeRoutine : public XentraIEnumerator
{
public:
    float remaining = 0.0f;
    float duration = 0.0f;
    float angle = 0.0f;
    VelmoEngine::Vector3 offset = {};
    float jitter = 0.0f;
    float amplitude = 0.0f;
    float magnitude = 0.0f;
    CameraRig* rig = nullptr;
    XentraObject* current = nullptr;
    bool disposing = false;
    int32_t state = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
    void Dispose();
};

class CameraRig : public ModularBehaviour
{
public:
    VelmoEngine::Camera* rigCamera = nullptr;
    VelmoEngine::Transform* rigTransform = nullptr;
    CameraRigState* rigState = nullptr;
    VelmoEngine::Coroutine* shakeRoutine = nullptr;
    bool isShaking = false;

    void OnInitHook() override;
    // Slot order is contract: subclasses override by slot.
    virtual void StartShake(float duration, float jitter, float amplitude);
    virtual void AddImpulse(float x, float y, float z) {}
    virtual void StopShake();
    virtual bool IsShaking() { return isShaking; }
    virtual XentraIEnumerator* ShakeRoutine(float duration, float jitter, float amplitude);
    virtual void Next() {}
    virtual void Previous() {}
    virtual int32_t GetHomeIndex() { return 0; }
    virtual int32_t GetTargetIndex() { return 0; }
    virtual int32_t GetVisibleIndex() { return 0; }
    virtual bool IsSettled();

    CameraRigState* State();
};

class CameraStation : public XentraObject
{
public:
    VelmoEngine::Object* focus = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    float fieldOfView = 60.0f;
    VelmoEngine::Quaternion rotation = {};
    VelmoEngine::Vector3 position = {};
};

class SwipeCarousel : public CameraRig
{
public:
    XentraArrayRef<CameraStation*> stations;
    int32_t startIndex = 0;
    bool verticalSwipe = false;
    int32_t swipeAxis = 0;
    bool invertSwipe = false;
    bool swapDirections = false;
    float dragThreshold = 0.2f;
    float flickThreshold = 0.05f;
    float moveDuration = 0.5f;
    VelmoEngine::AnimationCurve* moveCurve = nullptr;
    VelmoEngine::AnimationCurve* dragCurve = nullptr;
    VelmoEngine::AnimationCurve* fovCurve = nullptr;
    TouchRecord* activeTouch = nullptr;
    float dragStart = 0.0f;
    float flick = 0.0f;
    float dragOffset = 0.0f;
    int32_t currentIndex = 0;
    int32_t previousIndex = 0;
    bool introActive = false;
    int32_t introTargetIndex = 0;
    bool delayIntro = false;
    float introDelay = 1.0f;
    VelmoEngine::AnimationCurve* introCurve = nullptr;
    float introFieldOfView = -1.0f;
    float introTime = 0.0f;
    float introEnd = 0.0f;
    VelmoEngine::AnimationCurve* altCurve = nullptr;
    float altDuration = 0.0f;
    bool useAlt = false;
    VelmoEngine::Vector3 impulse = {};
    LevelContentBehaviour* swipeBlocker = nullptr;
    TouchHandlerDelegate* touchHandler = nullptr;
    // The touch manager's switch-off count just after a page turn switched
    // dispatch off; -1 while no turn of the carousel's holds touches off.
    int32_t pageSwitchOff = -1;

    static const int32_t kTouchPriority;

    void OnInitHook() override;
    void OnUpdate2Hook() override { LateStep(); }
    void AddImpulse(float x, float y, float z) override;
    void Next() override;
    void Previous() override;
    int32_t GetHomeIndex() override { return startIndex; }
    int32_t GetTargetIndex() override { return introActive ? introTargetIndex : currentIndex; }
    int32_t GetVisibleIndex() override;

    int32_t GetCurrentIndex() { return currentIndex; }
    void NextQuick();
    void RegisterTouch();
    void UnregisterTouch();
    void OnTouches(XentraList* touches);
    void BeginDrag(TouchRecord* touch);
    void Drag();
    void EndDrag();
    void ReportStation();
    void LateStep();
    void Move();
    // Makes the touch the active one, as if it had begun on the carousel:
    // its drag counts from where it began.
    void TakeOverTouch(TouchRecord* touch);

private:
    float AxisCoordinate(VelmoEngine::Vector2 point) const { return swipeAxis == 0 ? point.x : point.y; }
    CameraStation* StationAt(int32_t index);
    void DropActiveTouch() { activeTouch = nullptr; }
    // The shared part of Next and Previous, once the new index is known.
    void PageTo(int32_t index);
    void EndPageTurn();
};

class SwipeNavigator : public VelmoEngine::MonoBehaviour
{
public:
    SwipeCarousel* carousel = nullptr;

    void TakeOverTouch(TouchRecord* touch);
};

// A touch that began on a room's control but should page the view: the
// root's swipe navigator takes it over when it and its carousel are live;
// otherwise nothing happens.
void HandToSwipeNavigator(TouchRecord* touch);

void RegisterCameraRigClasses(XentraImage* image);
} // namespace Game
