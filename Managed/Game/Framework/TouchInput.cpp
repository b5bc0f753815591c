/*
 * Carries device touches to registered handlers and gives them searches, gesture tests and
 * screen-to-world conversions. Once the start-up coroutine has made a source, Update clears
 * frameTouches, lets the source queue record pointers through QueueTouch, then calls the handlers
 * in priority order. Records are shared, not copied: the source, the frame list and the handlers
 * see the same phase, claim and position, and a source reuses a record for a later touch. A
 * requested reset ends the tracked records first, then calls the same handlers with the resetting
 * flag up.
 */
#include "Managed/Game/Framework/TouchInput.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/YieldInstructions.h"

namespace Game
{
using VelmoEngine::Camera;
using VelmoEngine::Plane;
using VelmoEngine::Ray;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

// In seconds, measured against Time's clock. It is a mutable static, so a change alters every tap
// and swipe test at once.
float TouchRecord::TapTime = 0.2f;

// Looked up by index and not sorted: entry 4 is 7 while entry 3 is 3. Entries 4 and 9 are both 7,
// so handlers that use them run in the order they were added. The INT32_MIN entry runs after all
// the others.
const int32_t TouchPriority::kTable[12] = {INT32_MAX, INT32_MAX - 1, 4, 3, 7, 2, 8, 9, 10, 7, 0, INT32_MIN};

namespace
{
TouchInputManager* Manager()
{
    // Raising here lets the front functions below use the result without a check of their own.
    TouchInputManager* m = SingletonGetInstance<TouchInputManager>();
    if (!m)
        RaiseNullReference();
    return m;
}

// A pixel distance in density-independent units.
float ToUnits(float pixels)
{
    const float dpi = VelmoEngine::Screen::get_dpi();
    // At 320 dpi the divisor is 2, so 60 pixels become 30 units. The zero test also keeps the
    // division from producing infinity.
    return dpi == 0.0f ? pixels : pixels / (dpi / 160.0f);
}

// Measures the touch's age at the moment of the call, not its final length, so a test that holds
// now can fail a few frames later for the same touch.
bool WithinTapTime(TouchRecord* r) { return VelmoEngine::Time::get_time() - r->startTime < TouchRecord::TapTime; }
} // namespace

// ---- records ---------------------------------------------------------------------

TouchRecord* TouchRecord::New()
{
    TouchRecord* r = xentra_new<TouchRecord>();
    if (!r)
        xentra_raise_out_of_memory();
    return r;
}

Vector2 TouchRecord::GetPositionInPoints() { return TouchToScreenPoints(Vector3{position.x, position.y, 0.0f}); }

Vector3 TouchRecord::ToPlanePoint(Plane plane)
{
    // The ray comes from the manager's camera, so a missing camera raises here.
    Ray ray = TouchToWorldRay(this);
    float distance = 0.0f;
    // Raycast's result is not looked at. Distance starts at 0 so that it has a defined value even
    // if the call leaves it alone.
    plane.Raycast(ray, &distance);
    return ray.GetPoint(distance);
}

// ---- handlers --------------------------------------------------------------------

void TouchHandlerDelegate::Invoke(XentraList* touches)
{
    void* args[1] = {touches};
    InvokeDelegateOrRaise(this, args);
}

TouchHandlerDelegate* TouchHandlerDelegate::Create(XentraObject* target, const char* methodName)
{
    return static_cast<TouchHandlerDelegate*>(NewDelegate(XentraClassBinding<TouchHandlerDelegate>::klass, target, methodName, 1));
}

bool TouchHandlerDelegate::SameAs(const TouchHandlerDelegate* other) const
{
    // Compares target and method rather than the delegate's own address, so a second delegate made
    // for the same pair counts as the same handler. A null argument matches nothing.
    return other && other->target == target && other->method == method;
}

int32_t TouchHandlerEntry::ComparePriority(TouchHandlerEntry a, TouchHandlerEntry b)
{
    // A negative result puts a first: priorities 9 and 4 give -1. Comparing instead of subtracting
    // matters because INT32_MAX minus INT32_MIN, both in the priority table, would overflow.
    return a.priority == b.priority ? 0 : (a.priority > b.priority ? -1 : 1);
}

// ---- sources ---------------------------------------------------------------------

TouchPoller* TouchPoller::New(TouchInputManager* manager)
{
    TouchPoller* p = xentra_new<TouchPoller>();
    if (!p)
        xentra_raise_out_of_memory();
    p->manager = manager;
    // The three lists share one fixed set of kPoolSize records. Between polls a record is either
    // free or active; endedRecords holds some only while Poll runs. No list needs room for more
    // than kPoolSize entries.
    p->freeRecords = NewList<TouchRecord*>(kPoolSize);
    p->activeRecords = NewList<TouchRecord*>(kPoolSize);
    p->endedRecords = NewList<TouchRecord*>(kPoolSize);
    for (int i = 0; i < kPoolSize; ++i)
        ListAdd(p->freeRecords, TouchRecord::New());
    return p;
}

TouchRecord* TouchPoller::FindActive(int32_t fingerId)
{
    // Finger ids are matched only among active records. A freed record keeps its old id, so
    // searching the pool as well could return a finished touch.
    for (int32_t i = 0; i < activeRecords.Count(); ++i)
        if (activeRecords.At(i)->fingerId == fingerId)
            return activeRecords.At(i);
    return nullptr;
}

// Maps platform phase 0 to a new record, 1 and 2 to a held one, and 3 and 4 to an ended one; other
// phases are ignored. The result tells Update whether there is anything to dispatch.
bool TouchPoller::Poll()
{
    bool result = false;
    const int32_t count = VelmoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        VelmoEngine::Touch touch = VelmoEngine::Input::GetTouch(i);
        const int32_t platformPhase = static_cast<int32_t>(touch.get_phase());
        TouchRecord* record = nullptr;
        if (platformPhase == 0)
        {
            // With the pool used up the new touch is dropped. Its later phases then find no active
            // record and are skipped too, so handlers see nothing of it.
            if (freeRecords.Count() == 0)
                continue;
            record = ListPopLast(freeRecords);
            ListAdd(activeRecords, record);
            record->fingerId = touch.get_fingerId();
            // The record may have served an earlier touch, so the owner, claim, layer and counters
            // left by that touch must be cleared before handlers see it.
            record->owner = nullptr;
            record->phase = TouchRecord::kBegan;
            record->heldFrames = 0;
            record->claimed = false;
            record->claimLayer = 0;
            record->startPosition = touch.get_position();
            record->previousPosition = touch.get_position();
            record->startTime = VelmoEngine::Time::get_time();
        }
        else if (platformPhase == 1 || platformPhase == 2)
        {
            record = FindActive(touch.get_fingerId());
            // No active record exists when the touch began with the pool empty or when Reset has
            // freed it. After a reset, a finger still on the screen therefore stays silent until
            // it is lifted and begins again.
            if (!record)
                continue;
            record->phase = TouchRecord::kHeld;
            ++record->heldFrames;
            // Must run before position is overwritten further down, as handlers get the frame's
            // movement from the difference. Going from (10, 10) to (15, 10) leaves
            // previousPosition at (10, 10).
            record->previousPosition = record->position;
        }
        else if (platformPhase == 3 || platformPhase == 4)
        {
            record = FindActive(touch.get_fingerId());
            if (!record)
                continue;
            record->phase = TouchRecord::kEnded;
            ListRemove(activeRecords, record);
            // Parked here instead of in freeRecords: a begin later in this loop could otherwise
            // take the same record and turn the queued end into a begin.
            ListAdd(endedRecords, record);
        }
        else
            continue;
        manager->QueueTouch(record);
        // Setting the position after queueing is fine because the list holds the pointer and
        // handlers run only after Poll returns.
        record->position = touch.get_position();
        result = true;
    }
    // Ended records return to the pool before the handlers run, but nothing takes one until the
    // next Poll. Handlers can read an ended record during this dispatch and must not rely on it in
    // later frames.
    for (int32_t i = 0; i < endedRecords.Count(); ++i)
        ListAdd(freeRecords, endedRecords.At(i));
    ListClear(endedRecords);
    return result;
}

