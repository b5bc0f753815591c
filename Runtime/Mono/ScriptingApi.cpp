/*
 * Gives native code plain functions over the managed runtime's strings, arrays, classes, fields,
 * methods, threads and collector. Most pass straight through to a runtime call or a member of the
 * runtime's own structures, and many of those dereference their argument, so null is accepted only
 * where a function tests for it. The parts with logic of their own are string conversion and
 * hashing, value sizes, and method search, where the public searches funnel through
 * ScriptingFindMethodWithFlags into FindOwnMethod. Class lookup by assembly and the logging of
 * constructor exceptions go through the script manager's helpers.
 */
#include "Runtime/Mono/ScriptingApi.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

// ---- strings ----

ScriptingStringPtr ScriptingStringNew(const char* utf8) { return xentra_string_new(utf8); }

// The count is in UTF-8 bytes, not characters: a letter encoded in two bytes counts as 2.
ScriptingStringPtr ScriptingStringNewWithLength(const char* utf8, uint32_t byteCount) { return xentra_string_new_len(utf8, byteCount); }

const char16_t* ScriptingStringGetChars(ScriptingStringPtr string) { return string->GetChars(); }

int32_t ScriptingStringGetLength(ScriptingStringPtr string) { return string->GetLength(); }

// Both paths hash the same bytes that the UTF-8 form would have, because an ASCII unit encodes as
// its own low byte. The ASCII path merely avoids building the converted string.
uint32_t ComputeScriptingStringCRC32(ScriptingStringPtr string)
{
    if (!string)
        return 0;
    const int32_t length = string->GetLength();
    const char16_t* chars = string->GetChars();
    // An empty string is hashed as zero bytes, whereas a null one returns 0 without touching the
    // CRC functions.
    if (length <= 0)
        return Crc32Finalize(Crc32Init());
    if (!IsAllASCII(reinterpret_cast<const uint16_t*>(chars), length))
    {
        const core::string utf8 = ScriptingStringToCoreDirect(string);
        return Crc32Finalize(Crc32Update(Crc32Init(), utf8.c_str(), utf8.size()));
    }
    uint32_t crc = Crc32Init();
    char bytes[256];
    // Narrows the units in blocks of 256 and carries the running CRC from block to block, so no
    // allocation is needed. A string of 600 units goes through as 256, 256 and 88.
    for (int32_t start = 0; start < length; start += int32_t(sizeof(bytes)))
    {
        const int32_t count = length - start < int32_t(sizeof(bytes)) ? length - start : int32_t(sizeof(bytes));
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(chars[start + i]);
        crc = Crc32Update(crc, bytes, size_t(count));
    }
    return Crc32Finalize(crc);
}

int ConvertUTF16ToUTF8(const char16_t* text, int32_t length, char* out) { return xentra_utf16_to_utf8_replacing(text, length, out); }

core::string ScriptingStringToCoreDirect(ScriptingStringPtr string)
{
    if (!string)
        return core::string(kMemString);
    int32_t length = string->GetLength();
    if (length <= 0)
        return core::string(kMemString);

    // Up to 499 units convert on the stack; longer strings use one
    // temporary block. A unit yields at most 3 bytes, a pair of units 4.
    enum { kStackBytes = 1999 };
    char stackBuffer[kStackBytes];
    size_t needed = static_cast<size_t>(length) * 4;
    char* buffer = stackBuffer;
    // The worst case of 4 bytes per unit decides where to convert: 499 units need 1996 bytes and
    // fit in 1999, while 500 need 2000 and take the temporary block.
    if (needed > kStackBytes)
    {
        buffer = static_cast<char*>(VELMO_MALLOC(kMemTempAlloc, needed));
        if (!buffer)
        {
            // The caller gets an empty string here, the same result as for a null or empty input;
            // only the log tells them apart.
            ErrorString("Out of memory converting a managed string");
            return core::string(kMemString);
        }
    }
    int bytes = ConvertUTF16ToUTF8(string->GetChars(), length, buffer);
    // The length is the converter's return value. The needed size is just an upper bound, and no
    // terminator is relied on.
    core::string result(buffer, static_cast<size_t>(bytes), kMemString);
    // Only the temporary block is released, under the label it was allocated with; the stack
    // buffer must not reach the free call.
    if (buffer != stackBuffer)
        VELMO_FREE(kMemTempAlloc, buffer);
    return result;
}

// ---- arrays ----

ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int elementSize, int32_t length)
{
    return xentra_array_new(elementClass, length);
}

ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int rank)
{
    return xentra_array_class_get(elementClass, static_cast<uint32_t>(rank));
}

uint32_t ScriptingArrayLength(ScriptingArrayPtr array) { return array ? array->GetLength() : 0; }

