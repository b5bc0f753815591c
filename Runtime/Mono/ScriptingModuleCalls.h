#pragma once
// Calls into managed module code through the module class registries, and
// the managed attribute queries. Each call takes an optional exception
// out-parameter: given one, a raised exception is stored there and not
// logged; without one, the exception is logged. A method missing from its
// registry (already logged when the registry was built) makes the call do
// nothing.

#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

// ---- immediate-mode GUI ----
void CallMakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
void CallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID, ScriptingObjectPtr skin, int32_t forceRect,
                        float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception = nullptr);
bool CallEndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception = nullptr);
void CallBeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout, ScriptingExceptionPtr* exception = nullptr);
void CallEndGUI(int32_t layoutType, ScriptingExceptionPtr* exception = nullptr);

// ---- audio ----
void CallInvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
void CallInvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception = nullptr);

// Queries of managed attributes, answered by the core module's
// AttributeHelperEngine. A raised exception is logged and gives null or 0.
class ManagedAttributeManager
{
public:
    // The class of the type that forbids adding the class twice, or null.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
    // The managed array of required component types, or null.
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass);
    int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass);
};

void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// Null before the creation and after the destruction.
ManagedAttributeManager* GetManagedAttributeManager();
