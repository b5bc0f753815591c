#pragma once
// The immediate-mode GUI module as the engine and the scripting bridge see
// it: the published IIMGUI (the per-behaviour GUI call, registration, the
// style class and the GUI target displays), the module's start and stop
// (display states, dispatcher, frame hooks, suspension callbacks) and its
// registration.

#include "Runtime/Mono/IMGUIInterface.h"
#include "Runtime/Mono/InternalCallTable.h"

struct InputEventRecord;

class IMGUIModule : public IIMGUI
{
public:
    bool CallBehaviourGUI(int displayIndex, GUIObjectState& objectState, int layoutType, int skinMode, ScriptingMethodPtr method,
                          int32_t instanceID) override;
    void RegisterBehaviour(GUIBehaviourNode& node) override;
    ScriptingClassPtr GetGUIStyleClass() override;
    int32_t GetGUITargetDisplays(ScriptingClassPtr scriptClass) override;
};

void IMGUIModuleStart();
void IMGUIModuleStop();
// Adds the start, stop and an empty step to the module lifecycle lists.
void RegisterIMGUIModule();
// The 39 internal calls of Event, GUI, GUILayoutUtility, GUIStyleState,
// GUIStyle and GUIUtility.
void RegisterIMGUIInternalCalls();
InternalCallTable GetIMGUIInternalCallTable();
// Event.type: the stored type as the GUI state of the event's display
// filters it (ignored outside the clip area or while the GUI is disabled).
int32_t GetFilteredGUIEventType(const InputEventRecord& event);
