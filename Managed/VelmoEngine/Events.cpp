/*
 * Turns stored listener records and listeners added at run time into ListenerCall objects and
 * invokes them in order. For each stored record the event finds a method by target, name and mode,
 * wraps it in a call and files it in a ListenerCallList, next to the runtime calls. Invoke then
 * walks the merged list. Two flags make this lazy: m_PersistentStale guards the rebuild from the
 * records, m_ExecutingStale the merge. Callback slots change by compare-exchange, but the lists
 * take no lock. Classes must be registered first, as NewInitialized raises on an unbound class.
 */
#include "Managed/VelmoEngine/Events.h"

#include <atomic>
#include <cstring>
#include <string>

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraClass.h"

namespace VelmoEngine
{
namespace Events
{
namespace
{
const char kArgumentCountMessage[] = "The number of arguments does not match the listener's parameter count.";
// Completes a stored type name that has no assembly. AssemblyPart reads as far as the next comma,
// so the version, culture and key parts play no role in the lookup.
const char kCoreModuleSuffix[] = ", VelmoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Accepts null so that the error messages below can be built when a class is absent.
std::string ClassName(const XentraClass* klass) { return klass ? klass->GetFullName().c_str() : "null"; }

// Booleans, characters, integers, floats and the pointer-sized integers.
bool IsPrimitive(const XentraClass* klass)
{
    // Enums are turned away first, so an enum and an integer count as different kinds in
    // FindValidMethod's last check.
    if (!klass || klass->IsEnum())
        return false;
    const uint8_t code = klass->GetType()->code;
    // The range test relies on the runtime's type codes from Boolean to R8 lying side by side.
    return (code >= kXentraTypeBoolean && code <= kXentraTypeR8) || code == kXentraTypeI || code == kXentraTypeU;
}

// A value of the requested class can be passed to the parameter.
bool Accepts(const XentraType* parameter, const XentraClass* requested)
{
    // By-reference parameters are refused because the calls pass plain values. A null requested
    // class is refused too, so an unknown type in a list of types matches no method.
    if (!parameter || parameter->byRef || !requested)
        return false;
    // Works in one direction: a parameter of a base class accepts a requested derived class, but
    // not the reverse. A request for a string fits a parameter of type object, while a request for
    // object does not fit a string parameter.
    return requested == parameter->klass || requested->IsSubclassOf(parameter->klass);
}

XentraList* NewCallList()
{
    return xentra_list_new(xentra_list_class_get(XentraClassBinding<ListenerCall>::klass), 0);
}

void ClearList(XentraList* list)
{
    // Nulls the used slots so that the collector can free the calls, and keeps the array for the
    // next fill.
    if (list->items && list->size > 0)
        std::memset(list->items->GetElements(), 0, sizeof(XentraObject*) * static_cast<size_t>(list->size));
    list->size = 0;
    // Managed lists count changes in version so that an enumerator in progress can notice them;
    // writing to the list directly means counting here as well.
    ++list->version;
}

void AppendAll(XentraList* to, XentraList* from)
{
    // The two lists must differ, since the size is read again on every round and appending a list
    // to itself would not end. The add function takes the address of the element, not the element.
    for (int32_t i = 0; i < from->size; ++i)
        xentra_list_add(to, &static_cast<XentraObject**>(from->items->GetElements())[i]);
}

// The assembly part of a stored type name after its first comma, trimmed.
std::string AssemblyPart(const std::string& name, std::string& typePart)
{
    size_t comma = name.find(',');
    if (comma == std::string::npos)
    {
        typePart = name;
        return std::string();
    }
    typePart = name.substr(0, comma);
    std::string rest = name.substr(comma + 1);
    size_t next = rest.find(',');
    if (next != std::string::npos)
        rest = rest.substr(0, next);
    size_t start = rest.find_first_not_of(' ');
    size_t end = rest.find_last_not_of(' ');
    // A part made of blanks alone returns empty, which the caller treats like a name without an
    // assembly.
    return start == std::string::npos ? std::string() : rest.substr(start, end - start + 1);
}

// Travels through the image enumeration as its user pointer: the names go in, and found comes
// back, null if no image had the class.
struct ClassSearch
{
    // Not owned: it points into a string of LookUpQualified, which has to outlive the enumeration.
    const char* assembly;
    std::string nameSpace;
    std::string name;
    XentraClass* found;
};

void SearchImage(XentraImage* image, void* user)
{
    ClassSearch& search = *static_cast<ClassSearch*>(user);
    // The callback has no way to stop the enumeration, so once a class is found the remaining
    // images return at once and the first match stays.
    if (search.found || strcmp(image->GetAssemblyName(), search.assembly) != 0)
        return;
    search.found = xentra_class_from_name(image, search.nameSpace.c_str(), search.name.c_str());
}

// "VelmoEngine.Events.VelmoEvent, VelmoEngine" is searched as namespace "VelmoEngine.Events" and
// name "VelmoEvent" in the assembly "VelmoEngine.CoreModule". A blank type part gives null, and so
// does a class that no matching image holds.
XentraClass* LookUpQualified(const std::string& qualified)
{
    std::string typePart;
    std::string assembly = AssemblyPart(qualified, typePart);
    size_t start = typePart.find_first_not_of(' ');
    if (start == std::string::npos)
        return nullptr;
    typePart = typePart.substr(start, typePart.find_last_not_of(' ') - start + 1);
    ClassSearch search = {nullptr, std::string(), typePart, nullptr};
    // The last dot divides namespace from name. Without a dot the namespace stays empty and the
    // whole text is the name, as set in the initialiser above.
    size_t dot = typePart.rfind('.');
    if (dot != std::string::npos)
    {
        search.nameSpace = typePart.substr(0, dot);
        search.name = typePart.substr(dot + 1);
    }
    // The engine's main assembly forwards to its core module.
    if (assembly == "VelmoEngine")
        assembly = "VelmoEngine.CoreModule";
    if (assembly.empty())
    {
        // As the caller would resolve it: the core module, then the core library.
        const char* defaults[] = {"VelmoEngine.CoreModule", nullptr};
        search.assembly = defaults[0];
        XentraForEachLoadedImage(&SearchImage, &search);
        // The core library comes second, so a core module type wins over one of the same name
        // there, while a name such as "System.Int32" is still found.
        if (!search.found)
            search.found = xentra_class_from_name(xentra_get_corlib(), search.nameSpace.c_str(), search.name.c_str());
        return search.found;
    }
    // The pointer stays valid because assembly is not changed again before the search ends.
    search.assembly = assembly.c_str();
    XentraForEachLoadedImage(&SearchImage, &search);
    return search.found;
}

XentraClass* EngineObjectClass() { return XentraClassBinding<Object>::klass; }

// Gives "namespace.name, assembly" without version parts, a form that LookUpQualified reads back.
// A class without an image ends in ", ", which reads back as an empty assembly.
core::string QualifiedClassName(const XentraClass* klass)
{
    core::string name = klass->GetFullName();
    name += ", ";
    name += klass->GetImage() ? klass->GetImage()->GetAssemblyName() : "";
    return name;
}
} // namespace

// ---- helpers -------------------------------------------------------------------------

void RaiseNullReference()
{
    // Raising does not return, and callers count on that: NewInitialized goes on to use the class
    // pointer without a second test.
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException,
                                                           "Object reference not set to an instance of an object"));
}

