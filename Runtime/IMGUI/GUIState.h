#pragma once
// The GUI state of each display (0 to 7): keyboard focus, colours, the
// enabled and changed flags, sort depth, tooltip, the object state of the
// pass that runs, the clip stack and the current event; the one shared
// state (capture, hover, suspension); and the stack of current displays
// whose top names the state every GUI call acts on.

#include <cstdint>
#include <string>

#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/IMGUIInterface.h"

enum
{
    kGUIDisplayCount = 8,
    kGUIDisplayStackCapacity = 128
};

struct GUIWindowList;

struct GUISharedState
{
    int32_t captureID = 0;
    uint8_t hoverAllowed = 1;
    uint8_t suspended = 0;
};

struct DisplayGUIState
{
    explicit DisplayGUIState(int32_t display);
    ~DisplayGUIState();
    DisplayGUIState(const DisplayGUIState&) = delete;
    DisplayGUIState& operator=(const DisplayGUIState&) = delete;

    // The start of a behaviour's or window's pass and its end.
    void BeginPass(GUIObjectState* state);
    void EndPass();

    int32_t keyboardControl = 0;
    GUIWindowList* windowList = nullptr;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t sortDepth = 1;
    int32_t focusFlag = 1;
    std::u16string* mouseTooltip = nullptr;
    GUIObjectState* objectState = nullptr;
    GUIClipStack clipStack;
    int32_t mouseUsed = 0;
    GUISharedState* shared = nullptr;
    InputEventRecord* currentEvent = nullptr;
    bool ownsCurrentEvent = false;
    int32_t guiDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex = 0;
};

// Makes the event the state's current one (not owned); an owned previous
// event is freed first.
void SetCurrentEvent(DisplayGUIState& state, InputEventRecord* event);

// Declares a focusable control of the pass that runs (ids above 0, in the
// order the GUI method makes them) into its object state: the first and
// last focusable ids, and around the control with keyboard focus the ids
// before and after it, which Tab and Shift+Tab move to. True when this
// control has keyboard focus (its id is the keyboard control and the
// window or display it is in has the focus).
bool AddFocusableControl(DisplayGUIState& state, int32_t id);

// The states exist while the GUI runs (StartGUIStates to StopGUIStates).
void StartGUIStates();
void StopGUIStates();
bool GUIStatesRunning();
GUISharedState& GetGUISharedState();
// Null outside 0-7 or while the states do not exist.
DisplayGUIState* GetDisplayGUIState(int32_t display);

// The current display: the top of the stack, display 0 when it is empty.
// A push beyond the stack's capacity is refused with an error (false).
bool PushCurrentDisplay(int32_t display);
void PopCurrentDisplay();
int32_t GetCurrentDisplayIndex();
DisplayGUIState* GetCurrentDisplayGUIState();
