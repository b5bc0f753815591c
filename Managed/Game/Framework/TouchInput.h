#pragma once
// The game's touch input: the only reader of the platform's touches.
//
// Once per frame the manager's source turns the platform touches into
// pooled TouchRecords and queues them; the manager hands the frame's list
// to every registered handler in descending priority (equal priorities in
// no defined order). A handler that takes a touch claims it; claiming is the
// only way one handler keeps a touch from another. Switching dispatch off
// (a level transition) requests a reset: every tracked touch is ended and
// announced once more with TouchInputIsResetting true.
//
// Engine messages of the manager: "Awake" (its singleton registration and
// lists), "Start" (the start-up coroutine: two waits, then dispatch on and
// the source made), "Update" (the poll and dispatch). While the UI library
// has a selected object, touches are polled but no handler is called. The UI
// library's event system is found by reflection, so the manager runs with
// none until that library is there.
//
// Units: a pixel distance divided by Screen.dpi / 160 (one unit is a pixel
// at 160 dots per inch); pixels when the platform reports a dpi of 0.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
}

namespace Game
{
class TouchRecord : public XentraObject
{
public:
    enum Phase : int32_t
    {
        kBegan = 0,
        kHeld = 1,
        kEnded = 2
    };
    static float TapTime;

    int32_t fingerId = 0;
    VelmoEngine::Vector2 position = {};
    VelmoEngine::Vector2 previousPosition = {};
    VelmoEngine::Vector2 startPosition = {};
    int32_t phase = kEnded;
    int32_t heldFrames = 0;
    float startTime = 0.0f;
    bool claimed = false;
    // The layer of the object that took the touch (touch buttons read it).
    int32_t claimLayer = 0;
    XentraObject* owner = nullptr;

    static TouchRecord* New();
    VelmoEngine::Vector2 GetPositionInPoints();
    // The point on the ray through the touch at the distance the plane's
    // intersection reports, computed in place.
    VelmoEngine::Vector3 ToPlanePoint(VelmoEngine::Plane plane);
};

// A handler of the frame's touch list.
class TouchHandlerDelegate : public XentraMulticastDelegate
{
public:
    void Invoke(XentraList* touches);
    // A handler bound to the method of the target's class (or a base) of
    // the name taking the touch list; raises System.ArgumentException when
    // there is no such method.
    static TouchHandlerDelegate* Create(XentraObject* target, const char* methodName);
    bool SameAs(const TouchHandlerDelegate* other) const;
};

struct TouchHandlerEntry
{
    TouchHandlerDelegate* handler;
    int32_t priority;

    // The shared comparison: greater priorities first.
    static int32_t ComparePriority(TouchHandlerEntry a, TouchHandlerEntry b);
};

// The priorities gameplay takes its handlers from, in their fixed order.
struct TouchPriority
{
    static const int32_t kTable[12];
    static int32_t Entry(int32_t index) { return kTable[index]; }
};

class TouchInputManager;

// How the manager reads input.
class TouchSource : public XentraObject
{
public:
    // True when a record was queued on the manager during this call.
    virtual bool Poll() = 0;
    // Ends every touch the source tracks.
    virtual void Reset() = 0;
};

// The source on handheld devices: 100 pooled records, never more.
class TouchPoller : public TouchSource
{
public:
    enum { kPoolSize = 100 };

    XentraListRef<TouchRecord*> freeRecords; // used as a stack
    XentraListRef<TouchRecord*> activeRecords;
    // A poll's ended records, freed after the poll so that no begin in the
    // same poll takes one; kept so that an ending touch allocates nothing.
    XentraListRef<TouchRecord*> endedRecords;
    TouchInputManager* manager = nullptr;

    static TouchPoller* New(TouchInputManager* manager);
    bool Poll() override;
    void Reset() override;

private:
    TouchRecord* FindActive(int32_t fingerId);
};

// The source on desktop devices: four records it never fills.
class MousePoller : public TouchSource
{
public:
    XentraArrayRef<TouchRecord*> records;
    TouchInputManager* manager = nullptr;

    static MousePoller* New(TouchInputManager* manager);
    bool Poll() override { return false; }
    void Reset() override;
    // Updates one record from a button state and a screen position.
    void UpdateRecord(int32_t index, bool down, VelmoEngine::Vector2 position);
};

// The pointer source of the desktop form: four records, one per pointer
// slot, that UpdatePointerTouch moves through their phases (positions
// clamped to the screen). Its poll reads no pointer; the shell's touches
// reach the manager through the mouse poller.
class PointerTouchSource : public TouchSource
{
public:
    enum { kSlots = 4 };

    XentraArrayRef<TouchRecord*> touches;
    TouchInputManager* touchInputManager = nullptr;

