#pragma once
// VelmoEngine.ScriptableObject: a data object whose class is a script class
// and that belongs to no game object. The engine creates the native script
// object that hosts it; a script that constructs one with new still gets a
// native side, with a logged hint to use CreateInstance.

#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRegistration.h"


namespace VelmoEngine
{
class ScriptableObject : public Object
{
public:
    // Runs after Object's construction: binds a native script object unless
    // the engine is the one creating this instance.
    void Ctor();
    // A new instance of the type's class with its native object, awake;
    // null for a type without a class.
    static ScriptableObject* CreateInstance(XentraReflectionType* type);
    template<class T>
    static T* CreateInstance()
    {
        return static_cast<T*>(CreateInstanceFromType(TypeObjectOf(XentraClassBinding<T>::klass)));
    }

    static void Internal_CreateScriptableObject(ScriptableObject* self);
    static ScriptableObject* CreateInstanceFromType(XentraReflectionType* type);

private:
    static XentraReflectionType* TypeObjectOf(XentraClass* klass);
};

void RegisterScriptableObjectClass(XentraImage* image);
} // namespace VelmoEngine
