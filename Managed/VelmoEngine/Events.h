#pragma once
// VelmoEngine.Events: serialisable events. An event keeps two kinds of
// listeners: persistent ones, stored with the owning object (a target
// engine object, a method name, an argument mode and fixed arguments), and
// runtime ones that scripts add and remove. Invoking calls every usable
// persistent listener in stored order, then the runtime listeners in the
// order they were added.
//
// The typed forms (one to four arguments) are C++ templates; each instance
// the program uses is registered as its own managed class, named like the
// runtime names generic instances ("VelmoEvent`1<System.Single>").

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

class XentraImage;

namespace VelmoEngine
{
// The serializer calls these around writing and after reading an object
// whose class implements the interface.
class ISerializationCallbackReceiver : public XentraObject
{
public:
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

namespace Serialization
{
// A field is also filled from data stored under the old name.
class FormerlySerializedAsAttribute : public XentraAttributeObject
{
public:
    XentraString* m_oldName;
    void Construct(XentraString* oldName) { m_oldName = oldName; }
    XentraString* get_oldName() { return m_oldName; }
};
} // namespace Serialization

namespace Events
{
class VelmoEventBase;
class ListenerCallList;

enum class ListenerMode : int32_t
{
    EventArguments = 0,
    NoArgument = 1,
    ObjectArgument = 2,
    IntArgument = 3,
    FloatArgument = 4,
    StringArgument = 5,
    BoolArgument = 6
};

enum class ListenerState : int32_t
{
    Off = 0,
    On = 1,
    OnByDefault = 2
};

// ---- helpers shared by the templates ----------------------------------------

[[noreturn]] void RaiseNullReference();
[[noreturn]] void RaiseArgumentCount();
[[noreturn]] void RaiseArgumentType(XentraObject* argument, XentraClass* expected);
[[noreturn]] void RaiseWrongCallbackClass(XentraDelegate* bound, XentraClass* expected);
// Runs every part of the callback chain; a listener's exception goes on.
void InvokeCallbackChain(XentraDelegate* callback, void** args);
// A new managed object of the registered class with its constructors run.
XentraObject* NewInitialized(XentraClass* klass);
template<class T>
T* NotNull(T* p)
{
    if (!p)
        RaiseNullReference();
    return p;
}

// The slot a delegate invocation reads an argument from: the object
// pointer itself for references, the value's address otherwise.
template<class T>
void* ArgumentSlot(T& value)
{
    if constexpr (kXentraIsObjectPointer<T>)
        return static_cast<XentraObject*>(value);
    else
        return &value;
}

// Boxes a value for the untyped path; references pass as they are.
template<class T>
XentraObject* BoxArgument(T value)
{
    if constexpr (kXentraIsObjectPointer<T>)
        return static_cast<XentraObject*>(value);
    else
        return xentra_value_box(XentraClassOf<T>::Get(), &value);
}

// An element of an argument array as T: values unboxed (null raises
// System.NullReferenceException, another class System.InvalidCastException),
// references cast (null passes).
template<class T>
T UnboxArgument(XentraObject* element)
{
    XentraClass* klass = XentraClassOf<T>::Get();
    if constexpr (kXentraIsObjectPointer<T>)
    {
        if (element && !xentra_object_isinst(element, klass))
            RaiseWrongCallbackClass(nullptr, klass);
        return static_cast<T>(element);
    }
    else
    {
        if (!element)
            RaiseNullReference();
        if (element->GetClass() != klass)
            RaiseWrongCallbackClass(nullptr, klass);
        T value;
        __builtin_memcpy(&value, xentra_object_unbox(element), sizeof(T));
        return value;
    }
}

// ---- callback types ------------------------------------------------------------

// Every callback type also has the runtime's asynchronous halves: the begin
// hands the call, its value arguments boxed, to a call worker; the end waits
// for it and raises what the call raised.
class EventCallback : public XentraMulticastDelegate
{
public:
    void Invoke() { InvokeCallbackChain(this, nullptr); }
    XentraIAsyncResult* BeginInvoke(XentraAsyncCallback* callback, XentraObject* state) { return XentraBeginInvoke(this, callback, state); }
    void EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }
};

template<class... Ts>
class EventCallbackT : public XentraMulticastDelegate
{
public:
    void Invoke(Ts... arguments)
    {
        void* args[] = {ArgumentSlot(arguments)...};
        InvokeCallbackChain(this, args);
    }
    XentraIAsyncResult* BeginInvoke(Ts... arguments, XentraAsyncCallback* callback, XentraObject* state)
    {
        return XentraBeginInvoke(this, callback, state, arguments...);
    }
    void EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }
};

// The name of a generic instance as the runtime writes it: "Name`2<A,B>".
template<class... Ts>
std::string GenericInstanceName(const char* definition)
{
    std::string name = std::string(definition) + "`" + std::to_string(sizeof...(Ts)) + "<";
    const char* separator = "";
    for (XentraClass* k : {XentraClassOf<Ts>::Get()...})
    {
        name += separator;
        name += k ? k->GetFullName().c_str() : "null";
        separator = ",";
    }
    return name + ">";
}

// Registers the callback type of the argument types once, in
// VelmoEngine.Events.
template<class... Ts>
void RegisterCallbackType(XentraImage* image)
{
    using Callback = EventCallbackT<Ts...>;
    if (XentraClassBinding<Callback>::klass)
        return;
    std::string name = GenericInstanceName<Ts...>("EventCallback");
    XentraClassBuilder<Callback, XentraMulticastDelegate>(image, "VelmoEngine.Events", name.c_str(), kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &Callback::Invoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("BeginInvoke", &Callback::BeginInvoke, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("EndInvoke", &Callback::EndInvoke, kXentraMethodPublic | kXentraMethodVirtual);
}

// ---- calls -----------------------------------------------------------------------

class ListenerCall : public XentraObject
{
public:
    // Runs the call with the event's arguments as objects.
    virtual void Invoke(XentraArray* args) = 0;
    // Bound to the method (System.IntPtr of the method record) on the target.
    virtual bool Matches(XentraObject* target, void* method) = 0;

    // Raises System.ArgumentNullException for a null target or method.
    static void CheckTargetAndMethod(XentraObject* target, const XentraMethod* method);
    // True for a static method or a target that is no engine object; false
    // for a destroyed engine object.
    static bool CanInvoke(XentraDelegate* callback);
    // Null or an instance of the class passes; otherwise
    // System.ArgumentException.
    static void CheckArgument(XentraObject* argument, XentraClass* expected);
    // The callback's target and method equal the given ones.
    static bool CallbackMatches(XentraDelegate* callback, XentraObject* target, const XentraMethod* method);
};

// Binds the method to the target as a callback of the class; a bound value
// of another class raises System.InvalidCastException.
XentraDelegate* BindCallback(XentraClass* callbackClass, XentraObject* target, const XentraMethod* method);
// The callback with another one combined in (add) or taken out, stored with
// a compare-and-swap that retries when another writer came in between.
void ChangeCallback(XentraDelegate** slot, XentraDelegate* change, bool add, XentraClass* callbackClass);

class CallbackCall : public ListenerCall
{
public:
    EventCallback* m_Callback;

    static CallbackCall* Create(XentraObject* target, const XentraMethod* method);
    static CallbackCall* Create(EventCallback* callback);
    void ConstructWithMethod(XentraObject* target, void* method);
    void ConstructWithCallback(EventCallback* callback);
    void AddCallback(EventCallback* callback);
    void RemoveCallback(EventCallback* callback);
    void InvokeNoArguments();
    void Invoke(XentraArray* args) override;
    bool Matches(XentraObject* target, void* method) override;
};

template<class T0>
class CallbackCall1 : public ListenerCall
{
public:
    typedef EventCallbackT<T0> Callback;
    Callback* m_Callback;

    static CallbackCall1* Create(XentraObject* target, const XentraMethod* method)
    {
        CallbackCall1* call = static_cast<CallbackCall1*>(NewInitialized(XentraClassBinding<CallbackCall1>::klass));
        call->ConstructWithMethod(target, const_cast<XentraMethod*>(method));
        return call;
    }
    static CallbackCall1* Create(Callback* callback)
    {
        CallbackCall1* call = static_cast<CallbackCall1*>(NewInitialized(XentraClassBinding<CallbackCall1>::klass));
        call->ConstructWithCallback(callback);
        return call;
    }
    void ConstructWithMethod(XentraObject* target, void* method)
    {
        const XentraMethod* m = static_cast<const XentraMethod*>(method);
        CheckTargetAndMethod(target, m);
        AddCallback(static_cast<Callback*>(BindCallback(XentraClassBinding<Callback>::klass, target, m)));
    }
    void ConstructWithCallback(Callback* callback) { AddCallback(callback); }
    void AddCallback(Callback* callback)
    {
        ChangeCallback(reinterpret_cast<XentraDelegate**>(&m_Callback), callback, true, XentraClassBinding<Callback>::klass);
    }
    void RemoveCallback(Callback* callback)
    {
        ChangeCallback(reinterpret_cast<XentraDelegate**>(&m_Callback), callback, false, XentraClassBinding<Callback>::klass);
    }
    virtual void InvokeTyped(T0 argument)
    {
        if (CanInvoke(m_Callback))
            m_Callback->Invoke(argument);
    }
    void Invoke(XentraArray* args) override
    {
        if (NotNull(args)->GetLength() != 1)
            RaiseArgumentCount();
        XentraObject* element = static_cast<XentraObject**>(args->GetElements())[0];
        CheckArgument(element, XentraClassOf<T0>::Get());
        if (CanInvoke(m_Callback))
            m_Callback->Invoke(UnboxArgument<T0>(element));
    }
    bool Matches(XentraObject* target, void* method) override
    {
        return CallbackMatches(m_Callback, target, static_cast<const XentraMethod*>(method));
    }
};

// Passes its stored argument whatever it is invoked with.
template<class T0>
class FixedArgumentCall : public CallbackCall1<T0>
{
public:
    T0 m_FixedArg;

    static FixedArgumentCall* Create(Object* target, const XentraMethod* method, T0 argument)
    {
        FixedArgumentCall* call = static_cast<FixedArgumentCall*>(NewInitialized(XentraClassBinding<FixedArgumentCall>::klass));
        call->Construct(target, const_cast<XentraMethod*>(method), argument);
        return call;
    }
    void Construct(Object* target, void* method, T0 argument)
    {
        CallbackCall1<T0>::ConstructWithMethod(target, method);
        m_FixedArg = argument;
    }
    void InvokeTyped(T0) override { CallbackCall1<T0>::InvokeTyped(m_FixedArg); }
    void Invoke(XentraArray*) override { CallbackCall1<T0>::InvokeTyped(m_FixedArg); }
};

// The engine-object argument form, whose argument class is chosen when a
// stored listener is built: the method takes that class (or a base of it),
// and the stored argument is an instance of it or null.
class ObjectArgumentCall : public FixedArgumentCall<Object*>
{
public:
    static ObjectArgumentCall* Create(Object* target, const XentraMethod* method, XentraClass* argumentClass, Object* argument);
};

// Two to four arguments.
template<class... Ts>
class CallbackCallN : public ListenerCall
{
public:
    typedef EventCallbackT<Ts...> Callback;
    Callback* m_Callback;

    static CallbackCallN* Create(XentraObject* target, const XentraMethod* method)
    {
        CallbackCallN* call = static_cast<CallbackCallN*>(NewInitialized(XentraClassBinding<CallbackCallN>::klass));
        call->ConstructWithMethod(target, const_cast<XentraMethod*>(method));
        return call;
    }
    static CallbackCallN* Create(Callback* callback)
    {
        CallbackCallN* call = static_cast<CallbackCallN*>(NewInitialized(XentraClassBinding<CallbackCallN>::klass));
        call->m_Callback = callback;
        return call;
    }
    void ConstructWithMethod(XentraObject* target, void* method)
    {
        const XentraMethod* m = static_cast<const XentraMethod*>(method);
        CheckTargetAndMethod(target, m);
        m_Callback = static_cast<Callback*>(BindCallback(XentraClassBinding<Callback>::klass, target, m));
    }
    virtual void InvokeTyped(Ts... arguments)
    {
        if (CanInvoke(m_Callback))
            m_Callback->Invoke(arguments...);
    }
    void Invoke(XentraArray* args) override
    {
        constexpr uint32_t n = sizeof...(Ts);
        if (NotNull(args)->GetLength() != n)
            RaiseArgumentCount();
        XentraObject** elements = static_cast<XentraObject**>(args->GetElements());
        XentraClass* classes[] = {XentraClassOf<Ts>::Get()...};
        for (uint32_t i = 0; i < n; ++i)
            CheckArgument(elements[i], classes[i]);
        if (!CanInvoke(m_Callback))
            return;
        InvokeUnboxed(elements, std::index_sequence_for<Ts...>{});
    }
    bool Matches(XentraObject* target, void* method) override
    {
        return CallbackMatches(m_Callback, target, static_cast<const XentraMethod*>(method));
    }

private:
    template<size_t... I>
    void InvokeUnboxed(XentraObject** elements, std::index_sequence<I...>)
    {
        // Converted in position order before the call.
        std::tuple<Ts...> values{UnboxArgument<Ts>(elements[I])...};
        m_Callback->Invoke(std::get<I>(values)...);
    }
};

// The persistent calls, the runtime calls and the list an invoke walks.
class ListenerCallList : public XentraObject
{
public:
    XentraListRef<ListenerCall*> m_FromPersistent;
    XentraListRef<ListenerCall*> m_FromRuntime;
    XentraListRef<ListenerCall*> m_Executing;
    bool m_ExecutingStale = true;

    void Construct();
    void AddPersistentCall(ListenerCall* call);
    void AddRuntimeCall(ListenerCall* call);
    void RemoveRuntimeCalls(XentraObject* target, void* method);
    void ClearPersistentCalls();
    XentraListRef<ListenerCall*> PrepareExecutingList();
};

// ---- stored records ---------------------------------------------------------

class ListenerArguments : public XentraObject
{
public:
    Object* m_ObjectArg;
    XentraString* m_ObjectArgTypeName;
    int32_t m_IntArg;
    float m_FloatArg;
    XentraString* m_StringArg;
    bool m_BoolArg;

    Object* get_objectArgument() { return m_ObjectArg; }
    XentraString* get_objectArgumentTypeName() { return m_ObjectArgTypeName; }
    int32_t get_intArgument() { return m_IntArg; }
    float get_floatArgument() { return m_FloatArg; }
    XentraString* get_stringArgument() { return m_StringArg; }
    bool get_boolArgument() { return m_BoolArg; }
    void TidyTypeName();
    void OnBeforeSerialize() { TidyTypeName(); }
    void OnAfterDeserialize() { TidyTypeName(); }
};

class PersistentListener : public XentraObject
{
public:
    Object* m_TargetObject;
    XentraString* m_Method;
    ListenerMode m_ListenerMode;
    ListenerArguments* m_ListenerArguments;
    ListenerState m_ListenerState = ListenerState::OnByDefault;

    void Construct();
    Object* get_target() { return m_TargetObject; }
    XentraString* get_methodName() { return m_Method; }
    ListenerMode get_mode() { return m_ListenerMode; }
    ListenerArguments* get_arguments() { return m_ListenerArguments; }
    bool IsComplete();
    ListenerCall* CreateRuntimeCall(VelmoEventBase* event);
    static ListenerCall* CreateObjectArgumentCall(Object* target, void* method, ListenerArguments* arguments);
};

class PersistentListenerGroup : public XentraObject
{
public:
    XentraListRef<PersistentListener*> m_Entries;

    void Construct();
    void BuildCalls(ListenerCallList* calls, VelmoEventBase* event);
};

// ---- events --------------------------------------------------------------------

class VelmoEventBase : public XentraObject
{
public:
    ListenerCallList* m_CallList;
    PersistentListenerGroup* m_PersistentGroup;
    XentraString* m_EventTypeName;
    bool m_PersistentStale = true;

    void Construct();
    // The method of a stored listener in mode 0: one taking the event's own
    // argument types.
    virtual void* FindEventMethod(XentraString* name, XentraObject* target) = 0;
    virtual ListenerCall* CreateEventCall(XentraObject* target, void* method) = 0;

    void AddRuntimeCall(ListenerCall* call);
    void RemoveRuntimeCalls(XentraObject* target, void* method);
    XentraListRef<ListenerCall*> CollectCalls();
    void RebuildPersistentCalls();
    void MarkPersistentCallsDirty();
    void* FindListenerMethod(PersistentListener* listener);
    void* FindMethodForMode(XentraString* name, XentraObject* target, ListenerMode mode, XentraReflectionType* argumentType);
    // An instance method of the target's class or a base (public or not)
    // taking the types, whose parameters are primitive exactly where the
    // requested types are.
    static void* FindValidMethod(XentraObject* target, XentraString* name, XentraArray* types);
    static const XentraMethod* FindValidMethod(XentraObject* target, const char* name, XentraClass* const* types, int count);
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    XentraString* ToString();

    // The typed forms' registration hands them the bound method lookups.
    template<class... Ts>
    void* FindMethodTaking(XentraString* name, XentraObject* target)
    {
        XentraClass* types[] = {XentraClassOf<Ts>::Get()..., nullptr};
        return const_cast<XentraMethod*>(FindValidMethod(target, NameText(name).c_str(), types, sizeof...(Ts)));
    }
    static core::string NameText(XentraString* name);
};

// A class type resolved from a stored type name: first with the core
// module's assembly appended when the name carries no assembly, then as it
// stands; null when neither resolves.
XentraClass* ResolveStoredTypeName(const core::string& name);

class VelmoEvent : public VelmoEventBase
{
public:
    XentraArrayRef<XentraObject*> m_InvokeArgs;

    // A new event with its constructors run.
    static VelmoEvent* New();
    void Construct() { m_InvokeArgs.array = nullptr; }
    void AddListener(EventCallback* callback) { AddRuntimeCall(CreateCallbackCall(callback)); }
    void RemoveListener(EventCallback* callback);
    static CallbackCall* CreateCallbackCall(EventCallback* callback) { return CallbackCall::Create(callback); }
    void Invoke();
    void* FindEventMethod(XentraString* name, XentraObject* target) override { return FindMethodTaking<>(name, target); }
    ListenerCall* CreateEventCall(XentraObject* target, void* method) override
    {
        return CallbackCall::Create(target, static_cast<const XentraMethod*>(method));
    }
};

template<class T0>
class VelmoEvent1 : public VelmoEventBase
{
public:
    typedef EventCallbackT<T0> Callback;
    XentraArrayRef<XentraObject*> m_InvokeArgs;

    void Construct() { m_InvokeArgs.array = nullptr; }
    void AddListener(Callback* callback) { AddRuntimeCall(CreateCallbackCall(callback)); }
    void RemoveListener(Callback* callback)
    {
        NotNull(callback);
        RemoveRuntimeCalls(callback->target, LastMethod(callback));
    }
    static CallbackCall1<T0>* CreateCallbackCall(Callback* callback) { return CallbackCall1<T0>::Create(callback); }
    void Invoke(T0 argument)
    {
        XentraListRef<ListenerCall*> calls = CollectCalls();
        for (int32_t i = 0; i < calls.Count(); ++i)
        {
            ListenerCall* call = calls.At(i);
            if (xentra_object_isinst(call, XentraClassBinding<CallbackCall1<T0> >::klass))
                static_cast<CallbackCall1<T0>*>(call)->InvokeTyped(argument);
            else if (xentra_object_isinst(call, XentraClassBinding<CallbackCall>::klass))
                static_cast<CallbackCall*>(call)->InvokeNoArguments();
            else
            {
                if (!m_InvokeArgs)
                    m_InvokeArgs.array = xentra_array_new(xentra_core_classes().object, 1);
                static_cast<XentraObject**>(m_InvokeArgs.array->GetElements())[0] = BoxArgument<T0>(argument);
                call->Invoke(m_InvokeArgs.array);
            }
        }
    }
    void* FindEventMethod(XentraString* name, XentraObject* target) override { return FindMethodTaking<T0>(name, target); }
    ListenerCall* CreateEventCall(XentraObject* target, void* method) override
    {
        return CallbackCall1<T0>::Create(target, static_cast<const XentraMethod*>(method));
    }
    static void* LastMethod(XentraDelegate* callback);
};

template<class... Ts>
class VelmoEventN : public VelmoEventBase
{
public:
    typedef EventCallbackT<Ts...> Callback;
    XentraArrayRef<XentraObject*> m_InvokeArgs;

    void Construct() { m_InvokeArgs.array = nullptr; }
    void* FindEventMethod(XentraString* name, XentraObject* target) override { return FindMethodTaking<Ts...>(name, target); }
    ListenerCall* CreateEventCall(XentraObject* target, void* method) override
    {
        return CallbackCallN<Ts...>::Create(target, static_cast<const XentraMethod*>(method));
    }
    // Only the two-argument form invokes; the wider ones are base classes
    // whose stored listeners are built through the base.
    void Invoke(Ts... arguments)
    {
        static_assert(sizeof...(Ts) == 2, "only two-argument events invoke");
        XentraListRef<ListenerCall*> calls = CollectCalls();
        for (int32_t i = 0; i < calls.Count(); ++i)
        {
            ListenerCall* call = calls.At(i);
            if (xentra_object_isinst(call, XentraClassBinding<CallbackCallN<Ts...> >::klass))
                static_cast<CallbackCallN<Ts...>*>(call)->InvokeTyped(arguments...);
            else if (xentra_object_isinst(call, XentraClassBinding<CallbackCall>::klass))
                static_cast<CallbackCall*>(call)->InvokeNoArguments();
            else
            {
                if (!m_InvokeArgs)
                    m_InvokeArgs.array = xentra_array_new(xentra_core_classes().object, sizeof...(Ts));
                XentraObject* boxed[] = {BoxArgument<Ts>(arguments)...};
                for (size_t k = 0; k < sizeof...(Ts); ++k)
                    static_cast<XentraObject**>(m_InvokeArgs.array->GetElements())[k] = boxed[k];
                call->Invoke(m_InvokeArgs.array);
            }
        }
    }
};

const XentraMethod* CallbackLastMethod(XentraDelegate* callback);
template<class T0>
void* VelmoEvent1<T0>::LastMethod(XentraDelegate* callback)
{
    return const_cast<XentraMethod*>(CallbackLastMethod(callback));
}

// A new event of a registered event class (or a class derived from one)
// with its constructors run.
template<class E>
E* NewEvent()
{
    return static_cast<E*>(NewInitialized(XentraClassBinding<E>::klass));
}

void RegisterEventClasses(XentraImage* image);
} // namespace Events
} // namespace VelmoEngine
