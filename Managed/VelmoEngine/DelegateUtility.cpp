#include "Managed/VelmoEngine/DelegateUtility.h"

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngineInternal
{
namespace
{
const char kSignatureMismatch[] = "The method's signature does not fit the callback type.";

[[noreturn]] void RaiseArgument(const char* message, const char* paramName)
{
    xentra_raise_exception(xentra_get_exception_argument(message, paramName));
}

// A value of type given can be passed where type wanted is expected: the
// same type, or for references a class derived from it.
bool Passes(const XentraType* given, const XentraType* wanted)
{
    if (!given || !wanted || given->byRef != wanted->byRef)
        return false;
    if (given->klass == wanted->klass)
        return true;
    return !given->byRef && !given->klass->IsValueType() && !wanted->klass->IsValueType() && given->klass->IsSubclassOf(wanted->klass);
}

// The method can stand behind the callback class's Invoke: as many
// parameters, each of the callback's arguments passes to the method's
// parameter, and the method's result passes to the callback's. A callback
// class that declares no Invoke fixes no signature.
bool SignatureFits(const XentraMethod* method, const XentraClass* callbackClass)
{
    const XentraMethod* invoke = callbackClass->FindMethod("Invoke", -1);
    if (!invoke)
        return true;
    if (invoke->GetParameterCount() != method->GetParameterCount())
        return false;
    for (int i = 0; i < invoke->GetParameterCount(); ++i)
        if (!Passes(invoke->GetParameterType(i), method->GetParameterType(i)))
            return false;
    const XentraType* result = method->GetReturnType();
    const XentraType* wanted = invoke->GetReturnType();
    if (result && wanted && result->klass == xentra_core_classes().voidClass)
        return wanted->klass == result->klass;
    return Passes(result, wanted);
}
} // namespace

uint32_t CallbackPartCount(const XentraDelegate* callback)
{
    const XentraArray* parts = callback->invocationList;
    return parts && parts->GetLength() > 0 ? parts->GetLength() : 1;
}

XentraDelegate* CallbackPart(XentraDelegate* callback, uint32_t index)
{
    XentraArray* parts = callback->invocationList;
    return parts && parts->GetLength() > 0 ? static_cast<XentraDelegate**>(parts->GetElements())[index] : callback;
}

XentraDelegate* DelegateUtility::CreateCallback(const XentraMethod* method, XentraReflectionType* callbackType, XentraObject* target)
{
    if (!callbackType)
        xentra_raise_exception(xentra_get_exception_argument_null("type"));
    if (!method)
        xentra_raise_exception(xentra_get_exception_argument_null("method"));
    XentraClass* callbackClass = xentra_type_object_get_class(callbackType);
    const XentraCoreClasses& core = xentra_core_classes();
    if (!callbackClass || callbackClass == core.delegate || callbackClass == core.multicastDelegate ||
        !callbackClass->IsSubclassOfClass(core.delegate))
        RaiseArgument("Type must derive from Delegate.", "type");
    if (!SignatureFits(method, callbackClass))
        RaiseArgument(kSignatureMismatch, "method");
    if (method->IsInstance() && (!target || !xentra_object_isinst(target, method->GetClass())))
        RaiseArgument(kSignatureMismatch, "target");
    XentraDelegate* callback = xentra_delegate_new(callbackClass, target, method);
    if (!callback)
        xentra_raise_exception(xentra_exception_from_class_msg(core.outOfMemoryException, ""));
    return callback;
}

const XentraMethod* DelegateUtility::GetCallbackMethod(XentraDelegate* callback)
{
    if (!callback)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
    return CallbackPart(callback, CallbackPartCount(callback) - 1)->method;
}

XentraDelegate* DelegateUtility::CreateStaticCallback(XentraReflectionType* callbackType, const XentraMethod* method)
{
    if (method && method->IsInstance())
        RaiseArgument(kSignatureMismatch, "method");
    return CreateCallback(method, callbackType, nullptr);
}

namespace
{
// The managed forms, with the method as a System.IntPtr.
XentraDelegate* ManagedCreateCallback(void* method, XentraReflectionType* callbackType, XentraObject* target)
{
    return DelegateUtility::CreateCallback(static_cast<const XentraMethod*>(method), callbackType, target);
}

void* ManagedGetCallbackMethod(XentraDelegate* callback)
{
    return const_cast<XentraMethod*>(DelegateUtility::GetCallbackMethod(callback));
}

XentraDelegate* ManagedCreateStaticCallback(XentraReflectionType* callbackType, void* method)
{
    return DelegateUtility::CreateStaticCallback(callbackType, static_cast<const XentraMethod*>(method));
}

bool SameHandler(const XentraDelegate* a, const XentraDelegate* b) { return a->target == b->target && a->method == b->method; }
} // namespace

XentraDelegate* RemoveLastOccurrence(XentraDelegate* list, XentraDelegate* handler)
{
    if (!list || !handler)
        return list;
    const uint32_t count = CallbackPartCount(list);
    const uint32_t removed = CallbackPartCount(handler);
    if (removed > count)
        return list;
    for (uint32_t start = count - removed + 1; start-- > 0;)
    {
        bool matches = true;
        for (uint32_t i = 0; i < removed && matches; ++i)
            matches = SameHandler(CallbackPart(list, start + i), CallbackPart(handler, i));
        if (!matches)
            continue;
        XentraDelegate* rest = nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (i < start || i >= start + removed)
                rest = xentra_delegate_combine(rest, CallbackPart(list, i));
        return rest;
    }
    return list;
}
void* NativeFunctionOf(XentraDelegate* callback)
{
    if (!callback)
        return nullptr;
    if (!callback->invocationList)
        if (XentraObject* target = xentra_object_isinst(callback->target, XentraClassBinding<NativeFunctionTarget>::klass))
            return static_cast<NativeFunctionTarget*>(target)->m_Function;
    const char* message = "A callback of managed methods has no native function pointer.";
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), "System", "NotSupportedException", message);
    xentra_raise_exception(e ? e : xentra_exception_from_class_msg(xentra_core_classes().systemException, message));
}
} // namespace VelmoEngineInternal

void RegisterManagedCallbackBindingClasses(XentraImage* image)
{
    using namespace VelmoEngineInternal;
    const uint32_t staticClass = kXentraTypeAttrSealed | kXentraTypeAttrAbstract;
    XentraClassBuilder<DelegateUtility, XentraObject>(image, "VelmoEngineInternal", "DelegateUtility", staticClass)
        .Method("CreateCallback", &ManagedCreateCallback)
        .Method("GetCallbackMethod", &ManagedGetCallbackMethod)
        .Method("CreateStaticCallback", &ManagedCreateStaticCallback);
    XentraClassBuilder<NativeFunctionTarget, XentraObject>(image, "VelmoEngineInternal", "NativeFunctionTarget", kXentraTypeAttrAbstract)
        .Field("m_Function", &NativeFunctionTarget::m_Function, kXentraFieldPrivate);
}