// Ends the active touches without queueing them. Handlers learn of the end through records already
// in the frame list, whose phase changes here. Claim and owner stay as they are until the record's
// next begin.
void TouchPoller::Reset()
{
    for (int32_t i = 0; i < activeRecords.Count(); ++i)
    {
        TouchRecord* r = activeRecords.At(i);
        r->phase = TouchRecord::kEnded;
        ListAdd(freeRecords, r);
    }
    ListClear(activeRecords);
}

MousePoller* MousePoller::New(TouchInputManager* manager)
{
    MousePoller* p = xentra_new<MousePoller>();
    if (!p)
        xentra_raise_out_of_memory();
    p->manager = manager;
    p->records = XentraArrayRef<TouchRecord*>{xentra_array_new(XentraClassBinding<TouchRecord>::klass, 4)};
    if (!p->records)
        xentra_raise_out_of_memory();
    // The array starts with null entries, and Reset and UpdateRecord use them unchecked, so every
    // slot is filled before the poller is returned.
    for (int i = 0; i < 4; ++i)
        p->records.At(i) = TouchRecord::New();
    return p;
}

void MousePoller::Reset()
{
    // The records stay in their slots. As kEnded is also the idle state, a button still down
    // starts a new touch at the next UpdateRecord.
    for (uint32_t i = 0; i < records.Length(); ++i)
        records.Data()[i]->phase = TouchRecord::kEnded;
}

