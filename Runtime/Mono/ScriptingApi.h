#pragma once
// The scripting facade: the one layer of free functions through which native
// code reaches the managed runtime. Most forward one runtime call; a few add
// null tolerance, string conversion, filtered method search, typed member
// collection and address arithmetic on arrays. The facade holds no state;
// every function needs the calling thread to be attached to the runtime.
//
// Layouts native code relies on: objects start with a 16-byte header and
// field offsets count from the object's start (for value types too, so an
// unboxed struct has its fields at offset - 16); array elements start at
// byte 32 with the length at byte 24; a string's UTF-16 units start at byte
// 20 with the length at byte 16; an engine wrapper keeps its native pointer
// in its first field, at byte 16.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptingMethodSearchFlags : uint32_t
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8
};

enum { kScriptingArrayElementsOffset = 32 };

// ---- strings ----
ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewWithLength(const char* utf8, uint32_t byteCount);
// Neither accepts null.
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string);
int32_t ScriptingStringGetLength(ScriptingStringPtr string);
// The UTF-8 form (label String); null gives an empty string.
core::string ScriptingStringToCoreDirect(ScriptingStringPtr string);
// CRC-32 of the characters: of the units' low bytes when all are ASCII,
// else of the UTF-8 form; 0 for null.
uint32_t ComputeScriptingStringCRC32(ScriptingStringPtr string);
// UTF-16 to UTF-8; returns the byte count written (at most 4 per unit).
// Unpaired surrogates become U+FFFD.
int ConvertUTF16ToUTF8(const char16_t* text, int32_t length, char* out);

// ---- arrays ----
// The element size is not used; the class decides the layout.
ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int elementSize, int32_t length);
ScriptingClassPtr ScriptingClassGetArrayClass(ScriptingClassPtr elementClass, int rank);
// 0 for null.
uint32_t ScriptingArrayLength(ScriptingArrayPtr array);
uint32_t ScriptingArrayLengthSafe(ScriptingArrayPtr array);
// Without the null test.
uint32_t ScriptingArrayLengthNoCheck(ScriptingArrayPtr array);
// Plain address arithmetic without bounds checks.
inline void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t index, int elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayElementsOffset + static_cast<intptr_t>(index) * elementSize;
}
inline void* ScriptingArrayPointerElementAddress(ScriptingArrayPtr array, int32_t index)
{
    return ScriptingArrayElementPtr(array, index, sizeof(void*));
}
inline void ScriptingArraySetPointer(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr value)
{
    *static_cast<ScriptingObjectPtr*>(ScriptingArrayPointerElementAddress(array, index)) = value;
}
inline ScriptingObjectPtr ScriptingArrayGetPointer(ScriptingArrayPtr array, int32_t index)
{
    return *static_cast<ScriptingObjectPtr*>(ScriptingArrayPointerElementAddress(array, index));
}

// ---- objects ----
// Without running a constructor.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
void* ScriptingObjectUnbox(ScriptingObjectPtr object);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);

// ---- classes ----
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
ScriptingImagePtr ScriptingGetCorlibImage();
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
int ScriptingTypeGetTypeCode(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
// Heap text freed with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypePtr type);
void ScriptingFree(void* memory);
// Null gives null.
ScriptingSystemTypeObjectPtr ScriptingClassGetSystemType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject);

bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsGenericTypeDefinition(ScriptingClassPtr klass);
bool ScriptingClassIsGenericInstance(ScriptingClassPtr klass);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassIsSubclassOfClass(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attribute);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute);

int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
// Bytes one value of the class takes in a field or array element; -1 for
// codes that have no such size.
int ScriptingClassGetValueSize(ScriptingClassPtr klass);
int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);

// Own members in declaration order, appended to the caller's vector.
void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out);
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
// This class, then its bases.
ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name);

bool ScriptingClassIsGenericList(ScriptingClassPtr klass);
bool ScriptingClassIsGenericDictionary(ScriptingClassPtr klass);
// The item array field of a generic list class, else null.
ScriptingFieldPtr ScriptingListGetItemsField(ScriptingClassPtr klass);

// ---- fields ----
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
core::string FormatUnsupportedEnumFieldMessage(ScriptingFieldPtr field);

// ---- methods ----
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
int ScriptingMethodGetParameterCount(ScriptingMethodPtr method);
// Null when the index is not below the count.
ScriptingTypePtr ScriptingMethodGetParameterType(ScriptingMethodPtr method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);

// Parameter count -1 accepts any; flags are ScriptingMethodSearchFlags.
ScriptingMethodPtr ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount, uint32_t flags);
ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount);
// Null class gives null.
ScriptingMethodPtr ScriptingFindMethodByName(ScriptingClassPtr klass, const char* name);
// Searches the class and its bases one class at a time, stopping before the
// stop class.
ScriptingMethodPtr ScriptingFindMethodInHierarchy(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingMethodPtr ScriptingFindMethodWithFlagsUpwards(ScriptingClassPtr klass, const char* name, uint32_t flags);
ScriptingClassPtr ScriptingClassSkipGenericDefinitions(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// Calls the method with the argument pointers of the record. With convert
// set the runtime converts each argument to its parameter type. A managed
// exception goes to *exception and the result is null.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target, ScriptingArguments& arguments,
                                         ScriptingExceptionPtr* exception, bool convertArguments);

// ---- runtime, threads, collector ----
ScriptingDomainPtr ScriptingGetDomain();
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);
ScriptingThreadPtr ScriptingThreadCurrent();
bool ScriptingThreadIsAttached();
void ScriptingGCCollect();
// Called by the memory clean-up right before a collection; nothing to do.
int ScriptingGCCollectPrepare();

struct XentraLivenessState;
typedef XentraLivenessState ScriptingLivenessState;
typedef void (*ScriptingLivenessCallback)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptingWorldCallback)();
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int capacity, ScriptingLivenessCallback callback, void* userData,
                                               ScriptingWorldCallback onWorldStop, ScriptingWorldCallback onWorldStart);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessFinish(ScriptingLivenessState* state);

inline ScriptingMethodPtr ScriptingMethodToHandle(ScriptingMethodPtr method) { return method; }
inline ScriptingObjectPtr ScriptingObjectToHandle(ScriptingObjectPtr object) { return object; }

// ---- construction and lookup through the script manager ----
// Runs the class's parameterless constructor on an allocated object; an
// exception it raises is logged (no prefix) and the object stays allocated.
// Null does nothing.
void ScriptingObjectRunDefaultConstructor(ScriptingObjectPtr object);
// The method of the name (any parameter count, bases searched) of the class
// the script manager finds in the assembly (FindScriptingClassInAssembly
// over the assembly list; before the manager exists, the root domain's
// assembly); null when either is missing.
ScriptingMethodPtr ScriptingFindMethodInAssembly(const char* assemblyName, const char* nameSpace, const char* className,
                                                 const char* methodName);
