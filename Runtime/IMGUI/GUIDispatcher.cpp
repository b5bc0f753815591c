#include "Runtime/IMGUI/GUIDispatcher.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const int32_t kGUIEventKeyDown = 4;
const int32_t kGUIEventMouseMove = 2;
GUIDispatcher* s_Dispatcher = nullptr;

// Tab (9) or its shifted form (25) on key down: +1 forward, -1 backward.
int FocusDirection(const InputEventRecord& event)
{
    if (event.rawType != kGUIEventKeyDown || (event.character != 9 && event.character != 25))
        return 0;
    return (event.modifiers & 1) ? -1 : 1;
}

// Pops the current display however the dispatch ends.
struct CurrentDisplayScope
{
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
    m_Head.previous = m_Head.next = &m_Head;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        m_LastEvents[d].displayIndex = d;
}

GUIDispatcher::~GUIDispatcher()
{
    while (m_Head.next != &m_Head)
        m_Head.next->RemoveFromList();
    m_Head.previous = m_Head.next = nullptr;
}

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
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEventRecord* last = queue->FindLastForDisplay(d))
            m_LastEvents[d] = *last;
    std::vector<int32_t> used;
    for (int32_t j = 0; j < queue->Count(); ++j)
    {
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
    state.windowList = nullptr;
}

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
    event.rawType = kGUIEventLayout;
    for (const Pending& p : m_Pending)
    {
        if (p.behaviour == nullptr)
            continue;
        RunNode(p.behaviour, p.instanceID, display);
        m_Layout.push_back(GUILayoutNode{state.sortDepth, p.behaviour, p.instanceID});
    }
    std::stable_sort(m_Layout.begin(), m_Layout.end(),
                     [](const GUILayoutNode& a, const GUILayoutNode& b) { return a.depth < b.depth; });
    event.rawType = incoming;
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
    if (m_Hooks.makeMasterEventCurrent)
        m_Hooks.makeMasterEventCurrent(d);
    *S.currentEvent = event;
    CurrentDisplayScope scope(d);
    if (!scope.pushed)
        return;
    MoveRecordIn(S, d);
    S.pixelsPerPoint = 1.0f;
    S.clipStack.SetPixelsPerPoint(1.0f);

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
        node->InsertBefore(m_Head);
        IGUIBehaviour* behaviour = node->owner;
        if (behaviour == nullptr || (behaviour->GetGUIDisplayMask() & (1 << d)) == 0)
            continue;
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
    {
        S.mouseUsed = m_MouseUsed;
        if (!m_Layout.empty() && S.currentEvent->rawType != kGUIEventUsed)
            for (size_t i = 0; i < m_Layout.size() && !used; ++i)
                used = RunNode(m_Layout[i].behaviour, m_Layout[i].instanceID, d);
        if (incoming == kGUIEventMouseDown && !used)
            S.keyboardControl = 0;
        if (incoming == kGUIEventMouseDown || incoming == kGUIEventMouseUp)
            S.mouseUsed |= used ? 1 : 0;
    }
    else
    {
        S.mouseUsed = 0;
        m_MouseUsed = 0;
        for (size_t i = m_Layout.size(); i-- > 0;)
            RunNode(m_Layout[i].behaviour, m_Layout[i].instanceID, d);
    }

    if (direction != 0 && !used && !m_Layout.empty())
    {
        std::vector<GUIObjectState*> states;
        for (const GUILayoutNode& node : m_Layout)
            if (node.instanceID == 0 || FindLiveObject(node.instanceID) != nullptr)
                states.push_back(&node.behaviour->GetGUIState());
        S.keyboardControl = CycleKeyboardFocus(states, direction > 0);
    }

    MoveRecordOut(S, d);
    m_MouseUsed = S.mouseUsed != 0 ? 1 : 0;
    if (m_MouseUsed && m_Hooks.setMouseMoved)
        m_Hooks.setMouseMoved();
    event.rawType = S.currentEvent->rawType;
}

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
    if (s_Dispatcher == nullptr)
        s_Dispatcher = new GUIDispatcher();
}

void DestroyGUIDispatcher()
{
    delete s_Dispatcher;
    s_Dispatcher = nullptr;
}
