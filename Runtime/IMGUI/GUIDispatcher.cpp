/*
 * Delivers queued input events and repaints to the registered GUI behaviours of a display. Both
 * entry points end in DispatchEvent, which loads the display's persistent record into its GUI
 * state, runs behaviours without layout at once and collects the others. Those get a layout pass
 * that fills and sorts m_Layout, then an input pass from low depth to high or a repaint pass from
 * high to low. At the end the state goes back into the record, and the event's final type goes
 * back to the caller, which is how ProcessQueuedEvents learns that an event was used.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const int32_t kGUIEventKeyDown = 4;
const int32_t kGUIEventMouseMove = 2;
GUIDispatcher* s_Dispatcher = nullptr;

// Tab (9) or its shifted form (25) on key down: +1 forward, -1 backward.
int FocusDirection(const InputEventRecord& event)
{
    // Only the modifier bit decides the direction; the two characters merely qualify the key.
    if (event.rawType != kGUIEventKeyDown || (event.character != 9 && event.character != 25))
        return 0;
    return (event.modifiers & 1) ? -1 : 1;
}

// Pops the current display however the dispatch ends.
struct CurrentDisplayScope
{
    // Remembers whether the push succeeded, so that a refused display is not popped.
    bool pushed;
    explicit CurrentDisplayScope(int32_t display) : pushed(PushCurrentDisplay(display)) {}
    ~CurrentDisplayScope()
    {
        if (pushed)
            PopCurrentDisplay();
    }
};
} // namespace

GUIDispatcher::GUIDispatcher() : m_MouseUsed(0), m_Layout(kMemEditorGui), m_Pending(kMemEditorGui)
{
    // The list is circular with m_Head as its sentinel; a head linked to itself means empty.
    m_Head.previous = m_Head.next = &m_Head;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        m_LastEvents[d].displayIndex = d;
}

// The records own the window lists between dispatches, so they are deleted here. Behaviour nodes
// belong to others and are only unlinked.
GUIDispatcher::~GUIDispatcher()
{
    for (GUIPersistentRecord& record : m_Records)
    {
        delete record.windowList;
        record.windowList = nullptr;
    }
    while (m_Head.next != &m_Head)
        m_Head.next->RemoveFromList();
    m_Head.previous = m_Head.next = nullptr;
}

// Inserting before the sentinel appends at the tail. Unlinking first means that registering again
// moves a node to the end instead of listing it twice.
void GUIDispatcher::RegisterBehaviour(GUIBehaviourNode& node)
{
    node.RemoveFromList();
    node.InsertBefore(m_Head);
}

void GUIDispatcher::ProcessQueuedEvents()
{
    GUIEventQueue* queue = GetGUIEventQueue();
    if (queue == nullptr)
        return;
    // Must run before the dispatch loop, which erases used events; RepaintDisplay later takes its
    // event data from these copies.
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEventRecord* last = queue->FindLastForDisplay(d))
            m_LastEvents[d] = *last;
    std::vector<int32_t> used;
    for (int32_t j = 0; j < queue->Count(); ++j)
    {
        // GUI code may change the queue during the dispatch, so a copy is passed on. Mouse moves
        // are skipped and stay queued.
        InputEventRecord copy(*queue->At(j));
        if (copy.rawType == kGUIEventMouseMove)
            continue;
        DispatchEvent(copy, true);
        if (copy.rawType == kGUIEventUsed)
            used.push_back(j);
    }
    // GUI code may have popped events meanwhile: only indices still inside
    // the queue are erased, highest first.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        if (*it < queue->Count())
            queue->Erase(*it);
}

void GUIDispatcher::RepaintDisplay(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetInputResetFlag(false);
    // Works on a copy, so the remembered event keeps its own type for later repaints.
    InputEventRecord event(m_LastEvents[display]);
    event.rawType = kGUIEventRepaint;
    event.displayIndex = display;
    DispatchEvent(event, false);
}

void GUIDispatcher::MoveRecordIn(DisplayGUIState& state, int32_t display)
{
    GUIPersistentRecord& record = m_Records[display];
    state.keyboardControl = record.keyboardControl;
    state.focusFlag = record.focusFlag;
    state.windowList = record.windowList;
}

void GUIDispatcher::MoveRecordOut(DisplayGUIState& state, int32_t display)
{
    GUIPersistentRecord& record = m_Records[display];
    record.keyboardControl = state.keyboardControl;
    record.focusFlag = state.focusFlag;
    record.windowList = state.windowList;
    // Leaves the record as the only holder of the list, which the destructor later deletes through
    // it.
    state.windowList = nullptr;
    ReleaseWindowReferences(record.windowList);
}

// An instance ID of 0 means there is no object to look up, so the behaviour runs unchecked. For
// others the lookup must come before the pointer is used, as earlier GUI code may have destroyed
// the object.
bool GUIDispatcher::RunNode(IGUIBehaviour* behaviour, int32_t instanceID, int32_t display)
{
    // Destroyed while its turn was pending.
    if (instanceID != 0 && FindLiveObject(instanceID) == nullptr)
        return false;
    return behaviour->DoGUI(1, 0, display);
}

void GUIDispatcher::LayoutPass(DisplayGUIState& state, int32_t display)
{
    InputEventRecord& event = *state.currentEvent;
    const int32_t incoming = event.rawType;
    // The shared current event poses as a layout event for this pass; its type is restored at the
    // end, so the next pass sees the real one.
    event.rawType = kGUIEventLayout;
    BeginWindows(state, true, false);
    for (const Pending& p : m_Pending)
    {
        if (p.behaviour == nullptr)
            continue;
        RunNode(p.behaviour, p.instanceID, display);
        // The depth is read after the behaviour has run, because its GUI code may have changed it.
        m_Layout.push_back(GUILayoutNode{state.sortDepth, p.behaviour, p.instanceID});
    }
    state.clipStack.Begin(event);
    EndWindows(state, false);
    state.clipStack.End(event);
    // Equal depths keep their registration order. The input pass walks the result forwards and the
    // repaint pass backwards, so what is drawn last gets input first.
    std::stable_sort(m_Layout.begin(), m_Layout.end(),
                     [](const GUILayoutNode& a, const GUILayoutNode& b) { return a.depth < b.depth; });
    event.rawType = incoming;
}

bool GUIDispatcher::InputPass(DisplayGUIState& S, int32_t d, int32_t incoming, bool used)
{
    // Carries the flag over from earlier dispatches; it accumulates over mouse downs and ups until
    // a repaint clears it.
    S.mouseUsed = m_MouseUsed;
    const bool modal = S.windowList && S.windowList->modalWindow;
    if (!m_Layout.empty() && S.currentEvent->rawType != kGUIEventUsed)
    {
        // The windows take the event before the first node drawn above the
        // default depth (or before the last node, or at once with a modal
        // window).
        bool windowsDone = false;
        const size_t n = m_Layout.size();
        for (size_t i = 1; i <= n && !used; ++i)
        {
            const GUILayoutNode& node = m_Layout[i - 1];
            // With depths 0, 1 and 2 the windows are handled at the second node. The i == n case
            // makes sure they get a turn when no depth reaches 1, unless the event was used
            // before.
            const bool windowsNow = !windowsDone && (modal || i == n || node.depth >= 1);
            if (windowsNow)
            {
                BeginWindows(S, true, false);
                windowsDone = true;
            }
            used = RunNode(node.behaviour, node.instanceID, d);
            if (windowsNow)
            {
                S.clipStack.Begin(*S.currentEvent);
                EndWindows(S, false);
                S.clipStack.End(*S.currentEvent);
            }
        }
    }
    // Tests the type the event arrived with, since the current one may have become used. A mouse
    // down that no behaviour claimed drops the keyboard focus.
    if (incoming == kGUIEventMouseDown && !used)
        S.keyboardControl = 0;
    if (incoming == kGUIEventMouseDown || incoming == kGUIEventMouseUp)
        S.mouseUsed |= used ? 1 : 0;
    return used;
}

void GUIDispatcher::RepaintPass(DisplayGUIState& S, int32_t d)
{
    S.mouseUsed = 0;
    m_MouseUsed = 0;
    BeginWindows(S, true, false);
    // Back to front; the windows are drawn once, after the last node or
    // before the first one below the default depth.
    bool windowsDrawn = false;
    const size_t n = m_Layout.size();
    for (size_t i = 1; i <= n; ++i)
    {
        const size_t index = n - i;
        RunNode(m_Layout[index].behaviour, m_Layout[index].instanceID, d);
        // The i == n test must come first: index is 0 then, and index - 1 would wrap around. With
        // depths 0, 1 and 2 the nodes of depth 2 and 1 are drawn, then the windows, then the node
        // of depth 0 over them.
        if (!windowsDrawn && (i == n || m_Layout[index - 1].depth < 1))
        {
            S.clipStack.Begin(*S.currentEvent);
            EndWindows(S, false);
            S.clipStack.End(*S.currentEvent);
            windowsDrawn = true;
        }
    }
    // Drawn after all nodes and windows, so a modal window ends up on top.
    if (S.windowList && S.windowList->modalWindow)
    {
        S.clipStack.Begin(*S.currentEvent);
        DrawModalWindow(S);
        S.clipStack.End(*S.currentEvent);
    }
}

void GUIDispatcher::DispatchEvent(InputEventRecord& event, bool frontToBack)
{
    const int32_t d = event.displayIndex;
    DisplayGUIState* statePtr = GetDisplayGUIState(d);
    if (statePtr == nullptr)
    {
        ErrorString("A GUI event for a display outside 0-7 is not dispatched");
        return;
    }
    DisplayGUIState& S = *statePtr;
    // Runs before the copy that follows, so the data lands in whichever event is current after the
    // hook.
    if (m_Hooks.makeMasterEventCurrent)
        m_Hooks.makeMasterEventCurrent(d);
    *S.currentEvent = event;
    CurrentDisplayScope scope(d);
    // Returning here is balanced, because the record has not been moved in yet.
    if (!scope.pushed)
        return;
    MoveRecordIn(S, d);
    S.pixelsPerPoint = 1.0f;
    S.clipStack.SetPixelsPerPoint(1.0f);

    // Besides saving work, this guards the detaching below: with an empty list, walk would link to
    // m_Head itself and the loop would take the sentinel for a behaviour.
    if (m_Head.next == &m_Head)
    {
        MoveRecordOut(S, d);
        m_MouseUsed = 0;
        return;
    }
    const int direction = FocusDirection(event);
    const int32_t incoming = event.rawType;

    // The list is walked from a detached copy: behaviours may unregister
    // themselves or others meanwhile, and ones registered now wait for the
    // next event.
    GUIBehaviourNode walk;
    walk.previous = m_Head.previous;
    walk.next = m_Head.next;
    walk.previous->next = walk.next->previous = &walk;
    m_Head.previous = m_Head.next = &m_Head;
    size_t count = 0;
    for (GUIBehaviourNode* n = walk.next; n != &walk; n = n->next)
        ++count;
    m_Pending.clear();
    m_Pending.reserve(count);
    bool used = false;
    while (walk.next != &walk)
    {
        GUIBehaviourNode* node = walk.next;
        // The node goes back on the main list before its GUI runs, so it stays registered even
        // when skipped, and GUI code can unregister it there. It is not read again after DoGUI.
        node->InsertBefore(m_Head);
        IGUIBehaviour* behaviour = node->owner;
        // One bit per display: a mask of 5 takes part in displays 0 and 2.
        if (behaviour == nullptr || (behaviour->GetGUIDisplayMask() & (1 << d)) == 0)
            continue;
        // Layout behaviours are collected even after the event was used; those without layout no
        // longer run then. The instance ID is taken now, while the pointer is known to be valid,
        // for the later lookup in RunNode.
        if (behaviour->UsesGUILayout())
            m_Pending.push_back(Pending{behaviour, behaviour->GetGUIInstanceID()});
        else if (!used)
            used = behaviour->DoGUI(0, 0, d);
    }
    walk.previous = walk.next = nullptr;

    m_Layout.clear();
    if (!m_Pending.empty())
        LayoutPass(S, d);

    if (frontToBack)
        used = InputPass(S, d, incoming, used);
    else
        RepaintPass(S, d);

    if (direction != 0 && !used && !m_Layout.empty())
    {
        std::vector<GUIObjectState*> states;
        // A focused window cycles among its own controls only.
        GUIWindow* focusedWindow = S.windowList ? S.windowList->FindWindow(S.windowList->focusedWindow) : nullptr;
        if (focusedWindow)
            states.push_back(&focusedWindow->objectState);
        else
            for (const GUILayoutNode& node : m_Layout)
                if (node.instanceID == 0 || FindLiveObject(node.instanceID) != nullptr)
                    states.push_back(&node.behaviour->GetGUIState());
        S.keyboardControl = CycleKeyboardFocus(states, direction > 0);
    }

    // Has to follow the focus change above, or the new keyboardControl would not be kept for the
    // next event.
    MoveRecordOut(S, d);
    m_MouseUsed = S.mouseUsed != 0 ? 1 : 0;
    if (m_MouseUsed && m_Hooks.setMouseMoved)
        m_Hooks.setMouseMoved();
    event.rawType = S.currentEvent->rawType;
}

// Tries the neighbouring control within the focused state first, then the other states in order
// with wrap-around, and the focused state itself last. An ID of -1 means no such control; a result
// of 0 means that nothing can take the focus.
int32_t CycleKeyboardFocus(const std::vector<GUIObjectState*>& states, bool forward)
{
    const int n = static_cast<int>(states.size());
    if (n == 0)
        return 0;
    int focused = -1;
    for (int i = 0; i < n && focused < 0; ++i)
        if (states[i]->holdsKeyboardFocus)
            focused = i;
    if (forward)
    {
        if (focused >= 0 && states[focused]->idAfterFocused != -1)
            return states[focused]->idAfterFocused;
        // With three states and the second focused, the order is 2, 0, 1; without a focus it is 0,
        // 1, 2.
        const int start = focused >= 0 ? focused + 1 : 0;
        for (int k = 0; k < n; ++k)
        {
            const GUIObjectState& s = *states[(start + k) % n];
            if (s.firstFocusableID != -1)
                return s.firstFocusableID;
        }
        return 0;
    }
    if (focused >= 0 && states[focused]->idBeforeFocused != -1)
        return states[focused]->idBeforeFocused;
    const int start = focused >= 0 ? focused : n;
    for (int k = 1; k <= n; ++k)
    {
        // The remainder of a negative number is negative in C++, hence the added n: with three
        // states and the first focused, k = 1 gives -1, then 2, the last state.
        const GUIObjectState& s = *states[((start - k) % n + n) % n];
        if (s.lastFocusableID != -1)
            return s.lastFocusableID;
    }
    return 0;
}

GUIDispatcher* GetGUIDispatcher()
{
    return s_Dispatcher;
}

void CreateGUIDispatcher()
{
    // A second call keeps the existing dispatcher and its registrations.
    if (s_Dispatcher == nullptr)
        s_Dispatcher = new GUIDispatcher();
}

void DestroyGUIDispatcher()
{
    delete s_Dispatcher;
    // Clearing the pointer lets CreateGUIDispatcher build a new one later.
    s_Dispatcher = nullptr;
}