// The record's phase doubles as the previous button state: down on an ended record begins a touch,
// down otherwise holds it, and up on a live record ends it. Up on an ended record queues nothing,
// so a release is reported once. The index must lie within the four records and becomes the finger
// id.
void MousePoller::UpdateRecord(int32_t index, bool down, Vector2 position)
{
    TouchRecord* r = records.At(index);
    if (down && r->phase == TouchRecord::kEnded)
    {
        r->fingerId = index;
        r->owner = nullptr;
        r->phase = TouchRecord::kBegan;
        r->heldFrames = 0;
        r->claimed = false;
        r->claimLayer = 0;
        r->startPosition = r->previousPosition = position;
        r->startTime = VelmoEngine::Time::get_time();
    }
    else if (down)
    {
        r->phase = TouchRecord::kHeld;
        ++r->heldFrames;
        r->previousPosition = r->position;
    }
    else if (r->phase != TouchRecord::kEnded)
        r->phase = TouchRecord::kEnded;
    else
        return;
    manager->QueueTouch(r);
    // Follows the copy into previousPosition above, and also runs on release, so the ended record
    // carries the point where the button came up.
    r->position = position;
}

PointerTouchSource* PointerTouchSource::New(TouchInputManager* manager)
{
    PointerTouchSource* p = xentra_new<PointerTouchSource>();
    if (!p)
        xentra_raise_out_of_memory();
    p->touches = XentraArrayRef<TouchRecord*>{xentra_array_new(XentraClassBinding<TouchRecord>::klass, kSlots)};
    if (!p->touches)
        xentra_raise_out_of_memory();
    for (int32_t i = 0; i < kSlots; ++i)
        p->touches.At(i) = TouchRecord::New();
    // The singleton is looked up only when no manager is given. If that finds none either, the
    // error comes later, when UpdatePointerTouch has something to queue.
    p->touchInputManager = manager ? manager : SingletonGetInstance<TouchInputManager>();
    return p;
}

void PointerTouchSource::EndAllTouches()
{
    for (uint32_t i = 0; i < touches.Length(); ++i)
        touches.At(static_cast<int32_t>(i))->phase = TouchRecord::kEnded;
}

