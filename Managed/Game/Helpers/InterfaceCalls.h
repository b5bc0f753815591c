#pragma once
// Calls of managed interface methods on the components that implement
// them. Game classes implement an interface by registering its methods
// under the same names (single inheritance keeps C++ out of it), so a call
// finds the method on the target's class by name, once per class, and
// invokes it; what it raises is raised again. Components are found by the
// interface with the engine's own search (GetComponent<I>).

#include <type_traits>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// The method of the name and parameter count on the target's class or a
// base (cached per class and name literal); the null-reference error for a null target or a
// class without it.
const XentraMethod* InterfaceMethod(XentraObject* target, const char* name, int parameterCount);

// The invoke form of one argument: an object itself, a value by address.
template<class T>
void* InterfaceArgument(T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const void*>(value));
    else
        return static_cast<void*>(&value);
}

template<class R, class... A>
R CallInterface(XentraObject* target, const char* name, A... args)
{
    const XentraMethod* method = InterfaceMethod(target, name, static_cast<int>(sizeof...(A)));
    void* values[sizeof...(A) + 1] = {InterfaceArgument(args)..., nullptr};
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(method, target, values, &raised);
    if (raised)
        xentra_raise_exception(raised);
    if constexpr (std::is_void_v<R>)
        (void)result;
    else if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(static_cast<void*>(result));
    else
    {
        if (!result)
            RaiseNullReference();
        return *static_cast<R*>(xentra_object_unbox(result));
    }
}
} // namespace Game
