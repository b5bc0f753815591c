// The core library: System.Object, strings, arrays, value types,
// exceptions, attributes, delegates, reflection types, enumerators and the
// generic list; text output and the stack are in XentraCorlibText.cpp.

#include <cstring>

#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCorlibCollections.h"
#include "Platform/Xentra/XentraCorlibExceptions.h"
#include "Platform/Xentra/XentraCulture.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraEncodings.h"
#include "Platform/Xentra/XentraRegex.h"
#include "Platform/Xentra/XentraUri.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraCorlibText.h"
#include "Platform/Xentra/XentraCorlibThreading.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Containers/HashMap.h"

namespace
{
// Defines the base classes that managed code builds on and the native functions behind their
// methods. XentraRegisterCorlib creates the classes, parents before children, and stores the ones
// the runtime refers to directly in the core table. The small functions ahead of it are bound
// there as method bodies and reach the table through Core(), mainly to pick the class of an
// exception to raise. The generic list is split: its definition carries the members that ignore
// the element type, and SetupListInstance adds the rest to an instance. Functions that raise or
// set up a list need the table entries they read to be filled in first.
class SystemException : public XentraException {};
// The exception types from here on add no members. Each exists as a separate C++ type so that the
// class builder, a template over the C++ type and its base, can give each its own managed class
// and parent.
class NullReferenceException : public SystemException {};
class InvalidOperationException : public SystemException {};
class IndexOutOfRangeException : public SystemException {};
class InvalidCastException : public SystemException {};
class NotSupportedException : public SystemException {};
class OutOfMemoryException : public SystemException {};
class MissingMethodException : public SystemException {};
class FormatException : public SystemException {};
class ArithmeticException : public SystemException {};
class OverflowException : public ArithmeticException {};
// Inherits paramName from XentraArgumentException, so get_ParamName also works on this type and on
// the next one.
class ArgumentNullException : public XentraArgumentException {};
class ArgumentOutOfRangeException : public XentraArgumentException {};
// Derives from the exception base directly, not from SystemException, and is registered with that
// same parent below.
class TargetParameterCountException : public XentraException {};
class AttributeUsageAttribute : public XentraAttributeObject
{
public:
    int32_t validOn;
};
// A date as one 64-bit word. Nothing here interprets it; registration only exposes it as a private
// field of a value type.
struct DateTime
{
    uint64_t dateData;
};

const XentraCoreClasses& Core() { return xentra_core_classes(); }

// Never returns, and callers rely on that: StringGetChars and ListGetItemInvoker go straight on to
// the element access after their range check, with no return of their own.
[[noreturn]] void Raise(XentraClass* k, const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(k, message));
}

// ---- System.Object ---------------------------------------------------------------

XentraReflectionType* ObjectGetType(XentraObject* self) { return xentra_class_get_type_object(self->GetClass()); }
// The default text of any object is the full name of its actual class. It is registered as
// virtual, so a class can replace it.
XentraString* ObjectToString(XentraObject* self)
{
    core::string name = self->GetClass()->GetFullName();
    return xentra_string_new_len(name.c_str(), static_cast<uint32_t>(name.size()));
}
// Identity, not content: two separate objects with equal fields differ. It agrees with
// ObjectGetHashCode, which depends on the address alone, so an override of one calls for an
// override of the other.
bool ObjectEquals(XentraObject* self, XentraObject* other) { return self == other; }
int32_t ObjectGetHashCode(XentraObject* self)
{
    // The address can serve as identity because the collector does not move objects. The shift
    // drops the three low bits, which are zero in an 8-byte aligned address, and the cast keeps
    // address bits 3 to 34. Objects exactly 32 GiB apart therefore hash alike, so equal hashes do
    // not prove equal objects.
    return static_cast<int32_t>(HashMapIntegerHash(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(self) >> 3)));
}

// ---- System.String ---------------------------------------------------------------