// Advances one record by one step and queues it unless it was idle and stays idle. Press, hold,
// release gives kBegan, kHeld, kEnded, each returning true; a further call without a press returns
// false.
bool PointerTouchSource::UpdatePointerTouch(TouchRecord* record, bool pressed, float x, float y)
{
    if (!record)
        RaiseNullReference();
    // Kept so that the end of the method can tell a touch that has just ended from one that had
    // ended before.
    const int32_t before = record->phase;
    if (before == TouchRecord::kBegan || before == TouchRecord::kHeld)
        record->phase = pressed ? TouchRecord::kHeld : TouchRecord::kEnded;
    else if (before == TouchRecord::kEnded && pressed)
    {
        record->phase = TouchRecord::kBegan;
        record->claimed = false;
        record->owner = nullptr;
    }
    if (pressed)
    {
        // A pointer dragged outside the window stays on its edge: on a screen 1920 wide, x of 2000
        // becomes 1920 and x of -5 becomes 0.
        const Vector2 at{VelmoEngine::Mathf::Clamp(x, 0.0f, static_cast<float>(VelmoEngine::Screen::get_width())),
                         VelmoEngine::Mathf::Clamp(y, 0.0f, static_cast<float>(VelmoEngine::Screen::get_height()))};
        if (record->phase == TouchRecord::kBegan)
        {
            record->startPosition = at;
            record->startTime = VelmoEngine::Time::get_time();
            record->previousPosition = record->startPosition;
        }
        else
            record->previousPosition = record->position;
        record->position = at;
        // Counts the beginning call as well, so a touch that has just begun already shows 1 here.
        // On release the position is left alone and stays at the last pressed point.
        ++record->heldFrames;
    }
    else
        record->heldFrames = 0;
    // A held record is queued on every call even though its phase does not change. With began
    // always moving on to held or ended, only an ended record that stays ended returns here.
    if (record->phase != TouchRecord::kHeld && record->phase == before)
        return false;
    if (!touchInputManager)
        RaiseNullReference();
    touchInputManager->QueueTouch(record);
    return true;
}

// ---- the manager -----------------------------------------------------------------

bool TouchInputStartupRoutine::MoveNext()
{
    // Steps 0 and 1 each yield one wait for the end of the frame; step 2 finishes the start-up and
    // yields nothing.
    if (step == 0 || step == 1)
    {
        ++step;
        current = xentra_new<VelmoEngine::WaitForEndOfFrame>();
        return true;
    }
    if (step == 2)
    {
        // Set before FinishStartup, so that a later MoveNext does nothing even if the start-up
        // raised.
        step = -1;
        current = nullptr;
        manager->FinishStartup();
    }
    return false;
}

void TouchInputStartupRoutine::Reset() { RaiseNotSupported(); }

void TouchInputManager::Awake()
{
    // The lists are made here and not in Start, so handlers can register during the start-up
    // waits; Update does not call them until started is set. The UI event system is fetched this
    // once.
    SetInstance();
    frameTouches = NewList<TouchRecord*>();
    handlers = NewList<TouchHandlerEntry>();
    uiEventSystem = UiCurrentEventSystem();
}

void TouchInputManager::Start()
{
    TouchInputStartupRoutine* routine = xentra_new<TouchInputStartupRoutine>();
    if (!routine)
        xentra_raise_out_of_memory();
    routine->manager = this;
    StartCoroutine(routine);
}

void TouchInputManager::FinishStartup()
{
    started = true;
    // A level change asked for before the start keeps touches off while it
    // covers the scene.
    dispatchEnabled = !dispatchSwitchedOff;
    // forceTouchSource wins over the device type. If neither branch applies, source stays null,
    // which Update and ResetTouches both allow for.
    const int32_t deviceType = VelmoEngine::SystemInfo::get_deviceType();
    if (forceTouchSource || deviceType == 1)
        source = TouchPoller::New(this);
    else if (deviceType == 3)
        source = MousePoller::New(this);
}

// Meant to be called from within a source's Poll: Update clears the list just before polling, so a
// record queued earlier would be lost while dispatch is on.
void TouchInputManager::QueueTouch(TouchRecord* record) { ListAdd(frameTouches, record); }

bool TouchInputManager::UiHasSelection()
{
    // Without an event system this is false and dispatch goes on. The selected object is tested
    // through the engine's own conversion rather than a plain null comparison.
    return uiEventSystem && VelmoEngine::Object::op_Implicit(UiSelectedObject(uiEventSystem));
}

void TouchInputManager::CallHandlers()
{
    // Every handler gets the same list object, so a claim set by one is visible to those after it.
    // Count is read again on each pass because a handler may add or remove handlers.
    void* args[1] = {frameTouches.Get()};
    for (int32_t i = 0; i < handlers.Count(); ++i)
        InvokeDelegateLogged(handlers.At(i).handler, args, this);
}

