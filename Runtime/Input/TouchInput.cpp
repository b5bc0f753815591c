/*
 * Turns bursts of touch events into one steady snapshot per frame. ProcessTouches merges each
 * event into a pool record through ProcessOne, then cancels records the platform no longer lists.
 * UpdateTouchesForFrame settles the phases, copies the live records into the published array,
 * advances the frame number and frees finished slots. The getters read only the published copies,
 * so events arriving between updates do not change what they return. All of it shares one static
 * state object.
 */
#include "Runtime/Input/TouchInput.h"

#include <algorithm>
#include <vector>

#include "Runtime/Input/MouseEmulation.h"
#include "Runtime/Input/SensorInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// One pool slot. `touch` is the platform identity, null when the slot is free. `deferredPhase`
// holds an end phase waiting for the next frame; 0 means none, which works because only ended and
// cancelled are tested for.
struct TouchRecord
{
    Touch pub;
    const void* touch;
    uint32_t lastUpdateFrame;
    double lastTimestamp;
    int32_t deferredPhase;
};

struct TouchState
{
    TouchRecord pool[kMaxTouchCount];
    // One past the highest occupied slot; there may be free slots below it.
    int used = 0;
    TouchRecord published[kMaxTouchCount];
    int publishedCount = 0;
    // Starts at 1 so that cleared records, with update frame 0, count as older than the current
    // frame.
    uint32_t frame = 1;
    std::vector<const void*> forwardedViews;
    std::vector<const void*> ignoredViews;
    bool forceTouchAvailable = false;
    bool stylusCapable = false;
    bool stylusDetails = false;
    void (*pollJoysticks)() = nullptr;

    TouchState()
    {
        for (int i = 0; i < kMaxTouchCount; ++i)
        {
            pool[i] = TouchRecord();
            // The finger id is the slot index, so an id is reused once its slot is free again.
            pool[i].pub.fingerId = i;
            pool[i].pub.phase = kTouchCancelled;
        }
    }
};

TouchState& State()
{
    static TouchState s_State;
    return s_State;
}

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

bool Contains(const std::vector<const void*>& views, const void* view)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

