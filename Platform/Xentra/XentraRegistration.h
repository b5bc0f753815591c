#pragma once
// Registration of managed classes written in C++.
//
//   class Mover : public XentraObject
//   {
//   public:
//       float speed = 2.0f;
//       void Step(int32_t n);
//       static int32_t Twice(int32_t v);
//   };
//
//   XentraClassBuilder<Mover, XentraObject>(image, "Game", "Mover")
//       .Field("speed", &Mover::speed)
//       .Method("Step", &Mover::Step)
//       .Method("Twice", &Mover::Twice);
//
// The builder records the names, the parent (the C++ base's class), the
// fields in declaration order with offsets and types, and the methods with
// their parameter and return types and an invoker made from the function's
// signature. Value types (plain structs) and enums use the same builder
// without a base; their field offsets count from the boxed object's start.

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"

// The class registered for a C++ type; null until its registration ran.
template<class T>
struct XentraClassBinding
{
    static inline XentraClass* klass = nullptr;
};

// Typed references to arrays and lists, for fields, parameters and results
// of managed classes: one pointer each, so they sit in objects, on the stack
// and in signatures exactly like the array or list pointer they hold.
template<class T>
struct XentraArrayRef
{
    typedef XentraArray Raw;
    XentraArray* array = nullptr;

    XentraArray* Get() const { return array; }
    explicit operator bool() const { return array != nullptr; }
    uint32_t Length() const { return array ? array->GetLength() : 0; }
    T* Data() const { return static_cast<T*>(array->GetElements()); }
    // Raises System.IndexOutOfRangeException outside the array and
    // System.NullReferenceException for a null array.
    T& At(int32_t index) const
    {
        if (!array)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
        if (index < 0 || static_cast<uint32_t>(index) >= array->GetLength())
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().indexOutOfRangeException,
                                                                   "Index was outside the bounds of the array."));
        return Data()[index];
    }
};

template<class T>
struct XentraListRef
{
    typedef XentraList Raw;
    XentraList* list = nullptr;

    XentraList* Get() const { return list; }
    explicit operator bool() const { return list != nullptr; }
    int32_t Count() const { return list ? list->size : 0; }
    T& At(int32_t index) const
    {
        if (!list)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
        if (index < 0 || index >= list->size)
            xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().argumentOutOfRangeException,
                                                                   "Index was out of range."));
        return static_cast<T*>(list->items->GetElements())[index];
    }
    // With room left, a reference or a number goes in here as the runtime's
    // add puts it (the item, the count, the version): a managed list of T
    // holds elements of T's size, so the add asks no class. Everything
    // else (growth, other values) goes through the runtime's add.
    bool Add(const T& value) const
    {
        if constexpr (std::is_pointer_v<T> || std::is_arithmetic_v<T>)
        {
            XentraArray* items = list ? list->items : nullptr;
            if (__builtin_expect(items && static_cast<uint32_t>(list->size) < items->GetLength(), 1))
            {
                static_cast<T*>(items->GetElements())[list->size] = value;
                ++list->size;
                ++list->version;
                return true;
            }
        }
        return list && xentra_list_add(list, &value);
    }
};

template<class T>
struct XentraIsManagedRef : std::false_type
{
};
template<class T>
struct XentraIsManagedRef<XentraArrayRef<T> > : std::true_type
{
};
template<class T>
struct XentraIsManagedRef<XentraListRef<T> > : std::true_type
{
};

// ---- C++ type to managed class ---------------------------------------------

template<class T>
struct XentraClassOf
{
    static XentraClass* Get() { return XentraClassBinding<std::remove_cv_t<T> >::klass; }
};
template<class T>
struct XentraClassOf<T*>
{
    static XentraClass* Get() { return XentraClassOf<T>::Get(); }
};
template<class T>
struct XentraClassOf<XentraArrayRef<T> >
{
    static XentraClass* Get()
    {
        XentraClass* e = XentraClassOf<T>::Get();
        return e ? xentra_array_class_get(e, 1) : nullptr;
    }
};
template<class T>
struct XentraClassOf<XentraListRef<T> >
{
    static XentraClass* Get()
    {
        XentraClass* e = XentraClassOf<T>::Get();
        return e ? xentra_list_class_get(e) : nullptr;
    }
};

template<class T>
constexpr bool kXentraIsObjectPointer =
    std::is_pointer_v<T> && std::is_base_of_v<XentraObject, std::remove_cv_t<std::remove_pointer_t<T> > >;

