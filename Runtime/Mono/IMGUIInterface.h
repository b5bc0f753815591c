#pragma once
// What the scripting bridge and the immediate-mode GUI module know of each
// other: the behaviour side of a GUI registration (its list node, display
// mask, layout flag, object state and do-GUI step) and the module's
// interface, published while the module runs (GetIIMGUI, null otherwise).

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// Per behaviour (or window) focus bookkeeping of one GUI pass.
struct GUIObjectState
{
    int32_t firstFocusableID = -1;
    int32_t lastFocusableID = -1;
    int32_t idBeforeFocused = -1;
    int32_t idAfterFocused = -1;
    uint8_t holdsKeyboardFocus = 0;

    void Reset()
    {
        firstFocusableID = lastFocusableID = idBeforeFocused = idAfterFocused = -1;
        holdsKeyboardFocus = 0;
    }
};

class IGUIBehaviour;

// A behaviour's membership in the GUI's behaviour list; owned by the
// behaviour. A node in no list has both links null; a list head is a node
// without an owner whose links form a circle.
struct GUIBehaviourNode
{
    GUIBehaviourNode* previous = nullptr;
    GUIBehaviourNode* next = nullptr;
    IGUIBehaviour* owner = nullptr;

    explicit GUIBehaviourNode(IGUIBehaviour* o = nullptr) : owner(o) {}
    ~GUIBehaviourNode() { RemoveFromList(); }
    GUIBehaviourNode(const GUIBehaviourNode&) = delete;
    GUIBehaviourNode& operator=(const GUIBehaviourNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    // Links this node before 'at' (at the end when 'at' is a list head).
    void InsertBefore(GUIBehaviourNode& at)
    {
        RemoveFromList();
        previous = at.previous;
        next = &at;
        at.previous->next = this;
        at.previous = this;
    }
};

// The behaviour side of a GUI registration.
class IGUIBehaviour
{
public:
    virtual ~IGUIBehaviour() = default;
    // Bit n set: the behaviour draws on display n.
    virtual int32_t GetGUIDisplayMask() const = 0;
    virtual bool UsesGUILayout() const = 0;
    virtual int32_t GetGUIInstanceID() const = 0;
    // Made on first request, kept with the behaviour.
    virtual GUIObjectState& GetGUIState() = 0;
    // Runs the behaviour's GUI method for the current event; true when it
    // used the event.
    virtual bool DoGUI(int layoutType, int skinMode, int displayIndex) = 0;
};

class IIMGUI
{
public:
    IIMGUI() = default;
    virtual ~IIMGUI() = default;
    IIMGUI(const IIMGUI&) = delete;
    IIMGUI& operator=(const IIMGUI&) = delete;

    virtual bool CallBehaviourGUI(int displayIndex, GUIObjectState& objectState, int layoutType, int skinMode,
                                  ScriptingMethodPtr method, int32_t instanceID) = 0;
    virtual void RegisterBehaviour(GUIBehaviourNode& node) = 0;
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
    virtual void Unused3() {}
    virtual void Unused4() {}
    virtual bool Unused5() { return false; }
    virtual int32_t GetGUITargetDisplays(ScriptingClassPtr scriptClass) = 0;
};