void Remove(std::vector<const void*>& views, const void* view)
{
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

// Clears what is gathered per frame. Pressure becomes 1 of 1, the value reported for touches
// without force data.
void ResetRecord(TouchRecord& r, int32_t phase)
{
    r.pub.deltaTime = 0.0f;
    r.pub.tapCount = 0;
    r.pub.deltaPosition = Vector2f();
    r.pub.phase = phase;
    r.deferredPhase = 0;
    r.pub.pressure = r.pub.maximumPossiblePressure = 1.0f;
    r.pub.altitudeAngle = r.pub.azimuthAngle = 0.0f;
}

// Scales view points to screen pixels and flips y. In a 100x200 view on a 200x400 screen, (25, 50)
// becomes (50, 300).
Vector2f ToScreen(const Vector2f& p, const Vector2f& viewSize)
{
    ScreenManagerIPhone& screen = GetScreenManager();
    const float w = viewSize.x, h = viewSize.y;
    const float W = static_cast<float>(screen.GetWidth()), H = static_cast<float>(screen.GetHeight());
    // A view without a size gives no meaningful position; keep it at 0.
    const float x = w > 0.0f ? W * (p.x / w) : 0.0f;
    const float y = h > 0.0f ? H * (1.0f - p.y / h) : 0.0f;
    return Vector2f(x, y);
}

int FindRecord(const TouchState& s, const void* touch, uint32_t frame)
{
    for (int k = 0; k < s.used; ++k)
    {
        const TouchRecord& r = s.pool[k];
        if (r.touch != touch)
            continue;
        // Skips a record whose touch is already ending, so an identity that begins again in the
        // same frame gets its own slot. A record not yet updated this frame is judged by its
        // deferred phase alone.
        if (r.lastUpdateFrame < frame ? !IsEndPhase(r.deferredPhase) : !IsEndPhase(r.pub.phase) && !IsEndPhase(r.deferredPhase))
            return k;
    }
    return -1;
}

void ProcessOne(TouchState& s, const ShellTouch& t)
{
    const uint32_t F = s.frame;
    if (t.identity == nullptr || Contains(s.ignoredViews, t.view))
        return;
    int k = FindRecord(s, t.identity, F);
    if (k < 0)
    {
        // Takes the lowest free slot, which keeps finger ids small and `used` low.
        for (int i = 0; i < kMaxTouchCount; ++i)
        {
            if (s.pool[i].touch == nullptr)
            {
                k = i;
                break;
            }
        }
        if (k < 0)
        {
            ErrorString("Out of free touches!");
            return;
        }
        s.pool[k].touch = t.identity;
        s.used = std::max(s.used, k + 1);
    }
    TouchRecord& r = s.pool[k];

    const int32_t P = t.phase;
    if (P == kTouchBegan)
    {
        // Set before the delta is computed below, so a new touch starts with a delta time of 0.
        r.lastTimestamp = t.timestamp;
        ResetRecord(r, kTouchBegan);
    }
    else if (r.lastUpdateFrame < F)
        ResetRecord(r, P);
    else if (P == kTouchMoved)
    {
        // A touch that began this frame stays in the began phase even if it also moves; the
        // movement still shows in its position and delta.
        if (r.pub.phase == kTouchStationary)
            r.pub.phase = kTouchMoved;
    }
    else if (IsEndPhase(P))
    {
        // A touch that begins and ends within one frame must still be seen beginning. Began in
        // frame 7 and ended in frame 7 is published as began in 7 and ended in 8.
        if (r.pub.phase == kTouchBegan)
            r.deferredPhase = P;
        else
            r.pub.phase = P;
    }

    const bool forwarded = Contains(s.forwardedViews, t.view);
    r.pub.type = t.type;
    Vector2f location, previous;
    // Size and location must come from the same view, or the scaling in ToScreen would be wrong.
    const Vector2f viewSize = forwarded ? t.renderingViewSize : t.viewSize;
    if (s.stylusDetails && s.stylusCapable && r.pub.type == kTouchStylus)
    {
        location = t.preciseLocation;
        previous = t.precisePreviousLocation;
        r.pub.azimuthAngle = t.azimuthAngle;
        r.pub.altitudeAngle = t.altitudeAngle;
    }
    else
    {
        location = forwarded ? t.renderingLocation : t.location;
        previous = forwarded ? t.renderingPreviousLocation : t.previousLocation;
    }
    r.pub.position = ToScreen(location, viewSize);
    r.pub.rawPosition = location;
    // Adds up over the events of a frame: moves of 3 and 5 pixels give 8. ResetRecord zeroes the
    // sum at the frame's first event.
    r.pub.deltaPosition = r.pub.deltaPosition + (r.pub.position - ToScreen(previous, viewSize));
    r.pub.radius = t.majorRadius;
    r.pub.radiusVariance = t.majorRadiusTolerance;
    r.pub.tapCount = t.tapCount;
    // Sums the time between events, with backward steps counted as 0. Stationary frames leave the
    // timestamp alone, so the next move covers the whole pause.
    r.pub.deltaTime += static_cast<float>(std::max(0.0, t.timestamp - r.lastTimestamp));
    r.lastTimestamp = t.timestamp;
    r.lastUpdateFrame = F;
    if (r.pub.type == kTouchStylus || s.forceTouchAvailable)
    {
        r.pub.pressure = t.force;
        r.pub.maximumPossiblePressure = t.maximumPossibleForce;
    }
    if (r.pub.deltaTime < 0.0f)
        r.pub.deltaTime = 0.0f;
    if (r.lastTimestamp < 0.0)
        r.lastTimestamp = 0.0;
}
}

void ProcessTouches(const ShellTouch* touches, int count, const void* const* allTouches, int allCount)
{
    TouchState& s = State();
    if (touches == nullptr || count < 0)
        count = 0;
    if (allTouches == nullptr || allCount < 0)
        allCount = 0;
    for (int i = 0; i < count; ++i)
        ProcessOne(s, touches[i]);
    // Any live record missing from `allTouches` is cancelled, which catches touches whose end was
    // never reported. An empty or null list therefore cancels every live touch.
    for (int k = 0; k < s.used; ++k)
    {
        TouchRecord& r = s.pool[k];
        // Records already ending are left alone, so a reported end is not overwritten by a cancel.
        if (r.touch == nullptr || IsEndPhase(r.pub.phase) || IsEndPhase(r.deferredPhase))
            continue;
        bool present = false;
        for (int i = 0; i < allCount && !present; ++i)
            present = allTouches[i] == r.touch;
        if (!present)
            r.pub.phase = kTouchCancelled;
    }
}

// The phase is read from each ShellTouch, so this entry and the three after it behave alike.
void ProcessTouchesBegan(const ShellTouch* touches, int count, const void* const* allTouches, int allCount)
{
    ProcessTouches(touches, count, allTouches, allCount);
}

void ProcessTouchesMoved(const ShellTouch* touches, int count, const void* const* allTouches, int allCount)
{
    ProcessTouches(touches, count, allTouches, allCount);
}

void ProcessTouchesEnded(const ShellTouch* touches, int count, const void* const* allTouches, int allCount)
{
    ProcessTouches(touches, count, allTouches, allCount);
}