void TouchInputManager::Update()
{
    if (!started)
        return;
    // No source is made on devices that are neither handheld nor desktop:
    // nothing is polled or reset there.
    if (dispatchEnabled && source)
    {
        // Cleared only when a poll follows. While dispatch is off the list keeps the last polled
        // touches, which is what ResetTouches then hands to the handlers.
        ListClear(frameTouches);
        if (source->Poll())
        {
            if (UiHasSelection())
            {
                // Returning here leaves the reset pending. It runs in the first later Update that
                // does not take this branch, for instance one where no touch was queued.
                resetRequested = true;
                return;
            }
            CallHandlers();
        }
    }
    // Outside the dispatch check on purpose: DisableDispatch switches polling off and requests the
    // reset together, and handlers must still hear of it.
    if (resetRequested)
        ResetTouches();
}

void TouchInputManager::ResetTouches()
{
    resetting = true;
    // The source must end its records before the handlers are called, so that those in the frame
    // list already read kEnded.
    if (source)
        source->Reset();
    CallHandlers();
    resetting = false;
    // A new list instead of a clear leaves the contents intact for a handler that kept the old
    // one.
    frameTouches = NewList<TouchRecord*>();
    // Cleared last, so a reset requested by a handler during this call is covered by it and does
    // not cause another one next frame.
    resetRequested = false;
}

int32_t TouchInputManager::FindHandler(TouchHandlerDelegate* handler)
{
    for (int32_t i = 0; i < handlers.Count(); ++i)
        if (handlers.At(i).handler->SameAs(handler))
            return i;
    return -1;
}

void TouchInputManager::AddHandler(TouchHandlerDelegate* handler, int32_t priority)
{
    // Adding the same target and method again changes nothing, not even the priority. To change a
    // priority, remove the handler and add it again.
    if (FindHandler(handler) >= 0)
        return;
    ListAdd(handlers, TouchHandlerEntry{handler, priority});
    // The sort works directly on the list's backing array and covers size elements only, as the
    // array may have spare slots beyond them.
    XentraList* raw = handlers.Get();
    TouchHandlerEntry* items = static_cast<TouchHandlerEntry*>(raw->items->GetElements());
    // Stable: handlers of equal priority keep their registration order, so a
    // frame's dispatch order never depends on the sort's internals.
    std::stable_sort(items, items + raw->size,
              [](const TouchHandlerEntry& a, const TouchHandlerEntry& b) { return TouchHandlerEntry::ComparePriority(a, b) < 0; });
    // The list cannot notice a change made behind its back, so its version is raised by hand, as
    // its own modifying methods would do.
    ++raw->version;
}

bool TouchInputManager::RemoveHandler(TouchHandlerDelegate* handler)
{
    // Matches through SameAs, so the caller need not keep the delegate it added: a new one for the
    // same target and method removes it. Returns false when there is none.
    const int32_t at = FindHandler(handler);
    if (at < 0)
        return false;
    ListRemoveAt(handlers, at);
    return true;
}

// ---- the static front ------------------------------------------------------------

void TouchInputAddHandler(TouchHandlerDelegate* handler, int32_t priority) { Manager()->AddHandler(handler, priority); }
bool TouchInputRemoveHandler(TouchHandlerDelegate* handler) { return Manager()->RemoveHandler(handler); }
void TouchInputDisableDispatch() { Manager()->DisableDispatch(); }
void TouchInputEnableDispatch() { Manager()->EnableDispatch(); }
void TouchInputRequestReset() { Manager()->RequestReset(); }
void TouchInputRequestResetIf(bool condition) { Manager()->RequestResetIf(condition); }
bool TouchInputIsDispatchEnabled() { return Manager()->IsDispatchEnabled(); }
// Only DisableDispatch raises this count and EnableDispatch does not lower it. A caller that read
// 3 after its own switch-off and later reads 4 knows that another followed.
int32_t TouchInputDispatchSwitchOffs() { return Manager()->dispatchSwitchOffs; }
bool TouchInputIsResetting() { return Manager()->IsResetting(); }

// Returns the first match in queue order, or null. A null predicate accepts any record of the
// phase; the predicate is not called for records dropped by the phase or claim test.
TouchRecord* TouchInputFindTouchIn(XentraListRef<TouchRecord*> list, int32_t phase, TouchPredicate predicate, void* context,
                                   bool includeClaimed)
{
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        TouchRecord* r = list.At(i);
        if (r->phase != phase || (r->claimed && !includeClaimed))
            continue;
        if (!predicate || predicate(r, context))
            return r;
    }
    return nullptr;
}

