#include "Runtime/BaseClasses/ObjectModelHooks.h"

namespace
{
IPersistentManagerHooks* s_PersistentManagerHooks = nullptr;
IScriptingHooks* s_ScriptingHooks = nullptr;
ITransformHierarchyHooks* s_TransformHierarchyHooks = nullptr;
AddComponentByClassFunction s_AddComponentByClass = nullptr;
}

void SetPersistentManagerHooks(IPersistentManagerHooks* hooks) { s_PersistentManagerHooks = hooks; }
IPersistentManagerHooks* GetPersistentManagerHooks() { return s_PersistentManagerHooks; }
void SetScriptingHooks(IScriptingHooks* hooks) { s_ScriptingHooks = hooks; }
IScriptingHooks* GetScriptingHooks() { return s_ScriptingHooks; }
void SetTransformHierarchyHooks(ITransformHierarchyHooks* hooks) { s_TransformHierarchyHooks = hooks; }
ITransformHierarchyHooks* GetTransformHierarchyHooks() { return s_TransformHierarchyHooks; }
void SetAddComponentByClassFunction(AddComponentByClassFunction function) { s_AddComponentByClass = function; }
AddComponentByClassFunction GetAddComponentByClassFunction() { return s_AddComponentByClass; }