// Behaves exactly like ScriptingArrayLength, null test included.
uint32_t ScriptingArrayLengthSafe(ScriptingArrayPtr array) { return array ? array->GetLength() : 0; }

uint32_t ScriptingArrayLengthNoCheck(ScriptingArrayPtr array) { return array->GetLength(); }

// ---- objects ----

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass) { return xentra_object_new(klass); }

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return xentra_object_get_class(object); }

void* ScriptingObjectUnbox(ScriptingObjectPtr object) { return xentra_object_unbox(object); }

ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return xentra_object_get_virtual_method(object, method);
}

// ---- classes ----

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return xentra_class_from_name(image, nameSpace, name);
}

ScriptingImagePtr ScriptingGetCorlibImage() { return xentra_get_corlib(); }

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return klass->GetImage(); }

const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    XentraImage* image = klass->GetImage();
    // A class without an image gives empty text, so that case needs no null test in the caller.
    return image ? image->GetAssemblyName() : "";
}

const char* ScriptingClassGetName(ScriptingClassPtr klass) { return klass->GetName(); }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return klass->GetNamespace(); }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return klass->GetParent(); }
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass) { return klass->GetDeclaringType(); }
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return klass->GetType(); }
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type) { return type->klass; }
int ScriptingTypeGetTypeCode(ScriptingTypePtr type) { return type->code; }

// For an array type this gives the element class, and for other types the type's own class. Only
// one level is unwrapped, since the element class is not examined again: an array of int arrays
// gives the int array class. An array class with no element class is returned itself, and a type
// without a class gives null.
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    XentraClass* klass = type->klass;
    if (klass && (type->code == kXentraTypeSzArray || type->code == kXentraTypeArray) && klass->GetElementClass())
        return klass->GetElementClass();
    return klass;
}

char* ScriptingTypeGetName(ScriptingTypePtr type) { return xentra_type_get_name(type); }
void ScriptingFree(void* memory) { xentra_free(memory); }

ScriptingSystemTypeObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass)
{
    return klass ? xentra_class_get_type_object(klass) : nullptr;
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject)
{
    return typeObject ? xentra_type_object_get_class(typeObject) : nullptr;
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return klass->IsValueType(); }
bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return klass->IsEnum(); }
bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return (klass->GetFlags() & kXentraTypeAttrAbstract) != 0; }

// Generic type parameters, of a type or of a method, also count as interfaces here, whatever their
// flags say. Callers that need real interfaces alone must rule those codes out first.
bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    uint8_t code = klass->GetType()->code;
    return (klass->GetFlags() & kXentraTypeAttrInterface) != 0 || code == kXentraTypeVar || code == kXentraTypeMVar;
}

bool ScriptingClassIsGenericTypeDefinition(ScriptingClassPtr klass) { return klass->IsGenericTypeDefinition(); }
bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass) { return klass->IsGenericInstance(); }
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) { return klass->IsSubclassOf(base); }

// Fetches the ancestor of klass that sits at the depth of base and compares it with base, so no
// walk over the parents is written here. A null base gives false; klass must not be null.
bool ScriptingClassIsSubclassOfClass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return base && klass->GetAncestor(base->GetDepth()) == base;
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute) { return klass->HasAttribute(attribute); }

// The field answers for itself; klass plays no part in the result.
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attribute)
{
    return field->HasAttribute(attribute);
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute) { return method->HasAttribute(attribute); }

int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return klass->GetInstanceSize(); }

// The type code of the class picks the size. Enums and generic instances recurse into another
// class, so the answer for them is that of the underlying type or the generic definition.
int ScriptingClassGetValueSize(ScriptingClassPtr klass)
{
    switch (klass->GetType()->code)
    {
        case kXentraTypeVoid:
            return 0;
        case kXentraTypeBoolean:
        case kXentraTypeI1:
        case kXentraTypeU1:
            return 1;
        case kXentraTypeChar:
        case kXentraTypeI2:
        case kXentraTypeU2:
            return 2;
        case kXentraTypeI4:
        case kXentraTypeU4:
        case kXentraTypeR4:
            return 4;
        case kXentraTypeValueType:
            // An enum is as large as its underlying type: one based on a 16-bit integer gives 2.
            if (klass->IsEnum())
                return ScriptingClassGetValueSize(klass->GetEnumBaseClass());
            // The instance size includes the object header, which a value stored in a field or
            // array element does not have. A struct of three floats has an instance size of 28,
            // and 28 less the 16-byte header is 12.
            return klass->GetInstanceSize() - static_cast<int>(sizeof(XentraObject));
        case kXentraTypeGenericInst:
            return klass->GetGenericDefinition() ? ScriptingClassGetValueSize(klass->GetGenericDefinition()) : 8;
        case kXentraTypeEnd:
        case kXentraTypeByRef:
        case kXentraTypeTypedByRef:
        case 0x17:
        case 0x1a:
        case kXentraTypeFnPtr:
            return -1;
        default:
            // Codes below 0x1f that have no case of their own take 8 bytes, which is the size of a
            // reference; codes from 0x1f upwards have no size.
            return klass->GetType()->code >= 0x1f ? -1 : 8;
    }
}

