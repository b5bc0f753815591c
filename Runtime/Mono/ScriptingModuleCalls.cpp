/*
 * Turns native requests into calls of managed methods for the immediate-mode GUI, audio and
 * attribute queries. Each GUI or audio function picks its method from a module registry, builds a
 * ModuleCall, adds the arguments in order and runs it; a missing registry or method becomes a null
 * method, on which Run does nothing. The attribute queries go through CallWithType instead, which
 * passes a class as its managed type object and keeps exceptions to itself.
 * ManagedAttributeManager holds no data, and its shared instance exists between the create and
 * destroy calls at the end.
 */
#include "Runtime/Mono/ScriptingModuleCalls.h"

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
ManagedAttributeManager* s_ManagedAttributeManager = nullptr;

// A static invocation that logs only when the caller takes no exception.
struct ModuleCall : ScriptingInvocation
{
    ScriptingExceptionPtr* callerException;
    ScriptingExceptionPtr local;

    ModuleCall(ScriptingMethodPtr method, ScriptingExceptionPtr* exception)
        : ScriptingInvocation(method), callerException(exception), local(nullptr)
    {
        logException = exception == nullptr;
        // Cleared here and not in Run's invocation path, so a call whose method is missing leaves
        // null and not the caller's earlier value.
        if (exception)
            *exception = nullptr;
    }
    ScriptingObjectPtr Run()
    {
        if (!method)
            return nullptr;
        // Without a caller's slot the exception lands in the local one, and logException, set in
        // the constructor, has it logged.
        return Invoke(callerException ? callerException : &local, false);
    }
};

// The same for the attribute queries, which always log.
ScriptingObjectPtr CallWithType(ScriptingMethodPtr method, ScriptingClassPtr klass)
{
    if (!method || !klass)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)));
    // The exception is not handed on, so callers cannot tell a failed query from one without an
    // answer.
    ScriptingExceptionPtr exception = nullptr;
    return invocation.Invoke(&exception, false);
}

const CoreModuleScriptingClasses* Core() { return GetCoreModuleScriptingClasses(); }
const IMGUIModuleScriptingClasses* Imgui() { return GetIMGUIModuleScriptingClasses(); }
const AudioModuleScriptingClasses* Audio() { return GetAudioModuleScriptingClasses(); }
} // namespace

void CallMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    // The registry pointer is tested before its member is read. Arguments are still added when the
    // method is null; Run is what stops the call.
    ModuleCall call(Imgui() ? Imgui()->event_Internal_MakeMasterEventCurrent : nullptr, exception);
    call.AddInt(displayIndex);
    call.Run();
}

void CallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID, ScriptingObjectPtr skin, int32_t forceRect,
                        float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception)
{
    ModuleCall call(Imgui() ? Imgui()->gui_CallWindowDelegate : nullptr, exception);
    // Arguments are positional: exchanging two of the integer lines would still compile but give
    // the managed method the wrong values.
    call.AddObject(callback);
    call.AddInt(id);
    call.AddInt(instanceID);
    call.AddObject(skin);
    call.AddInt(forceRect);
    call.AddFloat(width);
    call.AddFloat(height);
    call.AddObject(style);
    call.Run();
}

bool CallEndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception)
{
    ModuleCall call(Imgui() ? Imgui()->guiUtility_EndGUIFromException : nullptr, exception);
    call.AddObject(exceptionObject);
    ScriptingObjectPtr result = call.Run();
    // The class is compared before unboxing, since reading another boxed type as a bool would give
    // meaningless bytes. A null result, as from a missing method, also counts as false.
    if (!result || ScriptingObjectGetClass(result) != xentra_core_classes().boolean)
        return false;
    return *static_cast<const bool*>(ScriptingObjectUnbox(result));
}

void CallBeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout, ScriptingExceptionPtr* exception)
{
    ModuleCall call(Imgui() ? Imgui()->guiUtility_BeginGUI : nullptr, exception);
    call.AddInt(skinMode);
    call.AddInt(instanceID);
    call.AddInt(useLayout);
    call.Run();
}

void CallEndGUI(int32_t layoutType, ScriptingExceptionPtr* exception)
{
    ModuleCall call(Imgui() ? Imgui()->guiUtility_EndGUI : nullptr, exception);
    call.AddInt(layoutType);
    call.Run();
}

void CallInvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    ModuleCall call(Audio() ? Audio()->audioSettings_InvokeOnAudioManagerUpdate : nullptr, exception);
    call.Run();
}

void CallInvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception)
{
    ModuleCall call(Audio() ? Audio()->audioSettings_InvokeOnAudioSourcePlay : nullptr, exception);
    call.AddObject(audioSource);
    call.Run();
}

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    // The managed side answers with a type object, which is turned back into a class handle; null
    // stays null.
    ScriptingObjectPtr type =
        CallWithType(Core() ? Core()->attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion : nullptr, klass);
    return type ? ScriptingClassFromSystemType(type) : nullptr;
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass)
{
    // The cast changes just the pointer's type, so null passes through, and the managed method has
    // to return an array.
    return reinterpret_cast<ScriptingArrayPtr>(CallWithType(Core() ? Core()->attributeHelperEngine_GetRequiredComponents : nullptr, klass));
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(ScriptingClassPtr klass)
{
    ScriptingObjectPtr result = CallWithType(Core() ? Core()->attributeHelperEngine_GetDefaultExecutionOrderFor : nullptr, klass);
    // A missing method, a null class and a result that is not a boxed int32 all give 0, the same
    // as a real order of 0.
    if (!result || ScriptingObjectGetClass(result) != xentra_core_classes().int32)
        return 0;
    return *static_cast<const int32_t*>(ScriptingObjectUnbox(result));
}

void CreateManagedAttributeManager()
{
    // A repeated call keeps the existing instance, so pointers already handed out stay valid.
    if (!s_ManagedAttributeManager)
        s_ManagedAttributeManager = VELMO_NEW(ManagedAttributeManager, kMemManagedAttributeManager);
}

void DestroyManagedAttributeManager()
{
    if (s_ManagedAttributeManager)
        VELMO_DELETE(s_ManagedAttributeManager, kMemManagedAttributeManager);
    // The reset makes the getter answer null and lets a later create call build a new instance.
    s_ManagedAttributeManager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager() { return s_ManagedAttributeManager; }