int32_t StringGetLength(XentraString* self) { return self->GetLength(); }
char16_t StringGetChars(XentraString* self, int32_t index)
{
    // Both ends are checked here since the read below has no check of its own. For a string of
    // length 3 the valid indices are 0 to 2; 3 raises, and so does any index into an empty string.
    if (index < 0 || index >= self->GetLength())
        Raise(Core().indexOutOfRangeException, "Index was outside the bounds of the array.");
    return self->GetChars()[index];
}
// Ordinal comparison of UTF-16 units, with no regard to culture or case. Either argument may be
// null.
bool StringEquals(XentraString* a, XentraString* b)
{
    // Also settles the case of two nulls, which are equal. After this line at most one of the two
    // is null.
    if (a == b)
        return true;
    // The null tests must come before the lengths are read. A null string and an empty one are
    // different here, unlike in StringConcat, which treats them alike.
    if (!a || !b || a->GetLength() != b->GetLength())
        return false;
    // The lengths are known to be equal, so one byte count fits both buffers. memcmp takes bytes,
    // hence the factor of two per character.
    return std::memcmp(a->GetChars(), b->GetChars(), static_cast<size_t>(a->GetLength()) * sizeof(char16_t)) == 0;
}
// Always makes a new string, even when one side is null or empty, so the result is never one of
// the arguments.
XentraString* StringConcat(XentraString* a, XentraString* b)
{
    int32_t na = a ? a->GetLength() : 0, nb = b ? b->GetLength() : 0;
    // Written as a subtraction because na + nb could overflow int32_t before it was compared. With
    // nb = 1 the bound is 0x3fffffef, so na = 0x3ffffff0 raises while 0x3fffffef passes and gives
    // a total of exactly 0x3ffffff0.
    if (na > 0x3ffffff0 - nb)
        Raise(Core().outOfMemoryException, "The string is too long.");
    XentraString* s = xentra_string_new_size(na + nb);
    if (!s)
        xentra_raise_out_of_memory();
    // A zero length is also what a null argument was given above, so this test keeps a null a from
    // being dereferenced; the next one does the same for b.
    if (na)
        std::memcpy(s->GetChars(), a->GetChars(), static_cast<size_t>(na) * 2);
    // The offset counts characters, since GetChars() is a char16_t pointer, while the size counts
    // bytes. For "ab" and "cde", two characters go to positions 0 and 1, and three follow from
    // position 2.
    if (nb)
        std::memcpy(s->GetChars() + na, b->GetChars(), static_cast<size_t>(nb) * 2);
    return s;
}

// ---- System.Array ------------------------------------------------------------------

int32_t ArrayGetLength(XentraArray* self) { return static_cast<int32_t>(self->GetLength()); }
// The rank is a constant and is not read from the array.
int32_t ArrayGetRank(XentraArray*) { return 1; }

// ---- System.Exception ----------------------------------------------------------------

XentraString* ExceptionGetMessage(XentraException* self) { return self->message; }
// Unlike the message and the inner exception, which are plain field reads, the trace is obtained
// through the runtime.
XentraString* ExceptionGetStackTrace(XentraException* self) { return xentra_exception_get_stack_trace(self); }
XentraException* ExceptionGetInner(XentraException* self) { return self->inner; }
XentraString* ArgumentGetParamName(XentraArgumentException* self) { return self->paramName; }

// ---- System.Type ---------------------------------------------------------------------

XentraString* TypeGetName(XentraReflectionType* self)
{
    // A type object with no class behind it gives an empty name instead of failing; the full name
    // below follows the same rule.
    return xentra_string_new(self->klass ? self->klass->GetName() : "");
}
XentraString* TypeGetFullName(XentraReflectionType* self)
{
    core::string name = self->klass ? self->klass->GetFullName() : core::string();
    return xentra_string_new_len(name.c_str(), static_cast<uint32_t>(name.size()));
}

// ---- System.Collections.Generic.List`1 -------------------------------------------------

int32_t ListGetCount(XentraList* self) { return self->size; }
// Empties the list but keeps its items array, so the capacity stays for later additions.
void ListClear(XentraList* self)
{
    // A list may have no items array yet, and one with no elements has nothing to wipe.
    if (self->items && self->size)
    {
        XentraClass* e = xentra_list_get_element_class(self);
        // The old elements are wiped because the array lives on: references left in it would keep
        // their objects reachable. Only the used part is cleared, in bytes: three elements of 4
        // bytes make 12.
        std::memset(self->items->GetElements(), 0, static_cast<size_t>(self->size) * static_cast<size_t>(xentra_class_value_size(e)));
    }
    self->size = 0;
    // Counted up even if the list was already empty, so every call to Clear shows as a change.
    ++self->version;
}