void XentraReportUnregisteredType(const char* owner, const char* member);
// A member whose type is not registered yet (a class registered later in
// the same assembly): complete() finishes it and answers whether the type
// is there now. It is tried again whenever a class is bound; what is still
// open when its assembly's registration ends is reported as unregistered.
void XentraDeferMember(const char* owner, const char* member, std::function<bool()> complete);
// Reports the members still open and forgets them (at the end of an
// assembly's registration).
void XentraReportOpenMembers();

// A C++ type's signature type (XentraTypeOf), as a plain function: members
// carry their types as tables of these, so that adding a member, or
// deferring it, is one compiled function for every member of every class
// rather than a template instantiated per signature in each source.
typedef const XentraType* (*XentraTypeGetter)();

// What adding one method needs, its C++ types read from types[0] (the
// result) and types[1..parameterCount] (the parameters).
struct XentraMethodRecord
{
    const char* name = nullptr;
    uint16_t flags = 0;
    const XentraTypeGetter* types = nullptr;
    int parameterCount = 0;
    XentraInvoker invoker = nullptr;
    alignas(8) unsigned char function[XentraMethod::kFunctionStorageSize] = {};
    size_t functionSize = 0;
    // Set on the method (a per-frame message) when useDirectCall is.
    bool useDirectCall = false;
    XentraDirectCall directCall = nullptr;
};

// The method, or null (its addition deferred) while a type of its
// signature is not registered.
XentraMethod* XentraAddMethodOrDefer(XentraClass* owner, const XentraMethodRecord& record);
// The field, its type filled in later when not registered yet. A value
// type's field notes whether the value type holds references.
XentraField* XentraAddFieldOrDefer(XentraClass* owner, const char* name, XentraTypeGetter type, int32_t offset,
                                   uint16_t flags, bool ownerIsValueType);
XentraField* XentraAddStaticFieldOrDefer(XentraClass* owner, const char* name, XentraTypeGetter type, void* address,
                                         uint16_t flags);

// The signature type of a C++ parameter, field or result type: object
// pointers by value; references, pointers to values and pointers to object
// pointers by reference; void* as System.IntPtr.
template<class A>
const XentraType* XentraTypeOf()
{
    using T = std::remove_cv_t<std::remove_reference_t<A> >;
    XentraClass* k = nullptr;
    bool byRef = std::is_reference_v<A>;
    if constexpr (std::is_void_v<T>)
        k = xentra_core_classes().voidClass;
    else if constexpr (std::is_same_v<T, void*> || std::is_same_v<T, const void*>)
        k = xentra_core_classes().intPtr;
    else if constexpr (kXentraIsObjectPointer<T> || XentraIsManagedRef<T>::value)
        k = XentraClassOf<T>::Get();
    else if constexpr (std::is_pointer_v<T>)
    {
        k = XentraClassOf<std::remove_pointer_t<T> >::Get();
        byRef = true;
    }
    else
        k = XentraClassOf<T>::Get();
    if (!k)
        return nullptr;
    return byRef ? k->GetByRefType() : k->GetType();
}

// The method's own C++ function, when it is a static method whose managed
// signature is exactly F's (result and every parameter): callers that found
// an optional method by its parameter classes call it without boxing its
// arguments or result. Null for any other method.
template<class F>
struct XentraStaticFunction;
template<class R, class... A>
struct XentraStaticFunction<R (*)(A...)>
{
    typedef R (*Function)(A...);
    static Function Of(const XentraMethod* method)
    {
        if (!method || !method->IsStatic() || method->GetParameterCount() != static_cast<int>(sizeof...(A)))
            return nullptr;
        auto same = [](const XentraType* a, const XentraType* b) { return a && b && a->klass == b->klass && a->byRef == b->byRef; };
        const XentraType* expected[sizeof...(A) + 1] = {XentraTypeOf<A>()..., nullptr};
        for (int i = 0; i < static_cast<int>(sizeof...(A)); ++i)
            if (!same(expected[i], method->GetParameterType(i)))
                return nullptr;
        if (!same(XentraTypeOf<R>(), method->GetReturnType()))
            return nullptr;
        Function f;
        std::memcpy(static_cast<void*>(&f), method->GetFunctionStorage(), sizeof(f));
        return f;
    }
};

// ---- argument and result marshalling ---------------------------------------

