#pragma once
// The touch pool: the shell hands every touch event of its rendering view
// to ProcessTouches; the pool follows each platform touch in one of 128
// records, turns the platform's phases into per-frame phases, converts
// positions to screen pixels (origin bottom left), and UpdateTouchesForFrame
// publishes a copy once per frame for the input API, the mouse emulation and
// the scripts.

#include <cstdint>

#include "Runtime/Math/Vector2.h"

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4
};

enum TouchType
{
    kTouchDirect = 0,
    kTouchIndirect = 1,
    kTouchStylus = 2
};

enum { kMaxTouchCount = 128 };

// The part of a touch record scripts receive, as one block.
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f rawPosition;
    Vector2f deltaPosition;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the managed touch structure is 68 bytes");

// One platform touch as the shell reports it in an event. `identity` is the
// platform touch object the pool follows (the same pointer for every event
// of that touch); locations are in the points of the touch's own view and of
// the shell's rendering view, each with that view's size.
struct ShellTouch
{
    const void* identity = nullptr;
    const void* view = nullptr;
    int32_t phase = kTouchBegan;
    double timestamp = 0.0;
    int32_t tapCount = 0;
    int32_t type = kTouchDirect;
    Vector2f location;
    Vector2f previousLocation;
    Vector2f viewSize;
    Vector2f renderingLocation;
    Vector2f renderingPreviousLocation;
    Vector2f renderingViewSize;
    Vector2f preciseLocation;
    Vector2f precisePreviousLocation;
    float force = 0.0f;
    float maximumPossibleForce = 0.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};

// Touch entries of the shell: each passes the event's touches and the list
// of every touch of the event (`allTouches`) to ProcessTouches.
void ProcessTouches(const ShellTouch* touches, int count, const void* const* allTouches, int allCount);
void ProcessTouchesBegan(const ShellTouch* touches, int count, const void* const* allTouches, int allCount);
void ProcessTouchesMoved(const ShellTouch* touches, int count, const void* const* allTouches, int allCount);
void ProcessTouchesEnded(const ShellTouch* touches, int count, const void* const* allTouches, int allCount);
void ProcessTouchesCancelled(const ShellTouch* touches, int count, const void* const* allTouches, int allCount);

// Frame entries.
void ResetTouches();
void UpdateTouchesForFrame();
void ClearTouchSlots();

// Published touches.
int GetTouchCount();
int GetActiveTouchCount();
bool GetTouch(int index, Touch& out);
inline bool IsMousePresent() { return false; }

// Views whose touches count as the rendering view's (mode 1) or are dropped
// (mode 0); other modes leave the view in neither set.
void RegisterKeyboardToolbarView(const void* view, int mode);

// Capabilities the shell reports once.
void SetForceTouchAvailable(bool available);
void SetStylusCapable(bool capable);
void SetStylusDetails(bool enabled);

// The shell's game-controller poll, run at the end of the frame's touch update.
void SetJoystickPollFunction(void (*poll)());

// Test support: the pool's high-water mark and touch frame.
int GetTouchPoolUsed();
uint32_t GetTouchFrame();
