/*
 * Bridges native game code to the managed runtime: raising standard exceptions, finding methods by
 * name, making and invoking delegates, reading UI state through getters, and turning managed
 * strings into UTF-8. The Raise functions do not return, and the other helpers use them as their
 * failure exits. Delegate calls come in two forms, one passing a managed exception on and one
 * logging it. Text helpers build on Utf8Text, which does the conversion.
 */
#include "Managed/Game/Framework/ManagedCalls.h"

#include <cstring>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
namespace
{
[[noreturn]] void Raise(XentraClass* k, const char* message) { xentra_raise_exception(xentra_exception_from_class_msg(k, message)); }
} // namespace

void RaiseNullReference() { Raise(xentra_core_classes().nullReferenceException, "Object reference not set to an instance of an object."); }

// Looked up by name in the core library, unlike its neighbours, which take their class from
// xentra_core_classes.
void RaiseNotSupported()
{
    XentraException* e = xentra_exception_from_name_msg(xentra_get_corlib(), "System", "NotSupportedException", "Specified method is not supported.");
    xentra_raise_exception(e);
}

void RaiseIndexOutOfRange() { Raise(xentra_core_classes().indexOutOfRangeException, "Index was outside the bounds of the array."); }

void RaiseArgument(const char* message) { xentra_raise_exception(xentra_get_exception_argument(message, nullptr)); }

void RaiseInvalidOperation(const char* message) { Raise(xentra_core_classes().invalidOperationException, message); }

// Starts at the class itself and climbs through its parents, so the most derived declaration with
// that name and parameter count wins. Null when no class in the chain has one.
const XentraMethod* FindMethodInHierarchy(XentraClass* klass, const char* name, int parameterCount)
{
    for (XentraClass* k = klass; k; k = k->GetParent())
        if (const XentraMethod* m = k->FindMethod(name, parameterCount))
            return m;
    return nullptr;
}

XentraDelegate* NewDelegate(XentraClass* delegateClass, XentraObject* target, const char* methodName, int parameterCount)
{
    if (!target)
        RaiseNullReference();
    // Uses the target's runtime class, so a method declared in a subclass is found even through a
    // base pointer.
    const XentraMethod* method = FindMethodInHierarchy(target->GetClass(), methodName, parameterCount);
    if (!method)
        RaiseArgument((std::string("No method ") + methodName + " on " + target->GetClass()->GetName()).c_str());
    XentraDelegate* d = xentra_delegate_new(delegateClass, target, method);
    if (!d)
        xentra_raise_out_of_memory();
    return d;
}