template<class A>
decltype(auto) XentraArg(void* p)
{
    using T = std::remove_cv_t<std::remove_reference_t<A> >;
    if constexpr (std::is_lvalue_reference_v<A>)
        return *static_cast<T*>(p);
    else if constexpr (std::is_same_v<T, void*> || std::is_same_v<T, const void*>)
        return *static_cast<T*>(p); // System.IntPtr by value: the slot holds the pointer
    else if constexpr (kXentraIsObjectPointer<T>)
        return static_cast<T>(static_cast<XentraObject*>(p));
    else if constexpr (XentraIsManagedRef<T>::value)
    {
        T ref;
        ref = T{static_cast<typename T::Raw*>(static_cast<XentraObject*>(p))};
        return ref;
    }
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(p);
    else if constexpr (std::is_same_v<T, bool>)
        return *static_cast<const uint8_t*>(p) != 0;
    else if constexpr (std::is_enum_v<T>)
    {
        std::underlying_type_t<T> v;
        std::memcpy(&v, p, sizeof(v));
        return static_cast<T>(v);
    }
    else
        return T(*static_cast<const T*>(p));
}

template<class R>
XentraObject* XentraBoxResult(R&& value)
{
    using T = std::remove_cv_t<std::remove_reference_t<R> >;
    if constexpr (kXentraIsObjectPointer<T>)
        return static_cast<XentraObject*>(value);
    else if constexpr (XentraIsManagedRef<T>::value)
        return value.Get();
    else if constexpr (std::is_same_v<T, void*> || std::is_same_v<T, const void*>)
    {
        const void* copy = value;
        return xentra_value_box(xentra_core_classes().intPtr, &copy);
    }
    else
    {
        T copy = value;
        return xentra_value_box(XentraClassOf<T>::Get(), &copy);
    }
}

template<class F>
F XentraLoadFunction(const XentraMethod* method)
{
    static_assert(sizeof(F) <= XentraMethod::kFunctionStorageSize, "function pointer storage");
    F f;
    std::memcpy(static_cast<void*>(&f), method->GetFunctionStorage(), sizeof(F));
    return f;
}

// The plain function behind a pointer to a member function, when calling it
// needs neither virtual dispatch nor an adjustment of the target: read from
// the C++ ABI's form of the pointer (the function's address, odd for a
// virtual function, then the adjustment of the target), and called, as the
// ABI passes the target of a member function, with the target as its first
// argument. Null for every other pointer, and where that form differs.
template<class F>
XentraDirectCall XentraDirectCallOf(F fn)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static_assert(sizeof(F) == 2 * sizeof(uintptr_t), "a member function pointer of two words");
    uintptr_t words[2];
    std::memcpy(words, static_cast<const void*>(&fn), sizeof(words));
    if (words[0] == 0 || (words[0] & 1) != 0 || words[1] != 0)
        return nullptr;
    return reinterpret_cast<XentraDirectCall>(words[0]);
#else
    (void)fn;
    return nullptr;
#endif
}

template<class C, class F, class R, class... A>
struct XentraMemberInvoker
{
    template<size_t... I>
    static XentraObject* Call(const XentraMethod* m, void* target, void** args, std::index_sequence<I...>)
    {
        F fn = XentraLoadFunction<F>(m);
        C* self = static_cast<C*>(target);
        if constexpr (std::is_void_v<R>)
        {
            (self->*fn)(XentraArg<A>(args[I])...);
            return nullptr;
        }
        else
            return XentraBoxResult<R>((self->*fn)(XentraArg<A>(args[I])...));
    }
    static XentraObject* Invoke(const XentraMethod* m, void* target, void** args)
    {
        return Call(m, target, args, std::index_sequence_for<A...>());
    }
};

template<class R, class... A>
struct XentraStaticInvoker
{
    typedef R (*F)(A...);
    template<size_t... I>
    static XentraObject* Call(const XentraMethod* m, void** args, std::index_sequence<I...>)
    {
        F fn = XentraLoadFunction<F>(m);
        if constexpr (std::is_void_v<R>)
        {
            fn(XentraArg<A>(args[I])...);
            return nullptr;
        }
        else
            return XentraBoxResult<R>(fn(XentraArg<A>(args[I])...));
    }
    static XentraObject* Invoke(const XentraMethod* m, void* target, void** args)
    {
        return Call(m, args, std::index_sequence_for<A...>());
    }
};