    // The records, and the manager singleton (or the given one).
    static PointerTouchSource* New(TouchInputManager* manager);
    bool Poll() override { return PollTouches(); }
    void Reset() override { EndAllTouches(); }
    bool PollTouches() { return false; }
    void EndAllTouches();
    // True when the record was queued: every call while held, once on release.
    bool UpdatePointerTouch(TouchRecord* record, bool pressed, float x, float y);
};

class TouchInputStartupRoutine : public XentraIEnumerator
{
public:
    TouchInputManager* manager = nullptr;
    XentraObject* current = nullptr;
    int32_t step = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

class TouchInputManager : public Singleton<TouchInputManager>
{
public:
    TouchSource* source = nullptr;
    XentraListRef<TouchRecord*> frameTouches;
    XentraListRef<TouchHandlerEntry> handlers;
    VelmoEngine::Camera* camera = nullptr;
    bool forceTouchSource = false;
    bool started = false;
    bool dispatchEnabled = false;
    bool resetRequested = false;
    bool resetting = false;
    XentraObject* uiEventSystem = nullptr;
    // Dispatch was last switched off (a level change asked for in the
    // scene's first frames): the start-up then leaves it off.
    bool dispatchSwitchedOff = false;
    // How many times dispatch has been switched off: a caller that switched
    // it off tells by this whether anyone has switched it off since.
    int32_t dispatchSwitchOffs = 0;

    void Awake();
    void Start();
    void Update();
    void ResetTouches();
    void FinishStartup();

    void AddHandler(TouchHandlerDelegate* handler, int32_t priority);
    bool RemoveHandler(TouchHandlerDelegate* handler);
    int32_t FindHandler(TouchHandlerDelegate* handler);
    void DisableDispatch()
    {
        dispatchEnabled = false;
        resetRequested = true;
        dispatchSwitchedOff = true;
        ++dispatchSwitchOffs;
    }
    void EnableDispatch()
    {
        dispatchEnabled = true;
        dispatchSwitchedOff = false;
    }
    void RequestReset() { resetRequested = true; }
    void RequestResetIf(bool condition)
    {
        if (condition)
            resetRequested = true;
    }
    bool IsDispatchEnabled() { return dispatchEnabled; }
    bool IsResetting() { return resetting; }
    void QueueTouch(TouchRecord* record);

private:
    bool UiHasSelection();

public:
    // One frame's dispatch: frameTouches to every handler in priority order
    // (Update's step; the benchmark drives it alone).
    void CallHandlers();
};

// ---- the manager's static front ------------------------------------------------
// The static operations fetch the manager through SingletonGetInstance; a
// missing manager or camera is a caller's error (System.NullReferenceException).

void TouchInputAddHandler(TouchHandlerDelegate* handler, int32_t priority);
bool TouchInputRemoveHandler(TouchHandlerDelegate* handler);
void TouchInputDisableDispatch();
void TouchInputEnableDispatch();
void TouchInputRequestReset();
void TouchInputRequestResetIf(bool condition);
bool TouchInputIsDispatchEnabled();
int32_t TouchInputDispatchSwitchOffs();
bool TouchInputIsResetting();

// A predicate over a record (for the searches); null for none.
typedef bool (*TouchPredicate)(TouchRecord* record, void* context);
TouchRecord* TouchInputFindTouchIn(XentraListRef<TouchRecord*> list, int32_t phase, TouchPredicate predicate, void* context,
                                   bool includeClaimed);
TouchRecord* TouchInputFindTouchMatching(int32_t phase, TouchPredicate predicate, void* context, bool includeClaimed);
TouchRecord* TouchInputFindTouchWhere(XentraListRef<TouchRecord*> list, TouchPredicate predicate, void* context, bool includeClaimed);
TouchRecord* TouchInputFindTouch(int32_t phase, bool includeClaimed);
TouchRecord* TouchInputFindTouchByPhase(XentraListRef<TouchRecord*> list, int32_t phase, bool includeClaimed);

bool TouchIsTap(TouchRecord* record);
bool TouchIsSwipe(TouchRecord* record);
bool TouchIsVerticalSwipe(TouchRecord* record);
bool TouchIsHorizontalSwipe(TouchRecord* record);
VelmoEngine::Vector2 TouchToScreenPoints(VelmoEngine::Vector3 screen);
float TouchPointsPerPixel();

VelmoEngine::Camera* TouchInputCamera();
VelmoEngine::Ray TouchToWorldRay(TouchRecord* record);
VelmoEngine::Ray TouchToWorldRayWithCamera(TouchRecord* record, VelmoEngine::Camera* camera);
VelmoEngine::Vector3 TouchToWorldPointAtZ(TouchRecord* record, float z);
VelmoEngine::Vector3 ScreenToWorldPointAtZ(float x, float y, float z);
VelmoEngine::Vector3 TouchToWorldPointAtZWithCamera(TouchRecord* record, VelmoEngine::Camera* camera, float z);
VelmoEngine::Vector3 TouchToWorldPointAtDepth(TouchRecord* record, float depth);
VelmoEngine::Vector3 TouchToWorldPointAtDepthWithCamera(TouchRecord* record, VelmoEngine::Camera* camera, float depth);
VelmoEngine::Vector3 TouchToWorldPointAtDistanceOf(TouchRecord* record, VelmoEngine::Camera* camera, VelmoEngine::Vector3 point);
VelmoEngine::Vector3 TouchToPlanePoint(TouchRecord* record, VelmoEngine::Plane plane);
VelmoEngine::Vector3 TouchToPlanePointAtZ(TouchRecord* record, float z);
VelmoEngine::Vector3 TouchToPlanePointAtZWithCamera(TouchRecord* record, VelmoEngine::Camera* camera, float z);
VelmoEngine::Vector3 TouchInputScreenToWorldPointAtZ(float x, float y, float z);
VelmoEngine::Vector3 TouchInputScreenToPlanePointAtZ(VelmoEngine::Vector3 screen, float z);

void RegisterTouchInputClasses(XentraImage* image);
} // namespace Game
