/*
 * Keeps one heap-allocated GUI state per display, a shared state they all point to, and a fixed
 * stack of display indices that selects the current one. StartGUIStates builds the eight states,
 * whose constructor creates the shared state on first need, and StopGUIStates frees everything.
 * While a pass runs, BeginPass has installed an object state into which AddFocusableControl
 * records the focus order; EndPass detaches it.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
DisplayGUIState* s_States[kGUIDisplayCount] = {};
GUISharedState* s_Shared = nullptr;
int32_t s_DisplayStack[kGUIDisplayStackCapacity];
int32_t s_DisplayTop = -1;

const ColorRGBAf kWhite(1, 1, 1, 1);
} // namespace

DisplayGUIState::DisplayGUIState(int32_t display)
    : color(kWhite), backgroundColor(kWhite), contentColor(kWhite), shared(&GetGUISharedState()), displayIndex(display)
{
    // A new state owns a blank event, so the current event is not null before the first
    // SetCurrentEvent.
    currentEvent = new InputEventRecord(display);
    ownsCurrentEvent = true;
}

DisplayGUIState::~DisplayGUIState()
{
    delete mouseTooltip;
    if (ownsCurrentEvent)
        delete currentEvent;
}

void DisplayGUIState::BeginPass(GUIObjectState* state)
{
    // Colours, enabled, changed and sort depth start afresh so that one pass cannot tint or
    // disable the next. Keyboard control and the focus flag are left alone, as they outlast a
    // pass.
    objectState = state;
    color = backgroundColor = contentColor = kWhite;
    enabled = 1;
    changed = 0;
    sortDepth = 1;
    if (state)
        state->Reset();
    ++guiDepth;
}

void DisplayGUIState::EndPass()
{
    delete mouseTooltip;
    mouseTooltip = nullptr;
    objectState = nullptr;
    --guiDepth;
}

void SetCurrentEvent(DisplayGUIState& state, InputEventRecord* event)
{
    // The comparison keeps the event alive when the caller passes the one that is already current.
    if (state.ownsCurrentEvent && state.currentEvent != event)
        delete state.currentEvent;
    state.currentEvent = event;
    state.ownsCurrentEvent = false;
}

bool AddFocusableControl(DisplayGUIState& state, int32_t id)
{
    GUIObjectState* o = state.objectState;
    if (o == nullptr || id <= 0)
        return false;
    // This test comes before the focus test so that the focused control is not recorded as its own
    // successor. With ids 5, 7, 9, keyboard control 7 and the fields at -1, 5 becomes first, 7
    // stores 5 as the id before it, and 9 is stored as the id after it.
    if (o->holdsKeyboardFocus && o->idAfterFocused == -1)
        o->idAfterFocused = id;
    const bool focused = id == state.keyboardControl && state.focusFlag != 0;
    if (focused && !o->holdsKeyboardFocus)
    {
        o->holdsKeyboardFocus = 1;
        o->idBeforeFocused = o->lastFocusableID;
    }
    if (o->firstFocusableID == -1)
        o->firstFocusableID = id;
    o->lastFocusableID = id;
    return focused;
}

void StartGUIStates()
{
    if (GUIStatesRunning())
        return;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        s_States[d] = new DisplayGUIState(d);
    s_DisplayTop = -1;
}

void StopGUIStates()
{
    for (DisplayGUIState*& state : s_States)
    {
        // The states go before the shared state because each holds a pointer to it.
        delete state;
        state = nullptr;
    }
    delete s_Shared;
    s_Shared = nullptr;
    s_DisplayTop = -1;
}

bool GUIStatesRunning()
{
    return s_States[0] != nullptr;
}

GUISharedState& GetGUISharedState()
{
    if (s_Shared == nullptr)
        s_Shared = new GUISharedState();
    return *s_Shared;
}

DisplayGUIState* GetDisplayGUIState(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return nullptr;
    return s_States[display];
}

bool PushCurrentDisplay(int32_t display)
{
    // A refused push changes nothing, so it must not be matched by a pop, which would remove the
    // enclosing display instead.
    if (s_DisplayTop + 1 >= kGUIDisplayStackCapacity)
    {
        ErrorString("The GUI display stack is full (128 nested GUI events): the display is not made current");
        return false;
    }
    s_DisplayStack[++s_DisplayTop] = display;
    return true;
}

void PopCurrentDisplay()
{
    if (s_DisplayTop >= 0)
        --s_DisplayTop;
}

int32_t GetCurrentDisplayIndex()
{
    return s_DisplayTop < 0 ? 0 : s_DisplayStack[s_DisplayTop];
}

DisplayGUIState* GetCurrentDisplayGUIState()
{
    return GetDisplayGUIState(GetCurrentDisplayIndex());
}