void RaiseArgumentCount() { xentra_raise_exception(xentra_get_exception_argument(kArgumentCountMessage, nullptr)); }

// Reads the argument's class, so the argument must not be null; CheckArgument lets null through
// before it gets here.
void RaiseArgumentType(XentraObject* argument, XentraClass* expected)
{
    std::string message = "An argument of type " + ClassName(argument->GetClass()) + " was passed where " + ClassName(expected) +
                          " is expected.";
    xentra_raise_exception(xentra_get_exception_argument(message.c_str(), nullptr));
}

void RaiseWrongCallbackClass(XentraDelegate* bound, XentraClass* expected)
{
    std::string message = std::string("Unable to cast object of type '") + (bound ? ClassName(bound->GetClass()) : "System.Object") +
                          "' to type '" + ClassName(expected) + "'.";
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidCastException, message.c_str()));
}

// The array holds the address of each argument, or is null for a callback without parameters. An
// exception comes back through the pointer and is raised again here, and the callback's return
// value is dropped.
void InvokeCallbackChain(XentraDelegate* callback, void** args)
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(callback, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

// Allocates the object and then initialises it, passing on an exception from that step. Callers
// therefore receive a usable object or none at all, and can cast the result without a null test.
XentraObject* NewInitialized(XentraClass* klass)
{
    if (!klass)
        RaiseNullReference();
    XentraObject* object = xentra_object_new(klass);
    if (!object)
        xentra_raise_out_of_memory();
    if (XentraException* e = xentra_runtime_object_init(object))
        xentra_raise_exception(e);
    return object;
}

const XentraMethod* CallbackLastMethod(XentraDelegate* callback)
{
    return VelmoEngineInternal::DelegateUtility::GetCallbackMethod(callback);
}

// ---- ListenerCall ----------------------------------------------------------------------

void ListenerCall::CheckTargetAndMethod(XentraObject* target, const XentraMethod* method)
{
    if (!target)
        xentra_raise_exception(xentra_get_exception_argument_null("target"));
    if (!method)
        xentra_raise_exception(xentra_get_exception_argument_null("method"));
}

// Returns false in one case: the target is an engine object for which op_Implicit is false. A
// static method's null target and targets of other classes pass. A null callback raises instead of
// returning false.
bool ListenerCall::CanInvoke(XentraDelegate* callback)
{
    XentraObject* target = NotNull(callback)->target;
    // For a combined callback the target of the last part decides, the same part whose method
    // GetCallbackMethod reports. Earlier parts are not examined.
    if (callback->invocationList && callback->invocationList->GetLength() > 0)
        target = VelmoEngineInternal::CallbackPart(callback, VelmoEngineInternal::CallbackPartCount(callback) - 1)->target;
    if (!target || !xentra_object_isinst(target, EngineObjectClass()))
        return true;
    return Object::op_Implicit(static_cast<Object*>(target));
}

void ListenerCall::CheckArgument(XentraObject* argument, XentraClass* expected)
{
    // Null passes whatever class is expected; other values must be instances of it.
    if (!argument || xentra_object_isinst(argument, expected))
        return;
    RaiseArgumentType(argument, expected);
}

bool ListenerCall::CallbackMatches(XentraDelegate* callback, XentraObject* target, const XentraMethod* method)
{
    // Compares the last part by identity, the same target object and the same method record.
    // RemoveListener describes a callback by its last part too, and the two must agree or
    // listeners could not be removed.
    XentraDelegate* last = VelmoEngineInternal::CallbackPart(NotNull(callback), VelmoEngineInternal::CallbackPartCount(callback) - 1);
    return last->target == target && CallbackLastMethod(callback) == method;
}

// CreateCallback raises for a method that does not fit. The class test after it backs the
// static_casts that callers apply to the result; a null result is passed through.
XentraDelegate* BindCallback(XentraClass* callbackClass, XentraObject* target, const XentraMethod* method)
{
    XentraDelegate* bound = VelmoEngineInternal::DelegateUtility::CreateCallback(method, callbackClass->GetTypeObject(), target);
    if (bound && bound->GetClass() != callbackClass)
        RaiseWrongCallbackClass(bound, callbackClass);
    return bound;
}

// Adds to or removes from a callback slot that other threads may be changing at the same time. The
// slot is written in one place, by the exchange at the end of a round.
void ChangeCallback(XentraDelegate** slot, XentraDelegate* change, bool add, XentraClass* callbackClass)
{
    std::atomic_ref<XentraDelegate*> value(*slot);
    XentraDelegate* current = value.load();
    for (;;)
    {
        // Worked out afresh on each round, because a failed exchange puts the slot's latest value
        // into current. If two threads add A and B to an empty slot and A gets in first, B's
        // exchange fails, current becomes A, and the next round publishes A followed by B.
        XentraDelegate* changed = add ? xentra_delegate_combine(current, change) : VelmoEngineInternal::RemoveLastOccurrence(current, change);
        // Tested before publishing, so a callback of another class does not reach the slot. A
        // removal that leaves nothing gives null, which skips the test and empties the slot.
        if (changed && changed->GetClass() != callbackClass)
            RaiseWrongCallbackClass(changed, callbackClass);
        // The weak form may also fail without a real change; the loop then computes the same
        // result again.
        if (value.compare_exchange_weak(current, changed))
            return;
    }
}

// ---- CallbackCall ----------------------------------------------------------------------

CallbackCall* CallbackCall::Create(XentraObject* target, const XentraMethod* method)
{
    CallbackCall* call = static_cast<CallbackCall*>(NewInitialized(XentraClassBinding<CallbackCall>::klass));
    // The const is cast away because the constructor is also called from managed code, where a
    // method travels as a plain pointer.
    call->ConstructWithMethod(target, const_cast<XentraMethod*>(method));
    return call;
}

CallbackCall* CallbackCall::Create(EventCallback* callback)
{
    CallbackCall* call = static_cast<CallbackCall*>(NewInitialized(XentraClassBinding<CallbackCall>::klass));
    call->ConstructWithCallback(callback);
    return call;
}

void CallbackCall::ConstructWithMethod(XentraObject* target, void* method)
{
    const XentraMethod* m = static_cast<const XentraMethod*>(method);
    // Checked before binding: CreateCallback would take a null target for a static method, but a
    // call made from a target and a method needs both.
    CheckTargetAndMethod(target, m);
    AddCallback(static_cast<EventCallback*>(BindCallback(XentraClassBinding<EventCallback>::klass, target, m)));
}

void CallbackCall::ConstructWithCallback(EventCallback* callback) { AddCallback(callback); }

void CallbackCall::AddCallback(EventCallback* callback)
{
    // Even the first callback goes through the exchange, since AddCallback can also be called
    // later, on a call that is in use.
    ChangeCallback(reinterpret_cast<XentraDelegate**>(&m_Callback), callback, true, XentraClassBinding<EventCallback>::klass);
}

void CallbackCall::RemoveCallback(EventCallback* callback)
{
    ChangeCallback(reinterpret_cast<XentraDelegate**>(&m_Callback), callback, false, XentraClassBinding<EventCallback>::klass);
}

void CallbackCall::InvokeNoArguments()
{
    // CanInvoke raises on a null m_Callback, so the line below has a callback to call. A call
    // whose engine object is gone is skipped silently.
    if (CanInvoke(m_Callback))
        m_Callback->Invoke();
}

// The arguments are ignored, so a listener without parameters can sit in the same list as
// listeners that take the event's arguments.
void CallbackCall::Invoke(XentraArray*) { InvokeNoArguments(); }

bool CallbackCall::Matches(XentraObject* target, void* method)
{
    return CallbackMatches(m_Callback, target, static_cast<const XentraMethod*>(method));
}

ObjectArgumentCall* ObjectArgumentCall::Create(Object* target, const XentraMethod* method, XentraClass* argumentClass, Object* argument)
{
    ObjectArgumentCall* call = static_cast<ObjectArgumentCall*>(NewInitialized(XentraClassBinding<ObjectArgumentCall>::klass));
    CheckTargetAndMethod(target, method);
    // The method was found taking the argument class; the callback form over
    // the engine object type carries any such method.
    const XentraType* parameter = method->GetParameterType(0);
    // Stands in for the signature check that CreateCallback would make: one parameter, by value,
    // of a reference type that the argument class derives from. Value types are refused because
    // the fixed argument is passed as an object reference.
    if (method->GetParameterCount() != 1 || !parameter || parameter->byRef || parameter->klass->IsValueType() ||
        !argumentClass->IsSubclassOf(parameter->klass))
        xentra_raise_exception(xentra_get_exception_argument("The method's signature does not fit the callback type.", "method"));
    // Built directly, because a method taking a class derived from the engine object does not
    // match the callback's declared parameter. The check above and the argument's class make the
    // call valid.
    XentraDelegate* bound = xentra_delegate_new(XentraClassBinding<EventCallbackT<Object*> >::klass, target, method);
    call->m_Callback = static_cast<EventCallbackT<Object*>*>(bound);
    call->m_FixedArg = argument;
    return call;
}

// ---- ListenerCallList ------------------------------------------------------------------

void ListenerCallList::Construct()
{
    // The other methods raise on a missing list, so the three lists are created together. The flag
    // starts true so that the first PrepareExecutingList does a merge.
    m_FromPersistent.list = NewCallList();
    m_FromRuntime.list = NewCallList();
    m_Executing.list = NewCallList();
    m_ExecutingStale = true;
}

void ListenerCallList::AddPersistentCall(ListenerCall* call)
{
    xentra_list_add(NotNull(m_FromPersistent.list), &call);
    // The merged list is left as it is and rebuilt on the next PrepareExecutingList, so adding
    // many calls in a row costs one merge.
    m_ExecutingStale = true;
}

void ListenerCallList::AddRuntimeCall(ListenerCall* call)
{
    xentra_list_add(NotNull(m_FromRuntime.list), &call);
    m_ExecutingStale = true;
}

// Works in two passes: it first asks the calls whether they match, then closes the gaps in place.
// No match is not an error, and calls built from stored records are not touched.
void ListenerCallList::RemoveRuntimeCalls(XentraObject* target, void* method)
{
    XentraList* runtime = NotNull(m_FromRuntime.list);
    XentraList* matching = NewCallList();
    for (int32_t i = 0; i < runtime->size; ++i)
    {
        ListenerCall* call = m_FromRuntime.At(i);
        if (call && call->Matches(target, method))
            xentra_list_add(matching, &call);
    }
    // Keep every call that is not one of the matching objects.
    XentraObject** items = static_cast<XentraObject**>(runtime->items ? runtime->items->GetElements() : nullptr);
    XentraObject** removed = static_cast<XentraObject**>(matching->items ? matching->items->GetElements() : nullptr);
    int32_t kept = 0;
    for (int32_t i = 0; i < runtime->size; ++i)
    {
        bool drop = false;
        // Compared by object identity, so a call object that was added twice is dropped in both
        // places.
        for (int32_t j = 0; j < matching->size && !drop; ++j)
            drop = removed[j] == items[i];
        // kept never runs ahead of i, so no unread slot is overwritten. With [A, B, A, C] and A
        // matching, B moves to slot 0 and C to slot 1, and kept ends at 2.
        if (!drop)
            items[kept++] = items[i];
    }
    // The slots behind the kept calls still hold old references; in the example slots 2 and 3 are
    // nulled, or the collector would keep those calls alive.
    for (int32_t i = kept; i < runtime->size; ++i)
        items[i] = nullptr;
    // The version moves when something was dropped, so a removal without a match does not disturb
    // an enumerator.
    if (kept != runtime->size)
    {
        runtime->size = kept;
        ++runtime->version;
    }
    m_ExecutingStale = true;
}

void ListenerCallList::ClearPersistentCalls()
{
    // Runtime calls stay; the merged list still holds the old stored calls until the next
    // PrepareExecutingList.
    ClearList(NotNull(m_FromPersistent.list));
    m_ExecutingStale = true;
}

// Returns the shared m_Executing list, not a copy. Add and remove touch the source lists alone, so
// a listener may change listeners while Invoke walks this one, and the change takes effect at the
// next merge. Invoking the same event again from inside a listener, after such a change, rebuilds
// this list in place.
XentraListRef<ListenerCall*> ListenerCallList::PrepareExecutingList()
{
    if (!m_ExecutingStale)
        return m_Executing;
    XentraList* executing = NotNull(m_Executing.list);
    ClearList(executing);
    // The order of these two lines is the order of invocation: stored listeners run before those
    // added at run time.
    AppendAll(executing, NotNull(m_FromPersistent.list));
    AppendAll(executing, NotNull(m_FromRuntime.list));
    m_ExecutingStale = false;
    return m_Executing;
}

// ---- stored records -----------------------------------------------------------------------

void ListenerArguments::TidyTypeName()
{
    if (!m_ObjectArgTypeName || m_ObjectArgTypeName->GetLength() == 0)
        return;
    std::string name = xentra_string_to_utf8(m_ObjectArgTypeName).c_str();
    const char* parts[] = {", Version=", ", Culture=", ", PublicKeyToken="};
    size_t cut = std::string::npos;
    // A part that does not occur gives npos, the largest size_t, so the minimum picks the earliest
    // part present and stays npos when there is none.
    for (const char* part : parts)
        cut = std::min(cut, name.find(part));
    if (cut != std::string::npos)
        name.resize(cut);
    // Types that move between the engine's modules keep resolving under the
    // engine's main assembly.
    size_t comma = name.find(", ");
    if (comma != std::string::npos)
    {
        std::string assembly = name.substr(comma + 2);
        const std::string prefix = "VelmoEngine.";
        const std::string suffix = "Module";
        // The name must be longer than prefix and suffix together, 12 + 6 = 18 characters, so that
        // the two cannot overlap: "VelmoEngine.Module" stays as it is. "VelmoEngine.UI" stays too,
        // for want of the suffix.
        if (assembly.size() > prefix.size() + suffix.size() && assembly.compare(0, prefix.size(), prefix) == 0 &&
            assembly.compare(assembly.size() - suffix.size(), suffix.size(), suffix) == 0 && assembly.find(',') == std::string::npos)
            name = name.substr(0, comma) + ", VelmoEngine";
    }
    m_ObjectArgTypeName = xentra_string_new(name.c_str());
}

void PersistentListener::Construct()
{
    // A new record owns its arguments object from the start, and its state is one that
    // CreateRuntimeCall does not skip.
    m_ListenerArguments = static_cast<ListenerArguments*>(NewInitialized(XentraClassBinding<ListenerArguments>::klass));
    m_ListenerState = ListenerState::OnByDefault;
}

bool PersistentListener::IsComplete()
{
    // The target must pass op_Implicit and the method name must not be empty. BuildCalls skips
    // records that fail this without raising, so a half-filled record does no harm.
    return Object::op_Implicit(m_TargetObject) && m_Method && m_Method->GetLength() > 0;
}

// Returns null for a null event, a record that is off, or a method that cannot be found.
// BuildCalls leaves such records out, so a stored listener whose method no longer exists drops out
// without an error.
ListenerCall* PersistentListener::CreateRuntimeCall(VelmoEventBase* event)
{
    if (!event || m_ListenerState == ListenerState::Off)
        return nullptr;
    const XentraMethod* method = static_cast<const XentraMethod*>(event->FindListenerMethod(this));
    if (!method)
        return nullptr;
    // The mode that chose the method's signature now chooses the call type, so a new mode needs a
    // case here and one in FindMethodForMode.
    switch (m_ListenerMode)
    {
        case ListenerMode::EventArguments:
            // The argument types are known to the concrete event class alone, so that class
            // creates the call.
            return event->CreateEventCall(m_TargetObject, const_cast<XentraMethod*>(method));
        case ListenerMode::NoArgument:
            return CallbackCall::Create(m_TargetObject, method);
        case ListenerMode::ObjectArgument:
            return CreateObjectArgumentCall(m_TargetObject, const_cast<XentraMethod*>(method), m_ListenerArguments);
        case ListenerMode::IntArgument:
            // The stored value is handed over when the call is created; changing the record later
            // has no effect until the stored calls are rebuilt.
            return FixedArgumentCall<int32_t>::Create(m_TargetObject, method, NotNull(m_ListenerArguments)->m_IntArg);
        case ListenerMode::FloatArgument:
            return FixedArgumentCall<float>::Create(m_TargetObject, method, NotNull(m_ListenerArguments)->m_FloatArg);
        case ListenerMode::StringArgument:
            return FixedArgumentCall<XentraString*>::Create(m_TargetObject, method, NotNull(m_ListenerArguments)->m_StringArg);
        case ListenerMode::BoolArgument:
            return FixedArgumentCall<bool>::Create(m_TargetObject, method, NotNull(m_ListenerArguments)->m_BoolArg);
    }
    // Reached for a stored mode outside the enum, if at all; FindMethodForMode's default case
    // normally returns null for it earlier.
    return nullptr;
}

ListenerCall* PersistentListener::CreateObjectArgumentCall(Object* target, void* method, ListenerArguments* arguments)
{
    NotNull(arguments);
    // Used when no type name is stored or it does not resolve. FindListenerMethod picks the class
    // in the same way, and both must agree, because ObjectArgumentCall::Create checks the method
    // against this class.
    XentraClass* argumentClass = EngineObjectClass();
    if (arguments->m_ObjectArgTypeName && arguments->m_ObjectArgTypeName->GetLength() > 0)
        if (XentraClass* resolved = ResolveStoredTypeName(xentra_string_to_utf8(arguments->m_ObjectArgTypeName)))
            argumentClass = resolved;
    Object* argument = arguments->m_ObjectArg;
    // A live argument of another class is replaced by null, so the listener still runs. An
    // argument for which op_Implicit is false keeps its reference.
    if (Object::op_Implicit(argument) && !xentra_object_isinst(argument, argumentClass))
        argument = nullptr;
    return ObjectArgumentCall::Create(target, static_cast<const XentraMethod*>(method), argumentClass, argument);
}

void PersistentListenerGroup::Construct()
{
    m_Entries.list = xentra_list_new(xentra_list_class_get(XentraClassBinding<PersistentListener>::klass), 0);
}

// Adds calls in stored order and does not clear the list first; MarkPersistentCallsDirty has done
// that by the time a rebuild is due.
void PersistentListenerGroup::BuildCalls(ListenerCallList* calls, VelmoEventBase* event)
{
    for (int32_t i = 0; i < NotNull(m_Entries.list)->size; ++i)
    {
        PersistentListener* listener = m_Entries.At(i);
        // A null entry raises, while an incomplete one is skipped and the rest are still built.
        if (!NotNull(listener)->IsComplete())
            continue;
        if (ListenerCall* call = listener->CreateRuntimeCall(event))
            NotNull(calls)->AddPersistentCall(call);
    }
}

// ---- VelmoEventBase --------------------------------------------------------------------

XentraClass* ResolveStoredTypeName(const core::string& stored)
{
    std::string name = stored.c_str();
    if (name.empty())
        return nullptr;
    // A bare name is tried in the core module first. If that misses, the lookup below runs without
    // an assembly and goes on to the core library, which is how "System.String" is found.
    if (name.find(',') == std::string::npos)
        if (XentraClass* found = LookUpQualified(name + kCoreModuleSuffix))
            return found;
    return LookUpQualified(name);
}

core::string VelmoEventBase::NameText(XentraString* name)
{
    // A null name becomes empty text, so the search simply finds no method of that name.
    return name ? xentra_string_to_utf8(name) : core::string();
}

void VelmoEventBase::Construct()
{
    // Starts true so that records filled in after construction are built by the first
    // CollectCalls.
    m_PersistentStale = true;
    m_CallList = static_cast<ListenerCallList*>(NewInitialized(XentraClassBinding<ListenerCallList>::klass));
    m_PersistentGroup = static_cast<PersistentListenerGroup*>(NewInitialized(XentraClassBinding<PersistentListenerGroup>::klass));
    // GetClass gives the object's own class, so a derived event stores its own type name and not
    // that of the base.
    m_EventTypeName = xentra_string_new(QualifiedClassName(GetClass()).c_str());
}

void VelmoEventBase::AddRuntimeCall(ListenerCall* call) { NotNull(m_CallList)->AddRuntimeCall(call); }

void VelmoEventBase::RemoveRuntimeCalls(XentraObject* target, void* method) { NotNull(m_CallList)->RemoveRuntimeCalls(target, method); }

XentraListRef<ListenerCall*> VelmoEventBase::CollectCalls()
{
    // Must come before the merge: the rebuild files calls through AddPersistentCall, which marks
    // the merged list stale. In the other order the new calls would miss this invocation.
    RebuildPersistentCalls();
    return NotNull(m_CallList)->PrepareExecutingList();
}

void VelmoEventBase::RebuildPersistentCalls()
{
    // The flag decides, not an empty list, so an event without usable listeners does not search
    // for methods again on every Invoke.
    if (!m_PersistentStale)
        return;
    NotNull(m_PersistentGroup)->BuildCalls(m_CallList, this);
    m_PersistentStale = false;
}

void VelmoEventBase::MarkPersistentCallsDirty()
{
    // BuildCalls appends, so the old stored calls have to go before the flag asks for a rebuild,
    // or each record would be called twice.
    NotNull(m_CallList)->ClearPersistentCalls();
    m_PersistentStale = true;
}

void VelmoEventBase::OnAfterDeserialize()
{
    // Loading may have replaced the records, so calls built from the old ones are dropped.
    // Listeners added at run time are kept.
    MarkPersistentCallsDirty();
    m_EventTypeName = xentra_string_new(QualifiedClassName(GetClass()).c_str());
}

void* VelmoEventBase::FindListenerMethod(PersistentListener* listener)
{
    NotNull(listener);
    XentraClass* argumentClass = EngineObjectClass();
    ListenerArguments* arguments = listener->m_ListenerArguments;
    // A missing arguments object or type name is accepted here and leaves the engine object class
    // in place.
    if (arguments && arguments->m_ObjectArgTypeName && arguments->m_ObjectArgTypeName->GetLength() > 0)
        if (XentraClass* resolved = ResolveStoredTypeName(xentra_string_to_utf8(arguments->m_ObjectArgTypeName)))
            argumentClass = resolved;
    // The argument type is passed for every mode, but FindMethodForMode reads it for
    // ObjectArgument alone.
    return FindMethodForMode(listener->m_Method, listener->m_TargetObject, listener->m_ListenerMode, argumentClass->GetTypeObject());
}

// Translates a mode into the parameter list the method must have: none, or one of the type chosen
// below. Event arguments are left to the concrete class, which knows its own types. An unknown
// mode gives null.
void* VelmoEventBase::FindMethodForMode(XentraString* name, XentraObject* target, ListenerMode mode, XentraReflectionType* argumentType)
{
    const XentraCoreClasses& core = xentra_core_classes();
    XentraClass* type = nullptr;
    switch (mode)
    {
        case ListenerMode::EventArguments:
            return FindEventMethod(name, target);
        case ListenerMode::NoArgument:
            return const_cast<XentraMethod*>(FindValidMethod(target, NameText(name).c_str(), nullptr, 0));
        case ListenerMode::ObjectArgument:
            type = argumentType ? xentra_type_object_get_class(argumentType) : nullptr;
            if (!type)
                type = EngineObjectClass();
            break;
        case ListenerMode::IntArgument:
            type = core.int32;
            break;
        case ListenerMode::FloatArgument:
            type = core.single;
            break;
        case ListenerMode::StringArgument:
            type = core.string;
            break;
        case ListenerMode::BoolArgument:
            type = core.boolean;
            break;
        default:
            return nullptr;
    }
    // The address of type serves as an array of one, matching the count of 1.
    return const_cast<XentraMethod*>(FindValidMethod(target, NameText(name).c_str(), &type, 1));
}

// Searches the target's class first and then its base classes, so a method of a derived class
// hides one of the same signature below it. types must hold count entries and is not read when
// count is 0. A null target raises; no match gives null.
const XentraMethod* VelmoEventBase::FindValidMethod(XentraObject* target, const char* name, XentraClass* const* types, int count)
{
    XentraClass* klass = NotNull(target)->GetClass();
    XentraClass* root = xentra_core_classes().object;
    // Stops before System.Object, so methods declared there, such as its own ToString, cannot be
    // bound as listeners.
    for (; klass && klass != root; klass = klass->GetParent())
    {
        // As the binder chooses among overloads: one taking the requested
        // types themselves before one that only accepts them.
        const XentraMethod* found = nullptr;
        bool exact = false;
        for (const XentraMethod* m : klass->GetMethods())
        {
            // Static methods are left out, names are compared with case, and visibility is not
            // tested, so private methods can be found.
            if (m->IsStatic() || strcmp(m->GetName(), name) != 0 || m->GetParameterCount() != count)
                continue;
            bool accepts = true, same = true;
            for (int i = 0; i < count && accepts; ++i)
            {
                accepts = Accepts(m->GetParameterType(i), types[i]);
                // Testing accepts first keeps this from reading a parameter type that Accepts
                // turned down, which may be null.
                same = same && accepts && m->GetParameterType(i)->klass == types[i];
            }
            // The first acceptable method is kept until an exact one turns up. For a string,
            // Set(object) is taken first and then replaced by Set(string), whichever of them is
            // declared first. With no parameters the first method of that name is already exact.
            if (accepts && (!found || (same && !exact)))
            {
                found = m;
                exact = same;
            }
            if (exact)
                break;
        }
        if (!found)
            continue;
        // Both sides must be primitive or neither. An int requested against an object parameter
        // passes Accepts, as System.Int32 derives from System.Object, but is turned down here, and
        // the search goes on in the base class.
        bool valid = true;
        for (int i = 0; i < count && valid; ++i)
            valid = IsPrimitive(types[i]) == IsPrimitive(found->GetParameterType(i)->klass);
        if (valid)
            return found;
    }
    return nullptr;
}

// The form that managed code calls: it unpacks an array of type objects into classes for the
// search above. A null array means no parameters.
void* VelmoEventBase::FindValidMethod(XentraObject* target, XentraString* name, XentraArray* types)
{
    dynamic_array<XentraClass*> classes(kMemTempAlloc);
    uint32_t count = types ? types->GetLength() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        XentraObject* type = static_cast<XentraObject**>(types->GetElements())[i];
        // A null element stays in the list as null, so the count is unchanged and Accepts refuses
        // that position.
        classes.push_back(type ? xentra_type_object_get_class(type) : nullptr);
    }
    return const_cast<XentraMethod*>(FindValidMethod(target, NameText(name).c_str(), classes.data(), static_cast<int>(count)));
}