int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr klass) { return klass->GetArrayElementSize(); }
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass) { return klass->GetFlags(); }

// Gives null when the runtime reports no underlying class, so callers should test the result
// before reading its type code.
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    XentraClass* base = klass->GetEnumBaseClass();
    return base ? base->GetType() : nullptr;
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    for (XentraMethod* m : klass->GetMethods())
        out.push_back(m);
}

void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
{
    for (XentraField* f : klass->GetFields())
        out.push_back(f);
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    for (XentraClass* c : klass->GetNestedTypes())
        out.push_back(c);
}

ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name) { return klass->GetFieldByName(name); }

// The number after the backquote is the count of type parameters. The image test keeps a class of
// the same name in another assembly from matching; the namespace is not compared.
bool ScriptingClassIsGenericList(ScriptingClassPtr klass)
{
    return std::strcmp(klass->GetName(), "List`1") == 0 && klass->GetImage() == xentra_get_corlib();
}

bool ScriptingClassIsGenericDictionary(ScriptingClassPtr klass)
{
    return std::strcmp(klass->GetName(), "Dictionary`2") == 0 && klass->GetImage() == xentra_get_corlib();
}

ScriptingFieldPtr ScriptingListGetItemsField(ScriptingClassPtr klass)
{
    if (!klass || !ScriptingClassIsGenericList(klass))
        return nullptr;
    const dynamic_array<XentraField*>& fields = klass->GetFields();
    // The field is picked by position, not by name: the second one the class declares. This
    // depends on the declaration order in the core library, and a class with fewer than two fields
    // gives null.
    return fields.size() >= 2 ? fields[1] : nullptr;
}

// ---- fields ----

const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return field->GetName(); }
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field) { return field->GetFlags(); }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return field->GetParent(); }
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field) { return field->GetOffset(); }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return field->GetType(); }

// The type name is heap text owned by this function, so it is freed only after the message has
// been formatted from it. A missing type name or parent class appears as empty text.
core::string FormatUnsupportedEnumFieldMessage(ScriptingFieldPtr field)
{
    char* typeName = xentra_type_get_name(field->GetType());
    XentraClass* parent = field->GetParent();
    core::string message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName ? typeName : "",
                                        field->GetName(), parent ? parent->GetName() : "");
    xentra_free(typeName);
    return message;
}

// ---- methods ----

const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return method->GetName(); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return method->GetClass(); }
int ScriptingMethodGetParameterCount(ScriptingMethodPtr method) { return method->GetParameterCount(); }
ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index) { return method->GetParameterType(index); }
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return method->GetReturnType(); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return method->IsInstance(); }

namespace
{
// Searches the methods of one class without its bases and returns the first in the runtime's order
// that passes every test, so among overloads an unspecific search depends on that order. Generic
// method definitions are passed over whatever the flags.
ScriptingMethodPtr FindOwnMethod(ScriptingClassPtr klass, const char* name, int parameterCount, uint32_t flags)
{
    // The this-class-only flag is left out because it steers the walk over the bases in the caller
    // and says nothing about a single method.
    const uint32_t filters = kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly | kScriptingMethodNoParameters;
    for (XentraMethod* m : klass->GetMethods())
    {
        if (std::strcmp(m->GetName(), name) != 0)
            continue;
        if (parameterCount != -1 && m->GetParameterCount() != parameterCount)
            continue;
        if (m->IsGenericDefinition())
            continue;
        if ((flags & filters) == 0)
            return m;
        // The filters add up. Asking for both static-only and instance-only matches nothing, and
        // no-parameters together with a parameter count of 1 cannot match either.
        if ((flags & kScriptingMethodStaticOnly) && m->IsInstance())
            continue;
        if ((flags & kScriptingMethodInstanceOnly) && m->IsStatic())
            continue;
        if ((flags & kScriptingMethodNoParameters) && m->GetParameterCount() != 0)
            continue;
        return m;
    }
    return nullptr;
}
} // namespace