TouchRecord* TouchInputFindTouchMatching(int32_t phase, TouchPredicate predicate, void* context, bool includeClaimed)
{
    // Searches the manager's live list, which the next poll clears and refills.
    return TouchInputFindTouchIn(Manager()->frameTouches, phase, predicate, context, includeClaimed);
}

// Ignores the phase, and unlike TouchInputFindTouchIn needs a predicate, which it calls without a
// null test.
TouchRecord* TouchInputFindTouchWhere(XentraListRef<TouchRecord*> list, TouchPredicate predicate, void* context, bool includeClaimed)
{
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        TouchRecord* r = list.At(i);
        if (r->claimed && !includeClaimed)
            continue;
        if (predicate(r, context))
            return r;
    }
    return nullptr;
}

TouchRecord* TouchInputFindTouch(int32_t phase, bool includeClaimed) { return TouchInputFindTouchMatching(phase, nullptr, nullptr, includeClaimed); }

TouchRecord* TouchInputFindTouchByPhase(XentraListRef<TouchRecord*> list, int32_t phase, bool includeClaimed)
{
    return TouchInputFindTouchIn(list, phase, nullptr, nullptr, includeClaimed);
}

bool TouchIsTap(TouchRecord* r)
{
    // Does not look at the phase, so a finger still down can already count as a tap. At 320 dpi
    // the limit is 60 pixels, and exactly 60 is no longer a tap.
    return WithinTapTime(r) && ToUnits(Vector2::Distance(r->startPosition, r->position)) < 30.0f;
}

bool TouchIsSwipe(TouchRecord* r)
{
    // Distances from 30 to 60 units are neither tap nor swipe, which keeps the two from both
    // holding for one touch.
    return WithinTapTime(r) && ToUnits(Vector2::Distance(r->startPosition, r->position)) > 60.0f;
}

// Tests the vertical part alone, so a steep diagonal can be both a vertical and a horizontal
// swipe: 70 units on each axis passes both.
bool TouchIsVerticalSwipe(TouchRecord* r) { return WithinTapTime(r) && ToUnits(std::fabs(r->position.y - r->startPosition.y)) > 60.0f; }

bool TouchIsHorizontalSwipe(TouchRecord* r) { return WithinTapTime(r) && ToUnits(std::fabs(r->position.x - r->startPosition.x)) > 60.0f; }

// The z component is dropped. At 320 dpi the point (640, 200) becomes (320, 100).
Vector2 TouchToScreenPoints(Vector3 screen)
{
    const float dpi = VelmoEngine::Screen::get_dpi();
    if (dpi == 0.0f)
        return Vector2{screen.x, screen.y};
    const float scale = dpi / 160.0f;
    return Vector2{screen.x / scale, screen.y / scale};
}

float TouchPointsPerPixel()
{
    const float dpi = VelmoEngine::Screen::get_dpi();
    // The factor to multiply pixels by, the inverse of the divisor used above: 0.5 at 320 dpi.
    return dpi == 0.0f ? 1.0f : 160.0f / dpi;
}

Camera* TouchInputCamera()
{
    Camera* c = Manager()->camera;
    // Uses the engine's conversion and raises, so callers can use the returned camera directly.
    if (!VelmoEngine::Object::op_Implicit(c))
        RaiseNullReference();
    return c;
}

namespace
{
// Falls back to the manager's camera when none is given, whereas Checked below raises in that
// case.
Camera* OrManagerCamera(Camera* camera) { return VelmoEngine::Object::op_Implicit(camera) ? camera : TouchInputCamera(); }

Camera* Checked(Camera* camera)
{
    if (!VelmoEngine::Object::op_Implicit(camera))
        RaiseNullReference();
    return camera;
}

// A difference along the world z axis: a camera at z 10 and a target z of 2 give 8. The sign turns
// negative when the camera has the smaller z.
float DepthOfZ(Camera* camera, float z) { return VelmoEngine::Transform::Of(camera)->get_position().z - z; }
} // namespace

Ray TouchToWorldRay(TouchRecord* r) { return TouchInputCamera()->ScreenPointToRay(Vector3{r->position.x, r->position.y, 0.0f}); }

Ray TouchToWorldRayWithCamera(TouchRecord* r, Camera* camera)
{
    return OrManagerCamera(camera)->ScreenPointToRay(Vector3{r->position.x, r->position.y, 0.0f});
}

