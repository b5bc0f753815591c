#pragma once
// Floating GUI windows of one display: which window an event goes to (the
// modal window first, then the window under the mouse or the focused one),
// the depth order with the front window first, each window's pass inside
// its own clip rectangle with its style's background and its managed
// window function, the removal of windows a layout pass did not declare,
// and the window rectangle that scripts read and move.

#include <cstdint>
#include <vector>

#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/ScriptingGCHandle.h"

struct DisplayGUIState;

struct GUIWindow
{
    GUIWindow() = default;
    ~GUIWindow() { ReleaseReferences(); }
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    void ReleaseReferences();

    int32_t id = 0;
    int32_t ownerInstanceID = 0;
    GUIObjectState objectState;
    Rectf rect;
    // Sort key; the window's index after a sort.
    int32_t depth = 0;
    GUIContent title;
    uint8_t used = 0;
    uint8_t moved = 0;
    uint8_t forceRect = 0;
    // Set by each pass that declares the window, released after every event.
    ScriptingGCHandle function;
    ScriptingGCHandle skin;
    ScriptingGCHandle style;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f matrix = Matrix4x4f::identity;
    int32_t enabled = 1;
};

// Owns its windows and the modal window (kept apart from the array).
struct GUIWindowList
{
    GUIWindowList() = default;
    ~GUIWindowList();
    GUIWindowList(const GUIWindowList&) = delete;
    GUIWindowList& operator=(const GUIWindowList&) = delete;

    // The array's window with the id, else the modal window when its id
    // matches, else null.
    GUIWindow* FindWindow(int32_t id) const;
    // By depth ascending; each depth becomes the window's index.
    void Sort();

    std::vector<GUIWindow*> windows;
    int32_t focusedWindow = -1;
    uint8_t needsSort = 0;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;
};

// The window the state's current event goes to (none without a list).
// Mouse down brings the chosen window to the front and focuses it.
GUIWindow* RouteWindowEvent(DisplayGUIState& state, bool noModal);
// The modal window when the mouse is inside it, else the first window of
// the array whose rectangle holds the mouse under the window's matrix.
GUIWindow* HitTestWindows(DisplayGUIState& state);

void DoWindow(GUIWindow& window, DisplayGUIState& state);
void BeginWindows(DisplayGUIState& state, bool withClip, bool noModal);
void EndWindows(DisplayGUIState& state, bool noModal);
void DrawModalWindow(DisplayGUIState& state);
// Releases the managed references of every window and the modal window.
void ReleaseWindowReferences(GUIWindowList* list);

// On the state's windows: (0, 0, 0, 0) for an unknown id or without a list;
// moving to another rectangle sets the moved flag.
Rectf GetWindowRect(const DisplayGUIState& state, int32_t id);
void MoveWindow(DisplayGUIState& state, int32_t id, const Rectf& rect);
