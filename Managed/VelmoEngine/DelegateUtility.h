#pragma once
// VelmoEngineInternal.DelegateUtility: binds a method found by reflection to
// a target as a callback of a given callback class, and reads the method a
// callback calls. The scripting API's event classes keep their listeners
// as such callbacks.
//
// Methods travel through managed code as System.IntPtr values holding the
// runtime's method record.

#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

class XentraImage;

namespace VelmoEngineInternal
{
class DelegateUtility : public XentraObject
{
public:
    // A callback of the class bound to the method on the target (the
    // target is ignored for a static method). A null method or class raises
    // System.ArgumentNullException, a class that is not a callback class or
    // a method whose signature does not fit the class's Invoke raises
    // System.ArgumentException, and so does an instance method without a
    // target of its class.
    static XentraDelegate* CreateCallback(const XentraMethod* method, XentraReflectionType* callbackType, XentraObject* target);
    // The method of the callback; of a combined callback, the method of its
    // last part. A null callback raises System.NullReferenceException.
    static const XentraMethod* GetCallbackMethod(XentraDelegate* callback);
    // A callback with no target; the method must be static.
    static XentraDelegate* CreateStaticCallback(XentraReflectionType* callbackType, const XentraMethod* method);
};

// The target of a callback made from a native function: its members call
// the function with the callback's arguments.
class NativeFunctionTarget : public XentraObject
{
public:
    void* m_Function = nullptr;
};

// A callback of the class whose one part is the member (taking that many
// arguments) of a new Target (a NativeFunctionTarget) that holds the native
// function and calls it with the callback's arguments; null for a null
// function.
template<class Target>
XentraDelegate* NativeFunctionCallback(XentraClass* callbackClass, void* function, const char* member, int parameters)
{
    XentraClass* targetClass = XentraClassBinding<Target>::klass;
    if (!function || !callbackClass || !targetClass)
        return nullptr;
    Target* target = xentra_new<Target>();
    if (!target)
        xentra_raise_out_of_memory();
    target->m_Function = function;
    return xentra_delegate_new(callbackClass, target, targetClass->FindMethod(member, parameters));
}

// A callback as a native function pointer, for a native form that holds
// one: null for null, the function of a callback made from a native
// function. A callback of managed methods has no native entry point and
// raises System.NotSupportedException.
void* NativeFunctionOf(XentraDelegate* callback);

// The parts of a callback in call order: a combined callback's members, or
// the callback itself when it is a single one.
uint32_t CallbackPartCount(const XentraDelegate* callback);
XentraDelegate* CallbackPart(XentraDelegate* callback, uint32_t index);
// The list without the last occurrence of the handler's parts (in a row, in
// order); the list itself when they do not occur, null when nothing is left.
XentraDelegate* RemoveLastOccurrence(XentraDelegate* list, XentraDelegate* handler);
// An event's add or remove accessor, safe against other threads changing
// the event at once: the new list is published with a compare-exchange,
// retried until no other change came in between. A result that is not of
// the event's callback class raises System.InvalidCastException.
template<class D>
void ChangeEventAtomically(D*& event, D* handler, bool add)
{
    std::atomic_ref<D*> slot(event);
    D* current = slot.load();
    for (;;)
    {
        XentraDelegate* changed = add ? xentra_delegate_combine(current, handler) : RemoveLastOccurrence(current, handler);
        if (changed && changed->GetClass() != XentraClassBinding<D>::klass)
        {
            std::string message = std::string("Object of type '") + changed->GetClass()->GetFullName().c_str() + "' cannot be converted to type '" +
                                  XentraClassBinding<D>::klass->GetFullName().c_str() + "'.";
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
        }
        if (slot.compare_exchange_weak(current, static_cast<D*>(changed)))
            return;
    }
}
} // namespace VelmoEngineInternal

void RegisterManagedCallbackBindingClasses(XentraImage* image);
