#pragma once
// The dispatcher of the immediate-mode GUI: the list of behaviours with a
// GUI method, the per-frame hand-over of queued input events and the
// per-display repaint. Each event runs the behaviours without automatic
// layout at once, then a layout pass that orders the others by their sort
// depth, then the event itself (front to back for input, back to front for
// repaint); Tab moves keyboard focus between the behaviours' controls.

#include <cstdint>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/IMGUI/GUIState.h"

// The display's state kept between events (moved into the display's GUI
// state while an event runs). The dispatcher owns the window list.
struct GUIPersistentRecord
{
    int32_t keyboardControl = 0;
    int32_t focusFlag = 1;
    GUIWindowList* windowList = nullptr;
};

struct GUILayoutNode
{
    int32_t depth;
    IGUIBehaviour* behaviour;
    int32_t instanceID;
};

// Calls into the managed GUI that the dispatcher makes; each entry may be
// null (skipped). The module installs the managed ones.
struct GUIManagedHooks
{
    void (*makeMasterEventCurrent)(int32_t display) = nullptr;
    void (*setMouseMoved)() = nullptr;
};

class GUIDispatcher
{
public:
    GUIDispatcher();
    ~GUIDispatcher();
    GUIDispatcher(const GUIDispatcher&) = delete;
    GUIDispatcher& operator=(const GUIDispatcher&) = delete;

    // Unlinks the node from any list, then appends it.
    void RegisterBehaviour(GUIBehaviourNode& node);
    // The player loop's event step: every queued event but mouse moves;
    // events the GUI used leave the queue.
    void ProcessQueuedEvents();
    // After the display's cameras: a repaint event made from the display's
    // last input event.
    void RepaintDisplay(int32_t display);
    // Writes the event's final type back into it.
    void DispatchEvent(InputEventRecord& event, bool frontToBack);

    bool GetMouseUsed() const { return m_MouseUsed != 0; }
    const dynamic_array<GUILayoutNode>& GetLayoutList() const { return m_Layout; }
    const InputEventRecord& GetLastEvent(int32_t display) const { return m_LastEvents[display]; }
    GUIPersistentRecord& GetPersistentRecord(int32_t display) { return m_Records[display]; }
    void SetManagedHooks(const GUIManagedHooks& hooks) { m_Hooks = hooks; }

private:
    struct Pending
    {
        IGUIBehaviour* behaviour;
        int32_t instanceID;
    };

    bool RunNode(IGUIBehaviour* behaviour, int32_t instanceID, int32_t display);
    void LayoutPass(DisplayGUIState& state, int32_t display);
    // The input walk front to back (windows joined in); true when used.
    bool InputPass(DisplayGUIState& state, int32_t display, int32_t incoming, bool used);
    void RepaintPass(DisplayGUIState& state, int32_t display);
    void MoveRecordIn(DisplayGUIState& state, int32_t display);
    void MoveRecordOut(DisplayGUIState& state, int32_t display);

    GUIBehaviourNode m_Head;
    uint8_t m_MouseUsed;
    dynamic_array<GUILayoutNode> m_Layout;
    dynamic_array<Pending> m_Pending;
    InputEventRecord m_LastEvents[kGUIDisplayCount];
    GUIPersistentRecord m_Records[kGUIDisplayCount];
    GUIManagedHooks m_Hooks;
};

// The next keyboard control when Tab cycles focus over the states (in
// order; forward for Tab, backward for Shift+Tab); 0 when none has a
// focusable control.
int32_t CycleKeyboardFocus(const std::vector<GUIObjectState*>& states, bool forward);

// The process's dispatcher while the GUI runs, else null.
GUIDispatcher* GetGUIDispatcher();
void CreateGUIDispatcher();
void DestroyGUIDispatcher();
