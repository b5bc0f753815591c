/*
 * Invokes managed GUI code with a local exception slot, so what a script raises comes back to the
 * caller as a return value. The window call and the question about an exception both fetch their
 * managed method through one gate, and without the runtime or the assembly they invoke nothing. An
 * exception returned by either catching call is in the form that the last two functions take.
 */
#include "Runtime/IMGUI/GUIManagedCalls.h"

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"

namespace
{
// The managed GUI's methods, while its assembly is loaded.
const IMGUIModuleScriptingClasses* ManagedGUIClasses()
{
    // The manager is tested first, so the assembly lookup is not reached without one. Both tests
    // run on every call, so no class table pointer is kept here across a reload.
    if (GetMonoManager() == nullptr || FindScriptingAssemblyImage("VelmoEngine.IMGUIModule.dll") == nullptr)
        return nullptr;
    return GetIMGUIModuleScriptingClasses();
}
} // namespace

ScriptingExceptionPtr CallGUIMethodCatching(ScriptingMethodPtr method, ScriptingObjectPtr target)
{
    ScriptingArguments none;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(method, target, none, &exception, false);
    return exception;
}

ScriptingExceptionPtr CallWindowFunctionCatching(ScriptingObjectPtr function, int32_t id, int32_t ownerInstanceID, ScriptingObjectPtr skin,
                                                 int32_t forceRect, float width, float height, ScriptingObjectPtr style)
{
    const IMGUIModuleScriptingClasses* classes = ManagedGUIClasses();
    if (classes == nullptr || classes->gui_CallWindowDelegate == nullptr)
        return nullptr;
    // The arguments are positional: they are added in the order of this function's own parameters,
    // and reordering them would hand the managed method the wrong values.
    ScriptingArguments arguments;
    arguments.AddObject(function);
    arguments.AddInt(id);
    arguments.AddInt(ownerInstanceID);
    arguments.AddObject(skin);
    arguments.AddInt(forceRect);
    arguments.AddFloat(width);
    arguments.AddFloat(height);
    arguments.AddObject(style);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(classes->gui_CallWindowDelegate, nullptr, arguments, &exception, false);
    return exception;
}

bool GUIExceptionEndsPassQuietly(ScriptingExceptionPtr exception)
{
    const IMGUIModuleScriptingClasses* classes = ManagedGUIClasses();
    if (exception == nullptr || classes == nullptr || classes->guiUtility_EndGUIFromException == nullptr)
        return false;
    ScriptingArguments arguments;
    arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    ScriptingExceptionPtr raised = nullptr;
    ScriptingObjectPtr answer = ScriptingMethodInvoke(classes->guiUtility_EndGUIFromException, nullptr, arguments, &raised, false);
    // Reading the answer as a bool is valid only for a boxed boolean, so null and the class are
    // checked before the unboxing. Each failure gives false, the same answer as for an exception
    // that is not the GUI's exit.
    if (raised != nullptr || answer == nullptr || ScriptingObjectGetClass(answer) != xentra_core_classes().boolean)
        return false;
    return *static_cast<const bool*>(ScriptingObjectUnbox(answer));
}

void LogGUIException(ScriptingExceptionPtr exception, int32_t ownerInstanceID)
{
    LogManagedException(exception, ownerInstanceID, nullptr, true);
}