XentraObject* InvokeDelegateOrRaise(XentraDelegate* d, void** args)
{
    if (!d)
        RaiseNullReference();
    // The runtime hands a managed exception back here instead of letting it escape the invoke; it
    // is then raised again for the caller.
    XentraException* raised = nullptr;
    XentraObject* result = xentra_delegate_invoke(d, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
    return result;
}

// True only when the delegate ran to its end. A null delegate gives false with nothing logged, and
// an exception gives false after being logged, so one failing handler does not stop the caller.
bool InvokeDelegateLogged(XentraDelegate* d, void** args, VelmoEngine::Object* context)
{
    if (!d)
        return false;
    XentraException* raised = nullptr;
    xentra_delegate_invoke(d, args, &raised);
    if (!raised)
        return true;
    VelmoEngine::Debug::LogExceptionContext(raised, VelmoEngine::Object::op_Implicit(context) ? context : nullptr);
    return false;
}

namespace
{
// Carries the name sought and the result through the untyped user pointer of the image walk.
struct ClassSearch
{
    const char* nameSpace;
    const char* name;
    XentraClass* found;
};

void FindInImage(XentraImage* image, void* user)
{
    ClassSearch* search = static_cast<ClassSearch*>(user);
    // The callback cannot end the walk, so this test keeps the first match and skips the lookup
    // for later images.
    if (!search->found)
        search->found = xentra_class_from_name(image, search->nameSpace, search->name);
}

XentraClass* LoadedClass(const char* nameSpace, const char* name)
{
    ClassSearch search{nameSpace, name, nullptr};
    XentraForEachLoadedImage(&FindInImage, &search);
    return search.found;
}

// Null can mean a missing class, a missing getter, a getter that raised or one that returned null.
// The exception is dropped, so callers need only a null check.
XentraObject* CallGetter(XentraClass* k, const char* name, XentraObject* target)
{
    const XentraMethod* getter = k ? FindMethodInHierarchy(k, name, 0) : nullptr;
    if (!getter)
        return nullptr;
    XentraException* raised = nullptr;
    XentraObject* result = xentra_runtime_invoke(getter, target, nullptr, &raised);
    return raised ? nullptr : result;
}
} // namespace

XentraObject* UiCurrentEventSystem()
{
    // The getter is static, hence the null target. Finding the class by name lets this return null
    // when no loaded image has it.
    return CallGetter(LoadedClass("VelmoEngine.EventSystems", "EventSystem"), "get_current", nullptr);
}

VelmoEngine::Object* UiSelectedObject(XentraObject* eventSystem)
{
    if (!eventSystem)
        return nullptr;
    return static_cast<VelmoEngine::Object*>(CallGetter(eventSystem->GetClass(), "get_currentSelectedGameObject", eventSystem));
}

// Gives the full class name, a colon and the message, such as "System.NotSupportedException:
// Specified method is not supported."
std::string ExceptionText(XentraException* e)
{
    if (!e)
        return std::string();
    return std::string(e->GetClass()->GetFullName().c_str()) + ": " + Utf8(e->message);
}

Utf8Text::Utf8Text(XentraString* s)
{
    // A null string counts as length 0 and becomes empty text.
    const int32_t n = s ? s->GetLength() : 0;
    // The limit counts UTF-16 units, not bytes. Longer strings go to m_Long; the rest are
    // converted in the object's own buffer.
    if (n > kShortUnits)
    {
        m_Long = std::string(xentra_string_to_utf8(s).c_str());
        m_Size = m_Long.size();
        return;
    }
    const int count = n > 0 ? xentra_utf16_to_utf8_replacing(s->GetChars(), n, m_Short) : 0;
    // The size ends at the first zero character, as it does in the long form through c_str, so
    // "ab", a zero and "c" give size 2. A count of 0 reads nothing from the buffer.
    m_Size = strnlen(m_Short, static_cast<size_t>(count));
}

std::string Utf8(XentraString* s)
{
    const Utf8Text text(s);
    // Copied out because the converted text belongs to the local Utf8Text and ends with it.
    return std::string(text.begin(), text.size());
}

std::string NameOf(VelmoEngine::Object* object)
{
    if (!VelmoEngine::Object::op_Implicit(object))
        return std::string();
    return Utf8(object->get_name());
}
} // namespace Game

#include "Managed/VelmoEngine/Attributes.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
XentraObject* ExecutionOrderAttribute(int32_t order)
{
    ::DefaultExecutionOrder* a = xentra_new<::DefaultExecutionOrder>();
    // Null is returned when the object cannot be made; no exception is raised here.
    if (a)
        a->Construct(order);
    return a;
}

XentraClass* ExecutionOrderAttributeClass() { return XentraClassOf<::DefaultExecutionOrder>::Get(); }
} // namespace Game

namespace Game
{
bool StringEquals(const XentraString* a, const XentraString* b)
{
    // Two nulls are equal, and a null never equals a string, not even an empty one.
    if (!a || !b)
        return a == b;
    // Lengths are compared first so that memcmp stays within both strings. The match is by exact
    // UTF-16 units, so "A" and "a" differ.
    return a->GetLength() == b->GetLength() &&
           std::memcmp(a->GetChars(), b->GetChars(), sizeof(char16_t) * static_cast<size_t>(a->GetLength())) == 0;
}
} // namespace Game