// Add(T): the argument is the object for reference elements, the address of
// the value for value elements.
XentraObject* ListAddInvoker(const XentraMethod*, void* target, void** args)
{
    XentraList* list = static_cast<XentraList*>(target);
    XentraClass* e = xentra_list_get_element_class(list);
    // xentra_list_add gets the address of the element in both cases. For a value, args[0] already
    // is that address; a reference is itself stored in args[0], so its address is that of the
    // slot. Passing args[0] for a reference would store the object's first bytes instead of the
    // pointer to it.
    void* value = e && e->IsValueType() ? args[0] : &args[0];
    if (!xentra_list_add(list, value))
        xentra_raise_out_of_memory();
    // Add returns void, which an invoker reports as null.
    return nullptr;
}

// get_Item(int): the element, boxed for value elements.
XentraObject* ListGetItemInvoker(const XentraMethod*, void* target, void** args)
{
    XentraList* list = static_cast<XentraList*>(target);
    int32_t index;
    // An int argument arrives as the address of its value, like any value type, so args[0] must be
    // read through and not cast to a number.
    std::memcpy(&index, args[0], sizeof(index));
    // The bound is the element count, not the length of the items array, which can be larger. The
    // test also keeps items from being used while it is null, as an empty list rejects every
    // index.
    if (index < 0 || index >= list->size)
        Raise(Core().argumentOutOfRangeException, "Index was out of range. Must be non-negative and less than the size of the collection.");
    XentraClass* e = xentra_list_get_element_class(list);
    // The elements lie packed at the size of the element class, so the offset is computed in
    // bytes: index 2 with 8-byte elements lies 16 bytes in. The widening to size_t comes before
    // the multiplication, which keeps large lists from overflowing int.
    char* at = static_cast<char*>(list->items->GetElements()) + static_cast<size_t>(index) * static_cast<size_t>(xentra_class_value_size(e));
    return xentra_value_box(e, at);
}

// Fills in a List`1 class for one element type. It is installed as the setup function of the list
// definition and takes from Core() the Int32 and Void classes, which must be registered by then.
void SetupListInstance(XentraClass* list)
{
    XentraClass* element = list->GetGenericArguments()[0];
    const XentraType* int32Type = Core().int32->GetType();
    XentraClass* itemsClass = xentra_array_class_get(element, 1);
    list->AddLiteral("_defaultCapacity", int32Type, 4);
    // The offsets are written by hand and must follow the layout of XentraList: a 16-byte object
    // header, the 8-byte items pointer at 16, then two 4-byte integers at 24 and 28. Reordering
    // the C++ members means changing these too. If no array class could be made, the field is
    // added with a null type.
    list->AddField("_items", itemsClass ? itemsClass->GetType() : nullptr, 16, kXentraFieldPrivate);
    list->AddField("_size", int32Type, 24, kXentraFieldPrivate);
    list->AddField("_version", int32Type, 28, kXentraFieldPrivate);
    const XentraType* elementType = element->GetType();
    const XentraType* indexType = int32Type;
    // Both invokers ignore the method they are called for and know their target function
    // themselves, so they need no function storage: null, size 0.
    list->AddMethod("Add", kXentraMethodPublic, Core().voidClass->GetType(), &elementType, 1, &ListAddInvoker, nullptr, 0);
    list->AddMethod("get_Item", kXentraMethodPublic, elementType, &indexType, 1, &ListGetItemInvoker, nullptr, 0);
    // get_Count and Clear do not depend on the element type.
    XentraClass* definition = list->GetGenericDefinition();
    // Copies every method the definition has at this moment. One added to the definition later
    // does not appear in instances already set up.
    for (XentraMethod* m : definition->GetMethods())
    {
        // Room for one parameter type, which is enough while the methods of the definition take at
        // most one; get_Count and Clear take none. A definition method with more parameters needs
        // a larger array and a higher loop bound, because the full count is passed on below.
        const XentraType* params[1];
        for (int i = 0; i < m->GetParameterCount() && i < 1; ++i)
            params[i] = m->GetParameterType(i);
        // The invoker and the function storage belong together: a generic invoker finds the C++
        // function to call in the storage, so the two are handed over as a pair.
        list->AddMethod(m->GetName(), m->GetFlags(), m->GetReturnType(), params, m->GetParameterCount(), m->GetInvoker(),
                        m->GetFunctionStorage(), XentraMethod::kFunctionStorageSize);
    }
}

