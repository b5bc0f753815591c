#include "Managed/VelmoEngine/ScriptableObject.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
void ScriptableObject::Ctor() { Internal_CreateScriptableObject(this); }

ScriptableObject* ScriptableObject::CreateInstance(XentraReflectionType* type) { return CreateInstanceFromType(type); }

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.ScriptableObject::Internal_CreateScriptableObject(VelmoEngine.ScriptableObject)");
    s_Call(self);
}

ScriptableObject* ScriptableObject::CreateInstanceFromType(XentraReflectionType* type)
{
    static InternalCall<XentraObject* (*)(XentraObject*)> s_Call("VelmoEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
    return static_cast<ScriptableObject*>(s_Call(type));
}

XentraReflectionType* ScriptableObject::TypeObjectOf(XentraClass* klass) { return klass ? xentra_class_get_type_object(klass) : nullptr; }

void RegisterScriptableObjectClass(XentraImage* image)
{
    XentraClassBuilder<ScriptableObject, Object>(image, "VelmoEngine", "ScriptableObject")
        .Constructor(&ScriptableObject::Ctor)
        .Method("CreateInstance", static_cast<ScriptableObject* (*)(XentraReflectionType*)>(&ScriptableObject::CreateInstance))
        .Method("Internal_CreateScriptableObject", &ScriptableObject::Internal_CreateScriptableObject, kXentraMethodPrivate)
        .Method("CreateInstanceFromType", &ScriptableObject::CreateInstanceFromType, kXentraMethodPrivate);
}
} // namespace VelmoEngine