template<class R, class S, class... A>
struct XentraSelfInvoker
{
    typedef R (*F)(S*, A...);
    template<size_t... I>
    static XentraObject* Call(const XentraMethod* m, void* target, void** args, std::index_sequence<I...>)
    {
        F fn = XentraLoadFunction<F>(m);
        S* self = static_cast<S*>(target);
        if constexpr (std::is_void_v<R>)
        {
            fn(self, XentraArg<A>(args[I])...);
            return nullptr;
        }
        else
            return XentraBoxResult<R>(fn(self, XentraArg<A>(args[I])...));
    }
    static XentraObject* Invoke(const XentraMethod* m, void* target, void** args)
    {
        return Call(m, target, args, std::index_sequence_for<A...>());
    }
};

// ---- construction and finalization -----------------------------------------

// The header-only object that boxes values.
class XentraObjectShell : public XentraObject
{
};


template<class T>
void XentraConstruct(void* memory)
{
    if constexpr (std::is_abstract_v<T>)
        static_assert(!std::is_abstract_v<T>, "abstract classes are not constructed");
    else if constexpr (std::is_base_of_v<XentraObject, T>)
        ::new (memory) T();
    else
        ::new (memory) XentraObjectShell();
}

void XentraRunManagedFinalizer(XentraObject* object);

template<class T>
void XentraFinalizeObject(XentraObject* object)
{
    XentraRunManagedFinalizer(object);
    // Each class registers its own finalizer, so T is the object's own
    // native class: destroyed as exactly that, without a virtual call.
    static_cast<T*>(object)->T::~T();
}

template<class T>
constexpr bool XentraNeedsFinalizer()
{
    if constexpr (!std::is_base_of_v<XentraObject, T>)
        return false;
    else
        return !std::is_trivially_destructible_v<T> ||
               !std::is_same_v<decltype(&T::Finalize), void (XentraObject::*)()>;
}

// ---- the builder -----------------------------------------------------------

void XentraBindClass(XentraClass** binding, XentraClass* klass);
// The class implements the interface through the virtual functions of its
// C++ base: each of the interface's methods, bound as the base binds it.
void XentraImplementThroughBase(XentraClass* klass, XentraClass* interface);
XentraClass* XentraClassCreateChecked(const XentraClass::Desc& desc);

template<class T, class Base = void>
class XentraClassBuilder
{
    static constexpr bool kIsObject = std::is_base_of_v<XentraObject, T>;
    static constexpr bool kIsEnum = std::is_enum_v<T>;
    static constexpr int32_t kHeader = 16;

public:
    // A new class. The managed parent is the C++ base's class unless parent
    // is given (for a managed parent without a C++ type of its own).
    XentraClassBuilder(XentraImage* image, const char* nameSpace, const char* name, uint32_t flags = kXentraTypeAttrPublic,
                       uint8_t typeCode = 0, XentraClass* parent = nullptr)
    {
        static_assert(!kIsObject || std::is_void_v<Base> || std::is_base_of_v<Base, T>,
                      "a managed class names its C++ base");
        const XentraCoreClasses& core = xentra_core_classes();
        XentraClass::Desc d = {};
        d.image = image;
        d.nameSpace = nameSpace;
        d.name = name;
        d.flags = flags;
        if constexpr (kIsObject)
        {
            if constexpr (!std::is_void_v<Base> && !std::is_same_v<Base, T>)
                d.parent = XentraClassOf<Base>::Get();
            if (parent)
                d.parent = parent;
            d.instanceSize = static_cast<int32_t>(sizeof(T));
            d.typeCode = typeCode ? typeCode : static_cast<uint8_t>(kXentraTypeClass);
            if constexpr (!std::is_abstract_v<T>)
                d.construct = &XentraConstruct<T>;
            if (flags & kXentraTypeAttrInterface)
                d.parent = nullptr;
            else if (d.parent && d.parent->IsInterface())
            {
                // A C++ base that stands for an interface: the managed parent is
                // the interface's own parent, and the interface's methods are
                // implemented through the base's virtual functions.
                m_Interface = d.parent;
                d.parent = core.object;
            }
            if constexpr (XentraNeedsFinalizer<T>())
                d.finalize = &XentraFinalizeObject<T>;
        }
        else
        {
            d.parent = kIsEnum ? core.enumClass : core.valueType;
            d.instanceSize = kHeader + static_cast<int32_t>(std::is_empty_v<T> ? 0 : sizeof(T));
            d.typeCode = typeCode ? typeCode : static_cast<uint8_t>(kXentraTypeValueType);
            d.isValueType = true;
            d.construct = &XentraConstruct<T>;
            d.flags |= kXentraTypeAttrSealed;
        }
        m_Class = XentraClassCreateChecked(d);
        if (!m_Class)
            return;
        XentraBindClass(&XentraClassBinding<T>::klass, m_Class);
        if (m_Interface)
            XentraImplementThroughBase(m_Class, m_Interface);
        if constexpr (kIsEnum)
        {
            using U = std::underlying_type_t<T>;
            m_Class->SetEnumBase(XentraClassOf<U>::Get());
            m_Class->SetHasReferences(false);
            m_Class->AddField("value__", XentraTypeOf<U>(), kHeader, kXentraFieldPublic | kXentraFieldSpecialName | kXentraFieldRTSpecialName);
        }
        else if constexpr (!kIsObject)
            m_Class->SetHasReferences(false); // set again by reference fields
    }