// A class record with no C++ type of its own (abstract bases, interfaces and
// classes the engine only compares against).
XentraClass* Record(XentraImage* image, const char* ns, const char* name, XentraClass* parent, uint32_t flags,
                    uint8_t code = kXentraTypeClass, bool valueType = false, int32_t instanceSize = 0)
{
    // Starts zeroed, so any descriptor field not set below is zero or null.
    XentraClass::Desc d = {};
    d.image = image;
    d.nameSpace = ns;
    d.name = name;
    // An interface has no parent, whatever the caller passed.
    d.parent = (flags & kXentraTypeAttrInterface) ? nullptr : parent;
    d.flags = flags;
    // 16 bytes is the object header alone, which suits a class without fields of its own. A class
    // that carries data must pass its size including the header, as IntPtr does with 24.
    d.instanceSize = instanceSize ? instanceSize : 16;
    d.typeCode = code;
    d.isValueType = valueType;
    return XentraClassCreateChecked(d);
}

} // namespace

// The order of the statements matters: a class can only name a parent, field type or interface
// that already exists, so a new class goes after everything it refers to.
void XentraRegisterCorlib(XentraImage* image, XentraCoreClasses& core)
{
    const uint32_t pub = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint32_t abstractClass = kXentraTypeAttrPublic | kXentraTypeAttrAbstract;
    const uint32_t interface = kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract;

    core.object = XentraClassBuilder<XentraObject>(image, "System", "Object", pub, kXentraTypeObject);
    core.valueType = Record(image, "System", "ValueType", core.object, abstractClass | kXentraTypeAttrSerializable);
    core.enumClass = Record(image, "System", "Enum", core.valueType, abstractClass | kXentraTypeAttrSerializable);

    // Primitives; their managed value is the C++ value.
    core.voidClass = Record(image, "System", "Void", core.valueType, pub | kXentraTypeAttrSealed, kXentraTypeVoid, true);
    // Void has no data, so there is nothing in it for the collector to follow.
    core.voidClass->SetHasReferences(false);
    core.boolean = XentraClassBuilder<bool>(image, "System", "Boolean", pub, kXentraTypeBoolean);
    core.charClass = XentraClassBuilder<char16_t>(image, "System", "Char", pub, kXentraTypeChar);
    core.sbyte = XentraClassBuilder<int8_t>(image, "System", "SByte", pub, kXentraTypeI1);
    core.byte = XentraClassBuilder<uint8_t>(image, "System", "Byte", pub, kXentraTypeU1);
    core.int16 = XentraClassBuilder<int16_t>(image, "System", "Int16", pub, kXentraTypeI2);
    core.uint16 = XentraClassBuilder<uint16_t>(image, "System", "UInt16", pub, kXentraTypeU2);
    core.int32 = XentraClassBuilder<int32_t>(image, "System", "Int32", pub, kXentraTypeI4);
    core.uint32 = XentraClassBuilder<uint32_t>(image, "System", "UInt32", pub, kXentraTypeU4);
    core.int64 = XentraClassBuilder<int64_t>(image, "System", "Int64", pub, kXentraTypeI8);
    core.uint64 = XentraClassBuilder<uint64_t>(image, "System", "UInt64", pub, kXentraTypeU8);
    core.single = XentraClassBuilder<float>(image, "System", "Single", pub, kXentraTypeR4);
    core.doubleClass = XentraClassBuilder<double>(image, "System", "Double", pub, kXentraTypeR8);
    // Pointer-sized integers share their C++ types with the 64-bit ones; void*
    // parameters map to IntPtr.
    core.intPtr = Record(image, "System", "IntPtr", core.valueType, pub | kXentraTypeAttrSealed, kXentraTypeI, true, 24);
    // 24 is the 16-byte header plus an 8-byte value.
    core.uintPtr = Record(image, "System", "UIntPtr", core.valueType, pub | kXentraTypeAttrSealed, kXentraTypeU, true, 24);
    for (XentraClass* k : {core.intPtr, core.uintPtr})
    {
        // The value is declared as a plain integer, not a reference. An object whose address is
        // held only in such a field must be kept alive by other means, such as a GC handle.
        k->SetHasReferences(false);
        // Needs Int64 to exist already, which is why these two classes come after the other
        // primitives.
        k->AddField("m_value", core.int64->GetType(), 16, kXentraFieldPrivate);
    }

    // Values of each primitive, as the value's own field.
    XentraClass* primitives[] = {core.boolean, core.charClass, core.sbyte, core.byte, core.int16, core.uint16, core.int32,
                                 core.uint32, core.int64, core.uint64, core.single, core.doubleClass};
    // Each primitive contains a field of its own type: Int32 has an m_value that is again an
    // Int32. Code that walks value types field by field must therefore stop at a primitive, or it
    // never ends.
    for (XentraClass* k : primitives)
        k->AddField("m_value", k->GetType(), 16, kXentraFieldPrivate);

    // The two getters are bound as instance methods, with the string as receiver. Equals and
    // Concat take both strings as ordinary arguments, which is why their functions must cope with
    // null on either side.
    core.string = XentraClassBuilder<XentraString, XentraObject>(image, "System", "String", pub | kXentraTypeAttrSealed, kXentraTypeString)
                      .InstanceMethod("get_Length", &StringGetLength)
                      .InstanceMethod("get_Chars", &StringGetChars)
                      .Method("Equals", &StringEquals)
                      .Method("Concat", &StringConcat);
    // A string holds only characters. Strings come from memory the collector does not scan, so a
    // reference stored in one would not keep its target alive.
    core.string->SetHasReferences(false);
    core.array = XentraClassBuilder<XentraArray, XentraObject>(image, "System", "Array", abstractClass | kXentraTypeAttrSerializable)
                     .InstanceMethod("get_Length", &ArrayGetLength)
                     .InstanceMethod("get_Rank", &ArrayGetRank);

    core.type = Record(image, "System", "Type", core.object, abstractClass);
    // The last argument sets the managed parent apart from the C++ base: the C++ type derives from
    // XentraObject, while managed code sees System.Type as the parent, so core.type must be made
    // first.
    core.runtimeType = XentraClassBuilder<XentraReflectionType, XentraObject>(image, "System", "RuntimeType",
                                                                              kXentraTypeAttrSealed | kXentraTypeAttrSerializable, 0, core.type)
                           .InstanceMethod("get_Name", &TypeGetName)
                           .InstanceMethod("get_FullName", &TypeGetFullName);
    // Reopens the Object class made at the top. Its methods mention the type object, String,
    // Boolean and Int32, none of which existed when Object was created.
    XentraClassBuilder<XentraObject>(core.object)
        .InstanceMethod("GetType", &ObjectGetType)
        .InstanceMethod("ToString", &ObjectToString, kXentraMethodPublic | kXentraMethodVirtual)
        .InstanceMethod("Equals", &ObjectEquals, kXentraMethodPublic | kXentraMethodVirtual)
        .InstanceMethod("GetHashCode", &ObjectGetHashCode, kXentraMethodPublic | kXentraMethodVirtual);

    core.attribute = XentraClassBuilder<XentraAttributeObject, XentraObject>(image, "System", "Attribute", abstractClass);
    // The managed field names differ from the C++ members: "delegates" is invocationList. A lookup
    // by name has to use the managed one.
    core.delegate = XentraClassBuilder<XentraDelegate, XentraObject>(image, "System", "Delegate", abstractClass)
                        .Field("_target", &XentraDelegate::target, kXentraFieldPrivate)
                        .Field("delegates", &XentraDelegate::invocationList, kXentraFieldPrivate);
    core.multicastDelegate = XentraClassBuilder<XentraMulticastDelegate, XentraDelegate>(image, "System", "MulticastDelegate", abstractClass);

    // Exceptions.
    core.exception = XentraClassBuilder<XentraException, XentraObject>(image, "System", "Exception", pub)
                         .Field("_message", &XentraException::message, kXentraFieldPrivate)
                         .Field("_stackTraceString", &XentraException::stackTrace, kXentraFieldPrivate)
                         .Field("_innerException", &XentraException::inner, kXentraFieldPrivate)
                         .InstanceMethod("get_Message", &ExceptionGetMessage, kXentraMethodPublic | kXentraMethodVirtual)
                         .InstanceMethod("get_StackTrace", &ExceptionGetStackTrace, kXentraMethodPublic | kXentraMethodVirtual)
                         .InstanceMethod("get_InnerException", &ExceptionGetInner);
    core.systemException = XentraClassBuilder<SystemException, XentraException>(image, "System", "SystemException", pub);
    core.nullReferenceException = XentraClassBuilder<NullReferenceException, SystemException>(image, "System", "NullReferenceException", pub);
    core.invalidOperationException = XentraClassBuilder<InvalidOperationException, SystemException>(image, "System", "InvalidOperationException", pub);
    core.indexOutOfRangeException = XentraClassBuilder<IndexOutOfRangeException, SystemException>(image, "System", "IndexOutOfRangeException", pub | kXentraTypeAttrSealed);
    core.invalidCastException = XentraClassBuilder<InvalidCastException, SystemException>(image, "System", "InvalidCastException", pub);
    // Registered with the image only, with no entry in the core table, so Raise(Core()...) cannot
    // pick it. The same goes for the format, arithmetic and overflow exceptions below.
    XentraClassBuilder<NotSupportedException, SystemException>(image, "System", "NotSupportedException", pub);
    core.outOfMemoryException = XentraClassBuilder<OutOfMemoryException, SystemException>(image, "System", "OutOfMemoryException", pub);
    core.missingMethodException = XentraClassBuilder<MissingMethodException, SystemException>(image, "System", "MissingMethodException", pub);
    XentraClassBuilder<FormatException, SystemException>(image, "System", "FormatException", pub);
    XentraClassBuilder<ArithmeticException, SystemException>(image, "System", "ArithmeticException", pub);
    XentraClassBuilder<OverflowException, ArithmeticException>(image, "System", "OverflowException", pub);
    // The C++ base is XentraException, but the managed parent is given as SystemException. The two
    // classes below take their parent from their C++ base and so get SystemException as an
    // ancestor through this one.
    core.argumentException = XentraClassBuilder<XentraArgumentException, XentraException>(image, "System", "ArgumentException", pub, 0,
                                                                                          core.systemException)
                                 .Field("_paramName", &XentraArgumentException::paramName, kXentraFieldPrivate)
                                 .InstanceMethod("get_ParamName", &ArgumentGetParamName, kXentraMethodPublic | kXentraMethodVirtual);
    core.argumentNullException = XentraClassBuilder<ArgumentNullException, XentraArgumentException>(image, "System", "ArgumentNullException", pub);
    core.argumentOutOfRangeException = XentraClassBuilder<ArgumentOutOfRangeException, XentraArgumentException>(
        image, "System", "ArgumentOutOfRangeException", pub);
    core.targetParameterCountException = XentraClassBuilder<TargetParameterCountException, XentraException>(
        image, "System.Reflection", "TargetParameterCountException", pub | kXentraTypeAttrSealed);

    // Attributes the engine's serialization and reflection look for.
    XentraClassBuilder<XentraFixedBufferAttribute, XentraAttributeObject>(image, "System.Runtime.CompilerServices",
                                                                          "FixedBufferAttribute", pub | kXentraTypeAttrSealed)
        .Field("elementType", &XentraFixedBufferAttribute::elementType, kXentraFieldPrivate)
        .Field("length", &XentraFixedBufferAttribute::length, kXentraFieldPrivate);
    XentraClassBuilder<AttributeUsageAttribute, XentraAttributeObject>(image, "System", "AttributeUsageAttribute", pub | kXentraTypeAttrSealed)
        .Field("validOn", &AttributeUsageAttribute::validOn, kXentraFieldPrivate);
    // Flags for constructors. The three overloads below share the name ".ctor" and differ only in
    // their parameters.
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    XentraClassBuilder<XentraObsoleteAttribute, XentraAttributeObject>(image, "System", "ObsoleteAttribute", pub | kXentraTypeAttrSealed)
        .Field("_message", &XentraObsoleteAttribute::message, kXentraFieldPrivate)
        .Field("_error", &XentraObsoleteAttribute::error, kXentraFieldPrivate)
        .Method(".ctor", &XentraObsoleteAttribute::Construct, ctor)
        .Method(".ctor", &XentraObsoleteAttribute::ConstructWithMessage, ctor)
        .Method(".ctor", &XentraObsoleteAttribute::ConstructWithMessageAndError, ctor)
        .Method("get_Message", &XentraObsoleteAttribute::get_Message)
        .Method("get_IsError", &XentraObsoleteAttribute::get_IsError);

    // Collections.
    XentraClass* ienumerable = Record(image, "System.Collections", "IEnumerable", nullptr, interface);
    XentraClass* icollection = Record(image, "System.Collections", "ICollection", nullptr, interface);
    // IList and IDictionary below are given only ICollection directly; IEnumerable is attached
    // here, one level up.
    icollection->AddInterface(ienumerable);
    Record(image, "System.Collections", "IList", nullptr, interface)->AddInterface(icollection);
    Record(image, "System.Collections", "IDictionary", nullptr, interface)->AddInterface(icollection);
    // Has a C++ type, unlike the interfaces around it, so its abstract methods can take their
    // signatures from the member functions instead of having them spelled out.
    core.ienumerator = XentraClassBuilder<XentraIEnumerator, XentraObject>(image, "System.Collections", "IEnumerator", interface)
                           .Method("MoveNext", &XentraIEnumerator::MoveNext, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract)
                           .Method("get_Current", &XentraIEnumerator::get_Current, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract)
                           .Method("Reset", &XentraIEnumerator::Reset, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    core.idisposable = Record(image, "System", "IDisposable", nullptr, interface);
    // Abstract, so there is no invoker and no function storage: a call has to be resolved to the
    // method of the implementing class first.
    core.idisposable->AddMethod("Dispose", kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract,
                                core.voidClass->GetType(), nullptr, 0, nullptr, nullptr, 0);
    // Non-generic collections the engine names but never creates.
    Record(image, "System.Collections", "ArrayList", core.object, pub)->AddInterface(icollection);
    XentraClassBuilder<DateTime>(image, "System", "DateTime", pub).Field("dateData", &DateTime::dateData, kXentraFieldPrivate);
    const uint16_t virtualMethod = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<XentraStream, XentraObject>(image, "System.IO", "Stream", abstractClass)
        .Method("get_CanRead", &XentraStream::get_CanRead, virtualMethod)
        .Method("get_CanSeek", &XentraStream::get_CanSeek, virtualMethod)
        .Method("get_Length", &XentraStream::get_Length, virtualMethod)
        .Method("Read", &XentraStream::Read, virtualMethod)
        .Method("Seek", &XentraStream::Seek, virtualMethod);

    // Only the members that work without knowing the element type are bound here. Add and get_Item
    // depend on it and come from SetupListInstance.
    core.listDefinition = XentraClassBuilder<XentraList, XentraObject>(image, "System.Collections.Generic", "List`1", pub)
                              .InstanceMethod("get_Count", &ListGetCount)
                              .InstanceMethod("Clear", &ListClear);
    // Makes the class generic and names the function that completes its instances. The methods
    // above are already in place, so each instance can copy them.
    core.listDefinition->SetGenericDefinition(&SetupListInstance);
    core.listDefinition->AddInterface(icollection);

    // Text output (encoding, writers, console) and the object stack.
    XentraRegisterCorlibText(image, core);
    // Byte streams and the binary encoding, the keyed table and the queue,
    // monitors and threads.
    XentraRegisterCorlibIO(image, core);
    // Like the other registration calls in this closing group, it runs once the base classes are
    // in the table, so the classes it adds can build on them.
    XentraRegisterCorlibCollections(image, core);
    XentraRegisterCorlibThreading(image, core);
    // Asynchronous delegate calls and their workers.
    XentraRegisterCorlibAsyncCalls(image, core);
    // The web module's class-library pieces: exceptions, the string
    // dictionary, encodings by name, culture text operations, the pattern
    // matcher and URIs.
    XentraRegisterCorlibExceptions(image, core);
    XentraRegisterDictionary(image, core);
    XentraRegisterEncodings(image, core);
    XentraRegisterCulture(image, core);
    XentraRegisterRegex(image, core);
    XentraRegisterUri(image, core);
}