XentraString* VelmoEventBase::ToString()
{
    // A plain event reads "VelmoEngine.Events.VelmoEvent VelmoEvent", the full name followed by
    // the short one.
    std::string text = std::string(GetClass()->GetFullName().c_str()) + " " + GetClass()->GetName();
    return xentra_string_new(text.c_str());
}

// ---- VelmoEvent ---------------------------------------------------------------------------

VelmoEvent* VelmoEvent::New() { return NewEvent<VelmoEvent>(); }

void VelmoEvent::RemoveListener(EventCallback* callback)
{
    NotNull(callback);
    // The last part's target and method identify the listener, as in CallbackMatches. Every
    // runtime call that matches goes, not just one, and stored listeners stay.
    RemoveRuntimeCalls(VelmoEngineInternal::CallbackPart(callback, VelmoEngineInternal::CallbackPartCount(callback) - 1)->target,
                       const_cast<XentraMethod*>(CallbackLastMethod(callback)));
}

void VelmoEvent::Invoke()
{
    XentraListRef<ListenerCall*> calls = CollectCalls();
    // The count is read on each round because a nested Invoke may rebuild this shared list. An
    // exception raised by a call leaves the loop, so the calls after it do not run.
    for (int32_t i = 0; i < calls.Count(); ++i)
    {
        ListenerCall* call = calls.At(i);
        // Calls without arguments take the short way and need no array.
        if (xentra_object_isinst(call, XentraClassBinding<CallbackCall>::klass))
            static_cast<CallbackCall*>(call)->InvokeNoArguments();
        else
        {
            // Other calls, such as one with a fixed argument, expect an array. An empty one is
            // created when first needed and reused by later invocations.
            if (!m_InvokeArgs)
                m_InvokeArgs.array = xentra_array_new(xentra_core_classes().object, 0);
            call->Invoke(m_InvokeArgs.array);
        }
    }
}