Vector3 ScreenToWorldPointAtZ(float x, float y, float z)
{
    Camera* c = TouchInputCamera();
    return c->ScreenToWorldPoint(Vector3{x, y, DepthOfZ(c, z)});
}

Vector3 TouchToWorldPointAtZ(TouchRecord* r, float z) { return ScreenToWorldPointAtZ(r->position.x, r->position.y, z); }

Vector3 TouchToWorldPointAtZWithCamera(TouchRecord* r, Camera* camera, float z)
{
    Camera* c = Checked(camera);
    return c->ScreenToWorldPoint(Vector3{r->position.x, r->position.y, DepthOfZ(c, z)});
}

Vector3 TouchToWorldPointAtDepth(TouchRecord* r, float depth)
{
    return TouchInputCamera()->ScreenToWorldPoint(Vector3{r->position.x, r->position.y, depth});
}

Vector3 TouchToWorldPointAtDepthWithCamera(TouchRecord* r, Camera* camera, float depth)
{
    return Checked(camera)->ScreenToWorldPoint(Vector3{r->position.x, r->position.y, depth});
}

Vector3 TouchToWorldPointAtDistanceOf(TouchRecord* r, Camera* camera, Vector3 point)
{
    Camera* c = Checked(camera);
    // The straight-line distance, not the difference in z: a camera at (0, 0, 10) and a point at
    // (3, 0, 6) give 5, not 4.
    const float depth = Vector3::Distance(VelmoEngine::Transform::Of(c)->get_position(), point);
    return c->ScreenToWorldPoint(Vector3{r->position.x, r->position.y, depth});
}

Vector3 TouchToPlanePoint(TouchRecord* r, Plane plane) { return r->ToPlanePoint(plane); }

namespace
{
Plane PlaneAtZ(float z)
{
    Plane p;
    // The normal points along z and the second argument is a point on the plane, so the plane
    // holds every point with the given z.
    p.Ctor(Vector3{0.0f, 0.0f, 1.0f}, Vector3{0.0f, 0.0f, z});
    return p;
}

// Same method as TouchRecord::ToPlanePoint, but for a ray the caller has built, possibly from
// another camera.
Vector3 RayOnPlane(Ray ray, Plane plane)
{
    float distance = 0.0f;
    plane.Raycast(ray, &distance);
    return ray.GetPoint(distance);
}
} // namespace

// Intersects the touch's ray with the plane instead of passing a depth to the camera, so unlike
// TouchToWorldPointAtZ it does not rely on the camera looking along the z axis.
Vector3 TouchToPlanePointAtZ(TouchRecord* r, float z) { return RayOnPlane(TouchToWorldRay(r), PlaneAtZ(z)); }

Vector3 TouchToPlanePointAtZWithCamera(TouchRecord* r, Camera* camera, float z)
{
    return RayOnPlane(Checked(camera)->ScreenPointToRay(Vector3{r->position.x, r->position.y, 0.0f}), PlaneAtZ(z));
}

Vector3 TouchInputScreenToWorldPointAtZ(float x, float y, float z) { return ScreenToWorldPointAtZ(x, y, z); }

Vector3 TouchInputScreenToPlanePointAtZ(Vector3 screen, float z)
{
    // Only x and y of the screen point are used; its z is replaced by 0.
    return RayOnPlane(TouchInputCamera()->ScreenPointToRay(Vector3{screen.x, screen.y, 0.0f}), PlaneAtZ(z));
}

// ---- registration ----------------------------------------------------------------