    // More members for a class registered before.
    explicit XentraClassBuilder(XentraClass* existing) : m_Class(existing) {}

    XentraClass* Get() const { return m_Class; }
    operator XentraClass*() const { return m_Class; }

    // An instance field, public unless flags say otherwise.
    template<class C, class F>
    XentraClassBuilder& Field(const char* name, F C::*member, uint16_t flags = kXentraFieldPublic)
    {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "field of the class or a base");
        static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
        if (!m_Class)
            return *this;
        ptrdiff_t offset;
        std::memcpy(&offset, &member, sizeof(offset));
        int32_t at = static_cast<int32_t>(offset) + (kIsObject ? 0 : kHeader);
        m_LastField = XentraAddFieldOrDefer(m_Class, name, &XentraTypeOf<F>, at, flags, !kIsObject);
        return *this;
    }

    // A static field kept in C++ static storage (scanned by the collector).
    template<class F>
    XentraClassBuilder& StaticField(const char* name, F* address, uint16_t flags = kXentraFieldPublic)
    {
        if (!m_Class)
            return *this;
        m_LastField = XentraAddStaticFieldOrDefer(m_Class, name, &XentraTypeOf<F>, address, flags);
        return *this;
    }

    // A named constant of an enum (or a literal of any class).
    XentraClassBuilder& Value(const char* name, T value)
    {
        if constexpr (kIsEnum)
        {
            if (m_Class)
                m_LastField = m_Class->AddLiteral(name, m_Class->GetType(), static_cast<int64_t>(value));
        }
        return *this;
    }

    // Instance methods of the class or a base, const or not.
    template<class C, class R, class... A>
    XentraClassBuilder& Method(const char* name, R (C::*fn)(A...), uint16_t flags = kXentraMethodPublic)
    {
        typedef R (C::*F)(A...);
        return AddMember<F, R, A...>(name, fn, &XentraMemberInvoker<C, F, R, A...>::Invoke, flags);
    }
    template<class C, class R, class... A>
    XentraClassBuilder& Method(const char* name, R (C::*fn)(A...) const, uint16_t flags = kXentraMethodPublic)
    {
        typedef R (C::*F)(A...) const;
        return AddMember<F, R, A...>(name, fn, &XentraMemberInvoker<const C, F, R, A...>::Invoke, flags);
    }
    // Static methods: free functions or static member functions.
    template<class R, class... A>
    XentraClassBuilder& Method(const char* name, R (*fn)(A...), uint16_t flags = kXentraMethodPublic)
    {
        typedef R (*F)(A...);
        return AddMember<F, R, A...>(name, fn, &XentraStaticInvoker<R, A...>::Invoke, flags | kXentraMethodStatic);
    }
    // An instance method bound to a free function that takes the target as
    // its first parameter.
    template<class R, class S, class... A>
    XentraClassBuilder& InstanceMethod(const char* name, R (*fn)(S*, A...), uint16_t flags = kXentraMethodPublic)
    {
        typedef R (*F)(S*, A...);
        return AddMember<F, R, A...>(name, fn, &XentraSelfInvoker<R, S, A...>::Invoke, static_cast<uint16_t>(flags & ~kXentraMethodStatic));
    }
    // A virtual method: calls through the C++ function dispatch virtually;
    // reflection resolves it to the override registered by derived classes.
    template<class Fn>
    XentraClassBuilder& VirtualMethod(const char* name, Fn fn)
    {
        return Method(name, fn, kXentraMethodPublic | kXentraMethodVirtual);
    }
    // The parameterless managed constructor (any member function taking no
    // arguments), run by xentra_runtime_object_init after the base's.
    template<class C>
    XentraClassBuilder& Constructor(void (C::*fn)())
    {
        return Method(".ctor", fn, kXentraMethodPublic | kXentraMethodSpecialName);
    }

    XentraClassBuilder& Implements(XentraClass* interface)
    {
        if (m_Class && interface)
            m_Class->AddInterface(interface);
        return *this;
    }
    XentraClassBuilder& NestedIn(XentraClass* outer)
    {
        if (m_Class && outer)
            m_Class->SetDeclaringType(outer);
        return *this;
    }
    // Attributes of the class, of the last field or of the last method.
    XentraClassBuilder& Attribute(XentraClass* attribute, XentraObject* instance = nullptr)
    {
        if (m_Class && attribute)
            m_Class->AddAttribute(attribute, instance);
        return *this;
    }
    XentraClassBuilder& FieldAttribute(XentraClass* attribute, XentraObject* instance = nullptr)
    {
        if (m_LastField && attribute)
            XentraClass::AddAttribute(m_LastField, attribute, instance);
        return *this;
    }
    XentraClassBuilder& MethodAttribute(XentraClass* attribute, XentraObject* instance = nullptr)
    {
        if (m_LastMethod && attribute)
            XentraClass::AddAttribute(m_LastMethod, attribute, instance);
        return *this;
    }