// ---- registration -------------------------------------------------------------------------

namespace
{
const char kNs[] = "VelmoEngine.Events";
const uint16_t kVirtual = kXentraMethodPublic | kXentraMethodVirtual;
const uint16_t kAbstract = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
const uint16_t kCtor = kXentraMethodPublic | kXentraMethodSpecialName;
const uint16_t kStoredPrivate = kXentraFieldPrivate;
// For what can be rebuilt after loading: callbacks, call lists and argument arrays. The stored
// records use kStoredPrivate instead.
const uint16_t kRuntimeOnly = kXentraFieldPrivate | kXentraFieldNotSerialized;

// Classes that the registration helpers below attach to fields and types. formerName may be null,
// which StoredField tests for.
struct Markers
{
    XentraClass* serializeField;
    XentraClass* formerName;
    XentraClass* callbacks;
};

// Adds SerializeField and one former-name attribute per old name to the
// last field.
template<class B>
void StoredField(B& builder, const Markers& m, std::initializer_list<const char*> formerNames)
{
    // Attributes attach to the field added last, so StoredField has to come straight after its
    // Field call; another Field in between would receive them instead.
    builder.FieldAttribute(m.serializeField);
    for (const char* old : formerNames)
    {
        if (!m.formerName)
            break;
        auto* attribute = static_cast<Serialization::FormerlySerializedAsAttribute*>(xentra_object_new(m.formerName));
        // The name is set directly because the attribute object is allocated without calling its
        // constructor.
        attribute->m_oldName = xentra_string_new(old);
        builder.FieldAttribute(m.formerName, attribute);
    }
}

template<class T0>
void RegisterCall1(XentraImage* image)
{
    using Call = CallbackCall1<T0>;
    std::string name = GenericInstanceName<T0>("CallbackCall");
    // Two methods are named Invoke: one takes the typed argument, the other the argument array and
    // overrides ListenerCall's abstract one. The two constructors likewise differ by parameters.
    XentraClassBuilder<Call, ListenerCall>(image, kNs, name.c_str(), kXentraTypeAttrPublic)
        .Field("m_Callback", &Call::m_Callback, kRuntimeOnly)
        .Method(".ctor", &Call::ConstructWithMethod, kCtor)
        .Method(".ctor", &Call::ConstructWithCallback, kCtor)
        .Method("Invoke", &Call::InvokeTyped, kVirtual)
        .Method("Invoke", &Call::Invoke, kVirtual)
        .Method("Matches", &Call::Matches, kVirtual)
        .Method("AddCallback", &Call::AddCallback)
        .Method("RemoveCallback", &Call::RemoveCallback);
}

template<class T0>
void RegisterFixedCall(XentraImage* image)
{
    using Call = FixedArgumentCall<T0>;
    std::string name = GenericInstanceName<T0>("FixedArgumentCall");
    // The parent is the one-argument call of the same type, so RegisterCall1 has to run for T0
    // before this.
    XentraClassBuilder<Call, CallbackCall1<T0> >(image, kNs, name.c_str(), kXentraTypeAttrPublic)
        .Field("m_FixedArg", &Call::m_FixedArg, kRuntimeOnly)
        .Method(".ctor", &Call::Construct, kCtor)
        .Method("Invoke", &Call::InvokeTyped, kVirtual)
        .Method("Invoke", &Call::Invoke, kVirtual);
}

template<class T0>
void RegisterEvent1(XentraImage* image)
{
    using Event = VelmoEvent1<T0>;
    std::string name = GenericInstanceName<T0>("VelmoEvent");
    // FindEventMethod and CreateEventCall fill the two abstract members of VelmoEventBase; the
    // stored-listener code reaches the event's argument types through them.
    XentraClassBuilder<Event, VelmoEventBase>(image, kNs, name.c_str(), kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("m_InvokeArgs", &Event::m_InvokeArgs, kRuntimeOnly)
        .Constructor(&Event::Construct)
        .Method("AddListener", &Event::AddListener)
        .Method("RemoveListener", &Event::RemoveListener)
        .Method("Invoke", &Event::Invoke)
        .Method("CreateCallbackCall", &Event::CreateCallbackCall, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("FindEventMethod", &Event::FindEventMethod, kVirtual)
        .Method("CreateEventCall", &Event::CreateEventCall, kVirtual);
}

template<class... Ts>
void RegisterCallN(XentraImage* image)
{
    using Call = CallbackCallN<Ts...>;
    std::string name = GenericInstanceName<Ts...>("CallbackCall");
    // Unlike the one-argument form, this registers a single constructor and no AddCallback or
    // RemoveCallback.
    XentraClassBuilder<Call, ListenerCall>(image, kNs, name.c_str(), kXentraTypeAttrPublic)
        .Field("m_Callback", &Call::m_Callback, kRuntimeOnly)
        .Method(".ctor", &Call::ConstructWithMethod, kCtor)
        .Method("Invoke", &Call::InvokeTyped, kVirtual)
        .Method("Invoke", &Call::Invoke, kVirtual)
        .Method("Matches", &Call::Matches, kVirtual);
}

template<class... Ts>
void RegisterEventN(XentraImage* image, bool invokes)
{
    using Event = VelmoEventN<Ts...>;
    std::string name = GenericInstanceName<Ts...>("VelmoEvent");
    auto builder = XentraClassBuilder<Event, VelmoEventBase>(image, kNs, name.c_str(),
                                                             kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    builder.Field("m_InvokeArgs", &Event::m_InvokeArgs, kRuntimeOnly)
        .Constructor(&Event::Construct)
        .Method("FindEventMethod", &Event::FindEventMethod, kVirtual)
        .Method("CreateEventCall", &Event::CreateEventCall, kVirtual);
    // The outer test is made at compile time, so Event::Invoke is not even named for other
    // argument counts. For three or four arguments the invokes flag therefore has no effect.
    if constexpr (sizeof...(Ts) == 2)
        if (invokes)
            builder.Method("Invoke", &Event::Invoke);
}

XentraClass* ClassOrNull(XentraImage* image, const char* ns, const char* name) { return xentra_class_from_name(image, ns, name); }
} // namespace

void RegisterEventClasses(XentraImage* image)
{
    // What the serializer looks for on stored fields and classes.
    XentraClass* callbacks = ClassOrNull(image, "VelmoEngine", "ISerializationCallbackReceiver");
    // Another registration may have created the interface already; that class is then reused, so
    // that one class stands for it. The former-name attribute below is handled in the same way.
    if (!callbacks)
        callbacks = XentraClassBuilder<ISerializationCallbackReceiver, XentraObject>(
                        image, "VelmoEngine", "ISerializationCallbackReceiver",
                        kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
                        .Method("OnBeforeSerialize", &ISerializationCallbackReceiver::OnBeforeSerialize, kAbstract)
                        .Method("OnAfterDeserialize", &ISerializationCallbackReceiver::OnAfterDeserialize, kAbstract);
    XentraClass* formerName = ClassOrNull(image, "VelmoEngine.Serialization", "FormerlySerializedAsAttribute");
    if (!formerName)
        formerName = XentraClassBuilder<Serialization::FormerlySerializedAsAttribute, XentraAttributeObject>(
                         image, "VelmoEngine.Serialization", "FormerlySerializedAsAttribute", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
                         .Field("m_oldName", &Serialization::FormerlySerializedAsAttribute::m_oldName, kXentraFieldPrivate)
                         .Method(".ctor", &Serialization::FormerlySerializedAsAttribute::Construct, kCtor)
                         .Method("get_oldName", &Serialization::FormerlySerializedAsAttribute::get_oldName);
    // SerializeField is looked up but not created here, so it is found if it was registered
    // earlier.
    const Markers markers = {ClassOrNull(image, "VelmoEngine", "SerializeField"), formerName, callbacks};
    const uint32_t kPublic = kXentraTypeAttrPublic;
    const uint32_t kRecord = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;

    XentraClassBuilder<ListenerMode>(image, kNs, "ListenerMode")
        .Value("EventArguments", ListenerMode::EventArguments)
        .Value("NoArgument", ListenerMode::NoArgument)
        .Value("ObjectArgument", ListenerMode::ObjectArgument)
        .Value("IntArgument", ListenerMode::IntArgument)
        .Value("FloatArgument", ListenerMode::FloatArgument)
        .Value("StringArgument", ListenerMode::StringArgument)
        .Value("BoolArgument", ListenerMode::BoolArgument);
    XentraClassBuilder<ListenerState>(image, kNs, "ListenerState")
        .Value("Off", ListenerState::Off)
        .Value("On", ListenerState::On)
        .Value("OnByDefault", ListenerState::OnByDefault);

    // Callback types.
    XentraClassBuilder<EventCallback, XentraMulticastDelegate>(image, kNs, "EventCallback", kPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &EventCallback::Invoke, kVirtual)
        .Method("BeginInvoke", &EventCallback::BeginInvoke, kVirtual)
        .Method("EndInvoke", &EventCallback::EndInvoke, kVirtual);
    // Each argument list used by a call or event further down has its callback type here; adding a
    // new kind of event starts with a line in this group.
    RegisterCallbackType<bool>(image);
    RegisterCallbackType<int32_t>(image);
    RegisterCallbackType<float>(image);
    RegisterCallbackType<Color>(image);
    RegisterCallbackType<Vector2>(image);
    RegisterCallbackType<XentraString*>(image);
    RegisterCallbackType<Object*>(image);
    RegisterCallbackType<XentraObject*>(image);
    RegisterCallbackType<XentraObject*, XentraObject*>(image);
    RegisterCallbackType<XentraObject*, float>(image);
    RegisterCallbackType<XentraObject*, XentraObject*, XentraObject*>(image);
    RegisterCallbackType<XentraObject*, XentraObject*, XentraObject*, XentraObject*>(image);

    // Calls.
    XentraClassBuilder<ListenerCall, XentraObject>(image, kNs, "ListenerCall", kPublic | kXentraTypeAttrAbstract)
        .Method("Invoke", &ListenerCall::Invoke, kAbstract)
        .Method("Matches", &ListenerCall::Matches, kAbstract)
        .Method("CanInvoke", &ListenerCall::CanInvoke, kXentraMethodPublic | kXentraMethodStatic);
    XentraClassBuilder<CallbackCall, ListenerCall>(image, kNs, "CallbackCall", kPublic)
        .Field("m_Callback", &CallbackCall::m_Callback, kRuntimeOnly)
        .Method(".ctor", &CallbackCall::ConstructWithMethod, kCtor)
        .Method(".ctor", &CallbackCall::ConstructWithCallback, kCtor)
        .Method("AddCallback", &CallbackCall::AddCallback)
        .Method("RemoveCallback", &CallbackCall::RemoveCallback)
        .Method("Invoke", &CallbackCall::InvokeNoArguments)
        .Method("Invoke", &CallbackCall::Invoke, kVirtual)
        .Method("Matches", &CallbackCall::Matches, kVirtual);
    RegisterCall1<bool>(image);
    RegisterCall1<int32_t>(image);
    RegisterCall1<float>(image);
    RegisterCall1<Color>(image);
    RegisterCall1<Vector2>(image);
    RegisterCall1<XentraString*>(image);
    RegisterCall1<Object*>(image);
    RegisterCall1<XentraObject*>(image);
    // One line for each fixed argument type a stored listener can carry: bool, int, float, string
    // and engine object, as in the ListenerMode cases.
    RegisterFixedCall<bool>(image);
    RegisterFixedCall<int32_t>(image);
    RegisterFixedCall<float>(image);
    RegisterFixedCall<XentraString*>(image);
    RegisterFixedCall<Object*>(image);
    // Adds no members of its own to the registration; it differs from its parent in how Create
    // binds the method.
    XentraClassBuilder<ObjectArgumentCall, FixedArgumentCall<Object*> >(image, kNs, "ObjectArgumentCall", kPublic);
    RegisterCallN<XentraObject*, XentraObject*>(image);
    RegisterCallN<XentraObject*, float>(image);
    RegisterCallN<XentraObject*, XentraObject*, XentraObject*>(image);
    RegisterCallN<XentraObject*, XentraObject*, XentraObject*, XentraObject*>(image);
    XentraClassBuilder<ListenerCallList, XentraObject>(image, kNs, "ListenerCallList", kPublic)
        .Field("m_FromPersistent", &ListenerCallList::m_FromPersistent, kRuntimeOnly)
        .Field("m_FromRuntime", &ListenerCallList::m_FromRuntime, kRuntimeOnly)
        .Field("m_Executing", &ListenerCallList::m_Executing, kRuntimeOnly)
        .Field("m_ExecutingStale", &ListenerCallList::m_ExecutingStale, kRuntimeOnly)
        .Constructor(&ListenerCallList::Construct)
        .Method("AddPersistentCall", &ListenerCallList::AddPersistentCall)
        .Method("AddRuntimeCall", &ListenerCallList::AddRuntimeCall)
        .Method("RemoveRuntimeCalls", &ListenerCallList::RemoveRuntimeCalls)
        .Method("ClearPersistentCalls", &ListenerCallList::ClearPersistentCalls)
        .Method("PrepareExecutingList", &ListenerCallList::PrepareExecutingList);

    // Stored records.
    {
        auto b = XentraClassBuilder<ListenerArguments, XentraObject>(image, kNs, "ListenerArguments", kRecord);
        b.Implements(callbacks);
        b.Field("m_ObjectArg", &ListenerArguments::m_ObjectArg, kStoredPrivate);
        // The former name lets data saved under "objectArgument" still load into this field.
        // Renaming a stored field again means adding its present name to such a list.
        StoredField(b, markers, {"objectArgument"});
        b.Field("m_ObjectArgTypeName", &ListenerArguments::m_ObjectArgTypeName, kStoredPrivate);
        StoredField(b, markers, {"objectArgumentAssemblyTypeName"});
        b.Field("m_IntArg", &ListenerArguments::m_IntArg, kStoredPrivate);
        StoredField(b, markers, {"intArgument"});
        b.Field("m_FloatArg", &ListenerArguments::m_FloatArg, kStoredPrivate);
        StoredField(b, markers, {"floatArgument"});
        b.Field("m_StringArg", &ListenerArguments::m_StringArg, kStoredPrivate);
        StoredField(b, markers, {"stringArgument"});
        b.Field("m_BoolArg", &ListenerArguments::m_BoolArg, kStoredPrivate);
        // With an empty list the field gets the SerializeField attribute and no former name.
        StoredField(b, markers, {});
        b.Method("get_objectArgument", &ListenerArguments::get_objectArgument)
            .Method("get_objectArgumentTypeName", &ListenerArguments::get_objectArgumentTypeName)
            .Method("get_intArgument", &ListenerArguments::get_intArgument)
            .Method("get_floatArgument", &ListenerArguments::get_floatArgument)
            .Method("get_stringArgument", &ListenerArguments::get_stringArgument)
            .Method("get_boolArgument", &ListenerArguments::get_boolArgument)
            .Method("TidyTypeName", &ListenerArguments::TidyTypeName, kXentraMethodPrivate)
            .Method("OnBeforeSerialize", &ListenerArguments::OnBeforeSerialize, kVirtual)
            .Method("OnAfterDeserialize", &ListenerArguments::OnAfterDeserialize, kVirtual);
    }
    {
        auto b = XentraClassBuilder<PersistentListener, XentraObject>(image, kNs, "PersistentListener", kRecord);
        b.Field("m_TargetObject", &PersistentListener::m_TargetObject, kStoredPrivate);
        StoredField(b, markers, {"instance"});
        b.Field("m_Method", &PersistentListener::m_Method, kStoredPrivate);
        StoredField(b, markers, {"methodName"});
        b.Field("m_ListenerMode", &PersistentListener::m_ListenerMode, kStoredPrivate);
        StoredField(b, markers, {"mode"});
        b.Field("m_ListenerArguments", &PersistentListener::m_ListenerArguments, kStoredPrivate);
        StoredField(b, markers, {"arguments"});
        b.Field("m_ListenerState", &PersistentListener::m_ListenerState, kStoredPrivate);
        // Two old names give two attributes, so data saved under either one is still read.
        StoredField(b, markers, {"m_Enabled", "enabled"});
        b.Constructor(&PersistentListener::Construct)
            .Method("get_target", &PersistentListener::get_target)
            .Method("get_methodName", &PersistentListener::get_methodName)
            .Method("get_mode", &PersistentListener::get_mode)
            .Method("get_arguments", &PersistentListener::get_arguments)
            .Method("IsComplete", &PersistentListener::IsComplete)
            .Method("CreateObjectArgumentCall", &PersistentListener::CreateObjectArgumentCall, kXentraMethodPrivate | kXentraMethodStatic);
    }
    {
        auto b = XentraClassBuilder<PersistentListenerGroup, XentraObject>(image, kNs, "PersistentListenerGroup", kRecord);
        b.Field("m_Entries", &PersistentListenerGroup::m_Entries, kStoredPrivate);
        StoredField(b, markers, {"m_Listeners"});
        b.Constructor(&PersistentListenerGroup::Construct);
    }

    // Events.
    {
        // FindValidMethod has two overloads, and taking its address needs a cast to choose one.
        // This is the form with managed arguments, the one scripts can call.
        typedef void* (*FindValidFn)(XentraObject*, XentraString*, XentraArray*);
        auto b = XentraClassBuilder<VelmoEventBase, XentraObject>(image, kNs, "VelmoEventBase",
                                                                  kPublic | kXentraTypeAttrAbstract | kXentraTypeAttrSerializable);
        b.Implements(callbacks);
        // The call list is not stored: it is rebuilt from m_PersistentGroup, which is. Listeners
        // added at run time are therefore not saved with the event.
        b.Field("m_CallList", &VelmoEventBase::m_CallList, kRuntimeOnly);
        b.Field("m_PersistentGroup", &VelmoEventBase::m_PersistentGroup, kStoredPrivate);
        StoredField(b, markers, {"m_PersistentListeners"});
        b.Field("m_EventTypeName", &VelmoEventBase::m_EventTypeName, kStoredPrivate);
        StoredField(b, markers, {});
        b.Field("m_PersistentStale", &VelmoEventBase::m_PersistentStale, kRuntimeOnly);
        b.Constructor(&VelmoEventBase::Construct)
            .Method("FindEventMethod", &VelmoEventBase::FindEventMethod, kAbstract)
            .Method("CreateEventCall", &VelmoEventBase::CreateEventCall, kAbstract)
            .Method("AddRuntimeCall", &VelmoEventBase::AddRuntimeCall)
            .Method("RemoveRuntimeCalls", &VelmoEventBase::RemoveRuntimeCalls)
            .Method("CollectCalls", &VelmoEventBase::CollectCalls)
            .Method("RebuildPersistentCalls", &VelmoEventBase::RebuildPersistentCalls, kXentraMethodPrivate)
            .Method("MarkPersistentCallsDirty", &VelmoEventBase::MarkPersistentCallsDirty, kXentraMethodPrivate)
            .Method("FindListenerMethod", &VelmoEventBase::FindListenerMethod)
            .Method("FindMethodForMode", &VelmoEventBase::FindMethodForMode)
            .Method("FindValidMethod", static_cast<FindValidFn>(&VelmoEventBase::FindValidMethod))
            .Method("OnBeforeSerialize", &VelmoEventBase::OnBeforeSerialize, kVirtual)
            .Method("OnAfterDeserialize", &VelmoEventBase::OnAfterDeserialize, kVirtual)
            .Method("ToString", &VelmoEventBase::ToString, kVirtual);
    }
    // The records' members that take an event, once the event base exists.
    XentraClassBuilder<PersistentListener>(XentraClassOf<PersistentListener>::Get())
        .Method("CreateRuntimeCall", &PersistentListener::CreateRuntimeCall);
    XentraClassBuilder<PersistentListenerGroup>(XentraClassOf<PersistentListenerGroup>::Get())
        .Method("BuildCalls", &PersistentListenerGroup::BuildCalls);
    XentraClassBuilder<VelmoEvent, VelmoEventBase>(image, kNs, "VelmoEvent", kPublic | kXentraTypeAttrSerializable)
        .Field("m_InvokeArgs", &VelmoEvent::m_InvokeArgs, kRuntimeOnly)
        .Constructor(&VelmoEvent::Construct)
        .Method("AddListener", &VelmoEvent::AddListener)
        .Method("RemoveListener", &VelmoEvent::RemoveListener)
        .Method("Invoke", &VelmoEvent::Invoke)
        .Method("CreateCallbackCall", &VelmoEvent::CreateCallbackCall, kXentraMethodPrivate | kXentraMethodStatic)
        .Method("FindEventMethod", &VelmoEvent::FindEventMethod, kVirtual)
        .Method("CreateEventCall", &VelmoEvent::CreateEventCall, kVirtual);
    // The same eight argument types as the one-argument calls and callbacks above; an event
    // creates calls and callbacks of its own type, so the three groups go together.
    RegisterEvent1<bool>(image);
    RegisterEvent1<int32_t>(image);
    RegisterEvent1<float>(image);
    RegisterEvent1<Color>(image);
    RegisterEvent1<Vector2>(image);
    RegisterEvent1<XentraString*>(image);
    RegisterEvent1<Object*>(image);
    RegisterEvent1<XentraObject*>(image);
    RegisterEventN<XentraObject*, XentraObject*>(image, true);
    RegisterEventN<XentraObject*, float>(image, true);
    // Events with three or four arguments are registered without an Invoke method.
    RegisterEventN<XentraObject*, XentraObject*, XentraObject*>(image, false);
    RegisterEventN<XentraObject*, XentraObject*, XentraObject*, XentraObject*>(image, false);
}
} // namespace Events
} // namespace VelmoEngine