void RegisterTouchInputClasses(XentraImage* image)
{
    // Marks runtime state as private and not serialized. Fields registered without it, such as the
    // manager's camera and forceTouchSource, keep the builder's default attributes.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<TouchRecord, XentraObject>(image, "", "TouchRecord")
        .Field("fingerId", &TouchRecord::fingerId)
        .Field("position", &TouchRecord::position)
        .Field("previousPosition", &TouchRecord::previousPosition)
        .Field("startPosition", &TouchRecord::startPosition)
        .Field("phase", &TouchRecord::phase)
        .Field("heldFrames", &TouchRecord::heldFrames)
        .Field("startTime", &TouchRecord::startTime)
        .Field("claimed", &TouchRecord::claimed)
        .Field("claimLayer", &TouchRecord::claimLayer)
        .Field("owner", &TouchRecord::owner)
        .StaticField("TapTime", &TouchRecord::TapTime)
        .Method("GetPositionInPoints", &TouchRecord::GetPositionInPoints);
    XentraClassBuilder<TouchHandlerDelegate, XentraMulticastDelegate>(image, "", "TouchHandlerDelegate",
                                                                      kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &TouchHandlerDelegate::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<TouchHandlerEntry>(image, "", "TouchHandlerEntry")
        .Field("handler", &TouchHandlerEntry::handler)
        .Field("priority", &TouchHandlerEntry::priority)
        .Method("ComparePriority", &TouchHandlerEntry::ComparePriority);
    // Registered as an abstract interface before the three sources, which name it as their base.
    XentraClassBuilder<TouchSource, XentraObject>(image, "", "TouchSource",
                                                  kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("Poll", &TouchSource::Poll, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract)
        .Method("Reset", &TouchSource::Reset, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    // The closed generic base is registered first because TouchInputManager's own registration
    // names it as its parent.
    Singleton<TouchInputManager>::RegisterClass(image, "Singleton`1<TouchInputManager>");
    XentraClassBuilder<TouchInputManager, Singleton<TouchInputManager> >(image, "", "TouchInputManager")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("source", &TouchInputManager::source, hidden)
        .Field("frameTouches", &TouchInputManager::frameTouches, hidden)
        .Field("handlers", &TouchInputManager::handlers, hidden)
        .Field("camera", &TouchInputManager::camera)
        .Field("forceTouchSource", &TouchInputManager::forceTouchSource)
        .Field("started", &TouchInputManager::started, hidden)
        .Field("dispatchEnabled", &TouchInputManager::dispatchEnabled, hidden)
        .Field("resetRequested", &TouchInputManager::resetRequested, hidden)
        .Field("resetting", &TouchInputManager::resetting, hidden)
        .Field("uiEventSystem", &TouchInputManager::uiEventSystem, hidden)
        .Field("dispatchSwitchedOff", &TouchInputManager::dispatchSwitchedOff, hidden)
        .Field("dispatchSwitchOffs", &TouchInputManager::dispatchSwitchOffs, hidden)
        .Method("Awake", &TouchInputManager::Awake, kXentraMethodPrivate)
        .Method("Start", &TouchInputManager::Start, kXentraMethodPrivate)
        .Method("Update", &TouchInputManager::Update, kXentraMethodPrivate)
        .Method("ResetTouches", &TouchInputManager::ResetTouches)
        .Method("DisableDispatch", &TouchInputManager::DisableDispatch)
        .Method("EnableDispatch", &TouchInputManager::EnableDispatch);
    // The sources and the start-up routine hold the manager.
    XentraClassBuilder<TouchPoller, TouchSource>(image, "", "TouchPoller")
        .Field("freeRecords", &TouchPoller::freeRecords, hidden)
        .Field("activeRecords", &TouchPoller::activeRecords, hidden)
        .Field("endedRecords", &TouchPoller::endedRecords, hidden)
        .Field("manager", &TouchPoller::manager, hidden);
    XentraClassBuilder<MousePoller, TouchSource>(image, "", "MousePoller")
        .Field("records", &MousePoller::records, hidden)
        .Field("manager", &MousePoller::manager, hidden);
    XentraClassBuilder<PointerTouchSource, TouchSource>(image, "", "PointerTouchSource")
        .Field("touches", &PointerTouchSource::touches, hidden)
        .Field("touchInputManager", &PointerTouchSource::touchInputManager, hidden)
        .Method("PollTouches", &PointerTouchSource::PollTouches)
        .Method("EndAllTouches", &PointerTouchSource::EndAllTouches)
        .Method("UpdatePointerTouch", &PointerTouchSource::UpdatePointerTouch);
    XentraClassBuilder<TouchInputStartupRoutine, XentraIEnumerator>(image, "", "TouchInputStartupRoutine")
        .Field("manager", &TouchInputStartupRoutine::manager, kXentraFieldPrivate)
        .Field("current", &TouchInputStartupRoutine::current, kXentraFieldPrivate);
}
} // namespace Game