void ProcessTouchesCancelled(const ShellTouch* touches, int count, const void* const* allTouches, int allCount)
{
    ProcessTouches(touches, count, allTouches, allCount);
}

// Restarts only the frame number; records and published copies stay until ClearTouchSlots.
void ResetTouches()
{
    State().frame = 1;
}

// Empties the pool, the published list and the accelerometer queue. The frame number, view lists,
// capabilities and poll function are kept.
void ClearTouchSlots()
{
    TouchState& s = State();
    s.publishedCount = 0;
    s.used = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchRecord& r = s.pool[i];
        r = TouchRecord();
        r.pub.fingerId = i;
        r.touch = nullptr;
        r.lastUpdateFrame = 0;
        r.pub.phase = kTouchCancelled;
        r.deferredPhase = 0;
    }
    ClearAccelerationQueue();
}

void UpdateTouchesForFrame()
{
    TouchState& s = State();
    const uint32_t F = s.frame;
    // Deferred ends go first. The stationary pass marks records as updated this frame, so running
    // it earlier would keep the deferred end from ever being published.
    for (int k = 0; k < s.used; ++k)
    {
        TouchRecord& r = s.pool[k];
        if (r.touch && r.lastUpdateFrame < F && !IsEndPhase(r.pub.phase) && IsEndPhase(r.deferredPhase))
        {
            r.pub.phase = r.deferredPhase;
            r.deferredPhase = 0;
            r.pub.deltaPosition = Vector2f();
            r.lastUpdateFrame = F;
        }
    }
    for (int k = 0; k < s.used; ++k)
    {
        TouchRecord& r = s.pool[k];
        // No event arrived this frame, so the touch is held still and its old movement must not be
        // reported again.
        if (r.touch && r.lastUpdateFrame < F && !IsEndPhase(r.pub.phase))
        {
            r.pub.phase = kTouchStationary;
            r.pub.deltaPosition = Vector2f();
            r.lastUpdateFrame = F;
        }
    }
    // Copies are taken before finished slots are freed, so an ended or cancelled touch is
    // published exactly once.
    s.publishedCount = 0;
    for (int k = 0; k < s.used; ++k)
        if (s.pool[k].touch)
            s.published[s.publishedCount++] = s.pool[k];
    // Events from here on belong to the next frame, and the next accelerometer sample starts a new
    // batch.
    ++s.frame;
    int last = -1;
    for (int k = 0; k < s.used; ++k)
    {
        TouchRecord& r = s.pool[k];
        // Frees finished slots and finds the highest live one. With slots 0 to 2 in use, ending 2
        // lowers `used` to 2, while ending 0 leaves it at 3.
        if (r.touch && IsEndPhase(r.pub.phase))
            r.touch = nullptr;
        if (r.touch)
            last = k;
    }
    s.used = last + 1;
    UpdateMouseFromTouches(0);
    if (s.pollJoysticks)
        s.pollJoysticks();
}

int GetTouchCount()
{
    return State().publishedCount;
}

int GetActiveTouchCount()
{
    const TouchState& s = State();
    int n = 0;
    for (int i = 0; i < s.publishedCount; ++i)
    {
        const TouchRecord& r = s.published[i];
        // Touches in their final frame and indirect touches are left out, so this can be lower
        // than GetTouchCount.
        if (r.touch && !IsEndPhase(r.pub.phase) && r.pub.type != kTouchIndirect)
            ++n;
    }
    return n;
}

// The index is a position in this frame's published list, not a finger id, and may differ for the
// same touch in the next frame. On false, `out` is unchanged.
bool GetTouch(int index, Touch& out)
{
    const TouchState& s = State();
    if (index < 0 || index >= s.publishedCount)
        return false;
    out = s.published[index].pub;
    return true;
}

void RegisterKeyboardToolbarView(const void* view, int mode)
{
    TouchState& s = State();
    // Removing the view from both lists first keeps it in at most one, without duplicates; the
    // latest mode wins.
    Remove(s.forwardedViews, view);
    Remove(s.ignoredViews, view);
    if (mode == 1)
        s.forwardedViews.push_back(view);
    else if (mode == 0)
        s.ignoredViews.push_back(view);
}

void SetForceTouchAvailable(bool available)
{
    State().forceTouchAvailable = available;
}

void SetStylusCapable(bool capable)
{
    State().stylusCapable = capable;
}

void SetStylusDetails(bool enabled)
{
    State().stylusDetails = enabled;
}

// Passing null turns the poll off.
void SetJoystickPollFunction(void (*poll)())
{
    State().pollJoysticks = poll;
}

int GetTouchPoolUsed()
{
    return State().used;
}

// QueueAccelerationEvent compares this number to tell one frame's samples from the next.
uint32_t GetTouchFrame()
{
    return State().frame;
}
