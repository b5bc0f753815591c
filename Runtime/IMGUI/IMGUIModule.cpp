/*
 * Connects the immediate-mode GUI to the engine: starting the module creates the display states
 * and the dispatcher, then installs the callbacks through which the player loop feeds events and
 * repaints. The dispatcher gets hooks back into managed code, and behaviours' GUI methods run
 * through CallBehaviourGUI, which wraps each in a clip stack and a pass. The suspended flag in the
 * shared GUI state stops those calls while set. Stopping unhooks the callbacks before it destroys
 * what they use.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIManagedCalls.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
// Also marks whether the module is running: start and stop both test it, so a repeated call does
// nothing.
IMGUIModule* s_Module = nullptr;

// The managed GUI's methods, while its assembly is loaded.
IMGUIModuleScriptingClasses* ManagedGUI()
{
    // Asked again on each use instead of being cached, so callers follow the assembly's loading
    // and must handle null.
    if (GetMonoManager() == nullptr || FindScriptingAssemblyImage("VelmoEngine.IMGUIModule.dll") == nullptr)
        return nullptr;
    return GetIMGUIModuleScriptingClasses();
}

void MakeMasterEventCurrent(int32_t display)
{
    IMGUIModuleScriptingClasses* classes = ManagedGUI();
    if (classes == nullptr || classes->event_Internal_MakeMasterEventCurrent == nullptr)
        return;
    ScriptingInvocation invocation(classes->event_Internal_MakeMasterEventCurrent);
    invocation.AddInt(display);
    invocation.Invoke();
}

void SetMouseMoved()
{
    // This method belongs to the core module's classes, so the GUI assembly is not required here,
    // unlike in MakeMasterEventCurrent.
    if (GetMonoManager() == nullptr)
        return;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (core == nullptr || core->sendMouseEvents_SetMouseMoved == nullptr)
        return;
    ScriptingInvocation invocation(core->sendMouseEvents_SetMouseMoved);
    invocation.Invoke();
}

void ProcessGUIEvents()
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        dispatcher->ProcessQueuedEvents();
}

void RepaintGUIDisplay(int displayIndex)
{
    // A scope object: it lives to the end of the function, so the marker spans the whole repaint.
    GfxPassMarker marker("Immediate GUI");
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        dispatcher->RepaintDisplay(displayIndex);
}

void SuspendGUI()
{
    // Read by CallBehaviourGUI, which then returns false without touching the event or the clip
    // stack.
    GetGUISharedState().suspended = 1;
}

void ResumeGUI()
{
    GetGUISharedState().suspended = 0;
}

// The repaint draws into the active render texture, else over its own
// display: a connected display beyond the first at its rendering size (once
// known), the screen otherwise.
void GUITargetSize(int displayIndex, float& width, float& height)
{
    // An active render texture wins over the display index, even for displays beyond the first.
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        width = static_cast<float>(target->GetWidth());
        height = static_cast<float>(target->GetHeight());
        return;
    }
    // Both sizes must be positive: a second display that still reports 0 by 0 falls through to the
    // screen's size.
    if (displayIndex > 0)
        if (const DisplayInfo* display = GetDisplayInfo(displayIndex);
            display && display->renderingWidth > 0 && display->renderingHeight > 0)
        {
            width = static_cast<float>(display->renderingWidth);
            height = static_cast<float>(display->renderingHeight);
            return;
        }
    width = static_cast<float>(GetScreenManager().GetWidth());
    height = static_cast<float>(GetScreenManager().GetHeight());
}

void EmptyModuleStep() {}
} // namespace

// Runs one GUI method of one behaviour for the display's current event and returns true if the
// event ended up used. Begin and BeginPass come first, then the managed BeginGUI, the method,
// EndGUI, EndPass and End, so the steps close in reverse order.
bool IMGUIModule::CallBehaviourGUI(int displayIndex, GUIObjectState& objectState, int layoutType, int skinMode,
                                   ScriptingMethodPtr method, int32_t instanceID)
{
    if (GetGUISharedState().suspended)
        return false;
    // Looked up by id on every call, so a behaviour destroyed in the meantime gives null and the
    // call returns false.
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(FindLiveObject(instanceID));
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    DisplayGUIState* state = GetDisplayGUIState(displayIndex);
    if (instance == nullptr || method == nullptr || state == nullptr)
        return false;
    DisplayGUIState& S = *state;
    S.clipStack.Begin(*S.currentEvent);
    S.BeginPass(&objectState);
    IMGUIModuleScriptingClasses* classes = ManagedGUI();
    if (classes && classes->guiUtility_BeginGUI)
    {
        ScriptingInvocation begin(classes->guiUtility_BeginGUI);
        begin.AddInt(skinMode);
        begin.AddInt(instanceID);
        begin.AddInt(layoutType);
        begin.Invoke();
    }
    // The GUI catches what its method raises: an exit ends the pass
    // quietly, anything else is logged against the behaviour, and the
    // frame goes on.
    if (ScriptingExceptionPtr exception = CallGUIMethodCatching(method, instance))
    {
        const bool ended = GUIExceptionEndsPassQuietly(exception);
        // The method may have stopped between opening and closing its groups, so the stack is
        // cleared whole instead of ended in balance. The managed EndGUI is skipped.
        S.clipStack.Clear();
        S.EndPass();
        if (!ended)
        {
            LogGUIException(exception, instanceID);
            return false;
        }
    }
    else
    {
        if (classes && classes->guiUtility_EndGUI)
        {
            ScriptingInvocation end(classes->guiUtility_EndGUI);
            end.AddInt(layoutType);
            end.Invoke();
        }
        S.EndPass();
        S.clipStack.End(*S.currentEvent);
    }
    // Also reached after a quiet exit, so an event used before the exit still counts as used.
    return S.currentEvent->rawType == kGUIEventUsed;
}

void IMGUIModule::RegisterBehaviour(GUIBehaviourNode& node)
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        dispatcher->RegisterBehaviour(node);
}

ScriptingClassPtr IMGUIModule::GetGUIStyleClass()
{
    IMGUIModuleScriptingClasses* classes = ManagedGUI();
    return classes ? classes->guiStyle : nullptr;
}

// Asks the managed attribute reader about the class's "OnGUI" method. The answer is 1 for a null
// class, a missing reader, an exception or a result of -1; another value, such as 4, passes
// through unchanged.
int32_t IMGUIModule::GetGUITargetDisplays(ScriptingClassPtr scriptClass)
{
    IMGUIModuleScriptingClasses* classes = ManagedGUI();
    if (scriptClass == nullptr || classes == nullptr || classes->guiTargetAttribute_GetGUITargetAttrValue == nullptr)
        return 1;
    ScriptingInvocation invocation(classes->guiTargetAttribute_GetGUITargetAttrValue);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(scriptClass)));
    invocation.AddString("OnGUI");
    // Failure has a default answer here, so the exception is taken through the pointer below and
    // not logged.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t displays = invocation.InvokeInt(&exception);
    return exception != nullptr || displays == -1 ? 1 : displays;
}

void IMGUIModuleStart()
{
    if (s_Module)
        return;
    s_Module = new IMGUIModule();
    SetIIMGUI(s_Module);
    // The states come before the dispatcher, and the callbacks last, so no frame step can run
    // against a half-built module.
    StartGUIStates();
    CreateGUIDispatcher();
    GUIManagedHooks hooks;
    hooks.makeMasterEventCurrent = &MakeMasterEventCurrent;
    hooks.setMouseMoved = &SetMouseMoved;
    GetGUIDispatcher()->SetManagedHooks(hooks);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[55] = &ProcessGUIEvents;
    loop.renderDisplayOverlay = &RepaintGUIDisplay;
    GetEngineCallbacks().suspendGUI.Register(&SuspendGUI);
    GetEngineCallbacks().resumeGUI.Register(&ResumeGUI);
    SetGUITargetSizeFunction(&GUITargetSize);
}

void IMGUIModuleStop()
{
    if (s_Module == nullptr)
        return;
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Cleared only if it still holds this module's function, so a callback installed later by
    // someone else survives the stop. The overlay callback below follows the same rule.
    if (loop.slots[55] == &ProcessGUIEvents)
        loop.slots[55] = nullptr;
    if (loop.renderDisplayOverlay == &RepaintGUIDisplay)
        loop.renderDisplayOverlay = nullptr;
    GetEngineCallbacks().suspendGUI.Unregister(&SuspendGUI);
    GetEngineCallbacks().resumeGUI.Unregister(&ResumeGUI);
    SetGUITargetSizeFunction(nullptr);
    // Undoes the start in reverse: dispatcher first, then the states, then the cached style
    // resources.
    DestroyGUIDispatcher();
    StopGUIStates();
    ForgetGUIStyleResources();
    // Withdrawn before the delete, so the published interface never points at a destroyed module.
    SetIIMGUI(nullptr);
    delete s_Module;
    s_Module = nullptr;
}

// Starts nothing itself; the module lifecycle runs the listed functions later. The empty step
// fills the reserved list.
void RegisterIMGUIModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&IMGUIModuleStart);
    callbacks.cleanup.Register(&IMGUIModuleStop);
    callbacks.reserved.Register(&EmptyModuleStep);
}
