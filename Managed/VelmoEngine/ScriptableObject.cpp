#include "Managed/VelmoEngine/ScriptableObject.h"

#include <cstring>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
void ScriptableObject::Ctor() { Internal_CreateScriptableObject(this); }

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    static InternalCall<void (*)(XentraObject*)> s_Call(
        "VelmoEngine.ScriptableObject::Internal_CreateScriptableObject(VelmoEngine.ScriptableObject)");
    s_Call(self);
}

ScriptableObject* ScriptableObject::CreateInstanceFromType(XentraReflectionType* type)
{
    static InternalCall<ScriptableObject* (*)(XentraReflectionType*)> s_Call(
        "VelmoEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
    return s_Call(type);
}

ScriptableObject* ScriptableObject::CreateInstance(XentraReflectionType* type) { return CreateInstanceFromType(type); }

void ScriptableObject::MarshalToNative(ScriptableObject* managed, void* native)
{
    if (!managed || !native)
        RaiseNullReference();
    *static_cast<void**>(native) = managed->m_NativeObject;
}

void ScriptableObject::MarshalFromNative(void* native, ScriptableObject* managed)
{
    if (!managed || !native)
        RaiseNullReference();
    managed->m_NativeObject = *static_cast<void**>(native);
}

void SetupCoroutine::InvokeMoveNext(XentraIEnumerator* enumerator, void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        xentra_raise_exception(xentra_get_exception_argument("No address was given for the return value.", "returnValueAddress"));
    if (enumerator == nullptr)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    *static_cast<uint8_t*>(returnValueAddress) = enumerator->MoveNext() ? 1 : 0;
}

namespace
{
// How well an argument fits a parameter: 2 the parameter's own class (an
// enum and its underlying integer pass for each other), 1 a base class or
// interface of the argument's, 0 no fit. A null argument fits any
// parameter.
int ArgumentFit(const XentraType* parameter, XentraObject* argument)
{
    if (!argument || parameter->byRef || !parameter->klass)
        return 2;
    const XentraClass* p = parameter->klass;
    const XentraClass* a = argument->GetClass();
    if (a == p || (p->IsEnum() && p->GetEnumBaseClass() == a) || (a->IsEnum() && a->GetEnumBaseClass() == p))
        return 2;
    return !p->IsValueType() && a->IsSubclassOf(p) ? 1 : 0;
}

// Whether a parameter of class p takes fewer arguments than one of class q:
// every class and interface is narrower than System.Object.
bool MoreSpecific(const XentraClass* p, const XentraClass* q)
{
    return p != q && (q == xentra_core_classes().object || p->IsSubclassOf(q));
}

// The instance method of the name taking no parameter, or one the argument
// fits, the receiver's class searched before its bases: the first one of
// the argument's own class, else the one of the most derived base class of
// it (the first of equals), else the first of the name, whose call then
// raises the conversion error.
const XentraMethod* FindInstanceMethod(XentraClass* klass, const char* name, XentraObject* argument)
{
    const int parameters = argument ? 1 : 0;
    const XentraMethod* first = nullptr;
    const XentraMethod* assignable = nullptr;
    for (; klass != nullptr; klass = klass->GetParent())
        for (const XentraMethod* method : klass->GetMethods())
        {
            if (!method->IsInstance() || method->GetParameterCount() != parameters || std::strcmp(method->GetName(), name) != 0)
                continue;
            if (!parameters)
                return method;
            if (!first)
                first = method;
            const int fit = ArgumentFit(method->GetParameterType(0), argument);
            if (fit == 2)
                return method;
            if (fit == 1 && (!assignable || MoreSpecific(method->GetParameterType(0)->klass, assignable->GetParameterType(0)->klass)))
                assignable = method;
        }
    return assignable ? assignable : first;
}
} // namespace

XentraObject* SetupCoroutine::InvokeMember(XentraObject* behaviour, XentraString* name, XentraObject* variable)
{
    if (behaviour == nullptr || name == nullptr)
        xentra_raise_exception(xentra_get_exception_argument_null(behaviour == nullptr ? "target" : "name"));
    const core::string methodName = xentra_string_to_utf8(name);
    const int count = variable != nullptr ? 1 : 0;
    const XentraMethod* method = FindInstanceMethod(behaviour->GetClass(), methodName.c_str(), variable);
    if (method == nullptr)
    {
        const core::string message = "Method '" + core::string(behaviour->GetClass()->GetFullName()) + "." + methodName + "' not found.";
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().missingMethodException, message.c_str()));
    }
    void* args[1] = {variable};
    XentraException* exception = nullptr;
    XentraObject* result = xentra_runtime_invoke_convert_args(method, behaviour, count ? args : nullptr, count, &exception);
    if (exception)
        xentra_raise_exception(exception);
    return result;
}

void RegisterScriptableObjectClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint16_t kAssemblyOnly = 0x3;
    XentraClassBuilder<ScriptableObject, Object>(image, ns, "ScriptableObject", kXentraTypeAttrPublic)
        .Constructor(&ScriptableObject::Ctor)
        .Method("CreateInstance", &ScriptableObject::CreateInstance)
        .Method("Internal_CreateScriptableObject", &ScriptableObject::Internal_CreateScriptableObject, kXentraMethodPrivate)
        .Method("CreateInstanceFromType", &ScriptableObject::CreateInstanceFromType, kXentraMethodPrivate)
        .Method("MarshalToNative", &ScriptableObject::MarshalToNative, kAssemblyOnly)
        .Method("MarshalFromNative", &ScriptableObject::MarshalFromNative, kAssemblyOnly)
        .Method("CleanUpNative", &ScriptableObject::CleanUpNative, kAssemblyOnly);
    // An image that brings entries of its own (a test host's) keeps them.
    if (!image->GetClass(ns, "SetupCoroutine"))
        XentraClassBuilder<SetupCoroutine, XentraObject>(image, ns, "SetupCoroutine", kXentraTypeAttrAbstract | kXentraTypeAttrSealed)
            .Method("InvokeMoveNext", &SetupCoroutine::InvokeMoveNext)
            .Method("InvokeMember", &SetupCoroutine::InvokeMember);
}
} // namespace VelmoEngine
