#pragma once
// Calls into the room's managed interfaces (a trio item, an orbit anchor):
// the implementing class's method of the name, wherever in its hierarchy.
// A missing method or object is the null-reference error; an exception the
// method raises goes on to the caller.

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
inline XentraObject* CallByName(XentraObject* target, const char* name, int count, void** args)
{
    const XentraMethod* method = FindMethodInHierarchy(xentra_object_get_class(Required(target)), name, count);
    if (!method)
        RaiseNullReference();
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(method, target, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
    return result;
}

// The unboxed result of a method without arguments.
template<class T>
T CallValueByName(XentraObject* target, const char* name)
{
    XentraObject* boxed = CallByName(target, name, 0, nullptr);
    if (!boxed)
        RaiseNullReference();
    return *static_cast<T*>(xentra_object_unbox(boxed));
}
} // namespace Game