private:
    template<class F, class R, class... A>
    XentraClassBuilder& AddMember(const char* name, F fn, XentraInvoker invoker, uint16_t flags)
    {
        static_assert(sizeof(F) <= XentraMethod::kFunctionStorageSize, "function pointer storage");
        static constexpr XentraTypeGetter kTypes[] = {&XentraTypeOf<R>, &XentraTypeOf<A>...};
        if (!m_Class)
            return *this;
        XentraMethodRecord record;
        record.name = name;
        record.flags = flags;
        record.types = kTypes;
        record.parameterCount = static_cast<int>(sizeof...(A));
        record.invoker = invoker;
        std::memcpy(record.function, static_cast<const void*>(&fn), sizeof(fn));
        record.functionSize = sizeof(fn);
        // Per-frame messages (parameterless, returning nothing) are called
        // without the invoker when the member allows it.
        if constexpr (std::is_member_function_pointer_v<F> && std::is_void_v<R> && sizeof...(A) == 0)
        {
            record.useDirectCall = !(flags & kXentraMethodStatic);
            if (record.useDirectCall)
                record.directCall = XentraDirectCallOf(fn);
        }
        m_LastMethod = XentraAddMethodOrDefer(m_Class, record);
        return *this;
    }

    XentraClass* m_Class = nullptr;
    XentraClass* m_Interface = nullptr;
    XentraField* m_LastField = nullptr;
    XentraMethod* m_LastMethod = nullptr;
};

// A new object of a registered C++ class (its managed constructor not run).
template<class T>
T* xentra_new()
{
    return static_cast<T*>(xentra_object_new(XentraClassBinding<T>::klass));
}

// A new empty list of the element type (a registered class or value type);
// raises System.OutOfMemoryException when it cannot be made.
template<class T>
XentraListRef<T> xentra_list_new_of(int32_t capacity = 0)
{
    XentraClass* listClass = XentraClassOf<XentraListRef<T> >::Get();
    XentraList* list = listClass ? xentra_list_new(listClass, capacity) : nullptr;
    if (!list)
        xentra_raise_out_of_memory();
    return XentraListRef<T>{list};
}

// A new object of a registered C++ class (its managed constructor not run)
// whose list field holds a new empty list with room for capacity elements,
// made together; raises System.OutOfMemoryException when it cannot be made.
template<class T, class E>
T* xentra_new_with_list(XentraListRef<E> T::*field, int32_t capacity)
{
    static_assert(sizeof(field) == sizeof(ptrdiff_t), "data member pointers are offsets");
    ptrdiff_t offset;
    std::memcpy(&offset, &field, sizeof(offset));
    XentraClass* listClass = XentraClassOf<XentraListRef<E> >::Get();
    XentraObject* o = listClass ? xentra_object_new_with_list(XentraClassBinding<T>::klass, static_cast<int32_t>(offset), listClass, capacity) : nullptr;
    if (!o)
        xentra_raise_out_of_memory();
    return static_cast<T*>(o);
}