// Walks from the class towards its root, so a match in a derived class hides one of the same name
// in a base. A method that fails the filters does not end the walk: an instance method in the
// derived class still lets a static-only search find one in the base. A null class gives null.
ScriptingMethodPtr ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount, uint32_t flags)
{
    for (XentraClass* c = klass; c; c = c->GetParent())
    {
        if (ScriptingMethodPtr m = FindOwnMethod(c, name, parameterCount, flags))
            return m;
        // Tested after the first class has been searched, so with this flag the loop runs once at
        // most.
        if (flags & kScriptingMethodThisClassOnly)
            return nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return ScriptingFindMethodWithFlags(klass, name, parameterCount, 0);
}

ScriptingMethodPtr ScriptingFindMethodByName(ScriptingClassPtr klass, const char* name)
{
    return klass ? ScriptingFindMethodWithFlags(klass, name, -1, 0) : nullptr;
}

ScriptingMethodPtr ScriptingFindMethodInHierarchy(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // The inner search must be held to one class. Without that flag it would climb into the bases
    // itself and could return a method of the stop class or of one above it. Starting at the stop
    // class finds nothing.
    for (XentraClass* c = klass; c && c != stopClass; c = c->GetParent())
        if (ScriptingMethodPtr m = ScriptingFindMethodWithFlags(c, name, -1, kScriptingMethodThisClassOnly))
            return m;
    return nullptr;
}

// The loop moves on to the parent whatever the flags are, so the this-class-only flag limits each
// step but not the search as a whole: with it, the bases are still reached one by one.
ScriptingMethodPtr ScriptingFindMethodWithFlagsUpwards(ScriptingClassPtr klass, const char* name, uint32_t flags)
{
    for (XentraClass* c = klass; c; c = c->GetParent())
        if (ScriptingMethodPtr m = ScriptingFindMethodWithFlags(c, name, -1, flags))
            return m;
    return nullptr;
}

// Climbs past generic type definitions to the first class that is not one. The result can be the
// stop class itself, even if that is a generic definition, or null when the parents run out.
ScriptingClassPtr ScriptingClassSkipGenericDefinitions(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    XentraClass* c = klass;
    while (c && c != stopClass && c->IsGenericTypeDefinition())
        c = c->GetParent();
    return c;
}

ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target, ScriptingArguments& arguments,
                                         ScriptingExceptionPtr* exception, bool convertArguments)
{
    // Cleared before the call, so a value left from an earlier invocation cannot be mistaken for a
    // new exception. The pointer itself may be null.
    if (exception)
        *exception = nullptr;
    // The converting call also takes the argument count; the plain one receives only the argument
    // pointers, which must already match the method's parameters.
    if (convertArguments)
        return xentra_runtime_invoke_convert_args(method, target, arguments.InArgs(), arguments.GetCount(), exception);
    return xentra_runtime_invoke(method, target, arguments.InArgs(), exception);
}

// ---- runtime, threads, collector ----

ScriptingDomainPtr ScriptingGetDomain() { return xentra_domain_get(); }
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain) { return xentra_thread_attach(domain); }
void ScriptingThreadDetach(ScriptingThreadPtr thread) { xentra_thread_detach(thread); }
ScriptingThreadPtr ScriptingThreadCurrent() { return xentra_thread_current(); }
bool ScriptingThreadIsAttached() { return xentra_thread_is_attached(); }
void ScriptingGCCollect() { xentra_gc_collect(); }
int ScriptingGCCollectPrepare() { return 0; }

// Opens a liveness pass. The returned state is handed to the root and statics functions below,
// which do the traversal, and finally to ScriptingLivenessFinish, so every pass begun here needs
// that last call.
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int capacity, ScriptingLivenessCallback callback, void* userData,
                                               ScriptingWorldCallback onWorldStop, ScriptingWorldCallback onWorldStart)
{
    return xentra_liveness_begin(filter, capacity, callback, userData, onWorldStop, onWorldStart);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state) { xentra_liveness_from_root(root, state); }
void ScriptingLivenessFromStatics(ScriptingLivenessState* state) { xentra_liveness_from_statics(state); }
void ScriptingLivenessFinish(ScriptingLivenessState* state) { xentra_liveness_finish(state); }

// ---- construction and lookup through the script manager ----

void ScriptingObjectRunDefaultConstructor(ScriptingObjectPtr object)
{
    if (!object)
        return;
    // The exception stops here: the function returns nothing, so a caller cannot tell from it that
    // the constructor failed.
    if (ScriptingExceptionPtr exception = xentra_runtime_object_init(object))
        LogManagedException(exception, 0, nullptr, true);
}

ScriptingMethodPtr ScriptingFindMethodInAssembly(const char* assemblyName, const char* nameSpace, const char* className,
                                                 const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClassInAssembly(assemblyName, nameSpace, className, kSearchAssemblyList);
    // The method name is tested because the search compares it with strcmp, which does not accept
    // null. The class lookup has already run by then, even when no name was given.
    return klass && methodName ? ScriptingFindMethodByName(klass, methodName) : nullptr;
}
