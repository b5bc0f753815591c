#pragma once
// VelmoEngine.ScriptableObject: data objects whose class is a script class,
// made by the engine (CreateInstance, or a loaded asset). A script's own
// `new` still gets a native object, with the engine's complaint logged.
// Also VelmoEngine.SetupCoroutine, the two entries through which the engine
// steps an enumerator and calls a script method by name with an argument.

#include <cstdint>

#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;
class XentraIEnumerator;

namespace VelmoEngine
{
class ScriptableObject : public Object
{
public:
    void Ctor();
    // Null when the type names no script class the engine can make.
    static ScriptableObject* CreateInstance(XentraReflectionType* type);
    static void Internal_CreateScriptableObject(ScriptableObject* self);
    static ScriptableObject* CreateInstanceFromType(XentraReflectionType* type);

    // Native code gets and gives the object as its native object's pointer.
    static void MarshalToNative(ScriptableObject* managed, void* native);
    static void MarshalFromNative(void* native, ScriptableObject* managed);
    static void CleanUpNative(void*) {}
};

class SetupCoroutine : public XentraObject
{
public:
    // Writes the enumerator's step result (0 or 1) to the address; a null
    // address raises System.ArgumentException.
    static void InvokeMoveNext(XentraIEnumerator* enumerator, void* returnValueAddress);
    // Calls the instance method of that name (public or not, of the class or
    // a base) with no argument, or with the one given; its result.
    static XentraObject* InvokeMember(XentraObject* behaviour, XentraString* name, XentraObject* variable);
};

void RegisterScriptableObjectClasses(XentraImage* image);
} // namespace VelmoEngine
