#pragma once
// The arguments of one call from native code into a managed method. The
// record needs no heap memory: by-value arguments live in its own value
// slots and the runtime receives one pointer per argument, pointing into the
// slots or at the object, string, array or caller-owned data itself.

#include <cstdint>
#include <cstring>

#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgBoolean = 0,
    kScriptingArgInt = 1,
    kScriptingArgFloat = 2,
    kScriptingArgValue64 = 3,
    kScriptingArgString = 4,
    kScriptingArgObject = 5,
    kScriptingArgStruct = 6,
    kScriptingArgArray = 7,
    kScriptingArgEnum = 8,
    kScriptingArgValue64b = 9,
    kScriptingArgIntPtr = 10,
    kScriptingArgValue64c = 11,
    kScriptingArgOutReference = 12
};

struct ScriptingArguments
{
    enum { kMaxArgs = 12 };

    // Fixed layout: value slots, argument pointers, kinds, count.
    int64_t values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t kinds[kMaxArgs];
    int32_t count;

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Zeroes the argument pointers and the count; values and kinds stay.
    void Clear();

    // Each adder appends at index count. The record holds at most twelve
    // arguments: a further one is refused with an error and false.
    bool AddBoolean(bool value);
    bool AddInt(int32_t value);
    bool AddFloat(float value);
    bool AddIntPtr(void* value);
    // UTF-8 text, converted to a managed string.
    bool AddString(const char* utf8);
    bool AddString(ScriptingStringPtr string);
    bool AddObject(ScriptingObjectPtr object);
    // Value-type data passed by pointer; the caller keeps it alive.
    bool AddStruct(void* data);
    bool AddArray(ScriptingArrayPtr array);
    bool AddEnum(int32_t value);
    // The address of a caller's object variable that receives an out value.
    bool AddOutReference(ScriptingObjectPtr* variable);

    int GetCount() const { return count; }
    // The pointers the runtime receives, one per argument.
    void** InArgs() { return arguments; }

    // Replaces this record's arguments by copies of the other's: by-value
    // arguments get their own slots here, references are shared.
    void CopyFrom(const ScriptingArguments& other);
    // Drops trailing arguments the method does not declare.
    void TruncateToMethod(ScriptingMethodPtr method);
    bool MatchesMethod(ScriptingMethodPtr method) const;

private:
    bool HasRoom() const;
    void AddValue(int32_t kind, const void* value, int size);
    void AddPointer(int32_t kind, void* pointer);
    __attribute__((noinline, cold)) static bool RefuseArgument();
};

// The record and its adders are inline: a call from native code makes one
// and adds its arguments one by one, and each step is then a few stores
// instead of a call.

// Only the argument pointers start zeroed (a method reads them up to its own
// parameter count); a value slot and a kind are written by the adder that
// takes them, before anything reads them.
inline ScriptingArguments::ScriptingArguments() { Clear(); }

inline void ScriptingArguments::Clear()
{
    // Pairs of pointers, each pair kept apart from the next: merged, the
    // compiler clears the whole array with a string instruction whose
    // start-up costs more than the six 16-byte stores this becomes.
    static_assert(kMaxArgs % 2 == 0, "the pointers are cleared in pairs");
    for (int i = 0; i < kMaxArgs; i += 2)
    {
        arguments[i] = nullptr;
        arguments[i + 1] = nullptr;
        asm volatile("" ::: "memory");
    }
    count = 0;
}

inline bool ScriptingArguments::HasRoom() const
{
    if (__builtin_expect(count >= 0 && count < kMaxArgs, 1))
        return true;
    return RefuseArgument();
}

inline void ScriptingArguments::AddValue(int32_t kind, const void* value, int size)
{
    values[count] = 0;
    std::memcpy(&values[count], value, static_cast<size_t>(size));
    arguments[count] = &values[count];
    kinds[count] = kind;
    ++count;
}

inline void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    arguments[count] = pointer;
    kinds[count] = kind;
    ++count;
}

inline bool ScriptingArguments::AddBoolean(bool value)
{
    if (!HasRoom())
        return false;
    // One byte: the managed boolean.
    const uint8_t b = value ? 1 : 0;
    AddValue(kScriptingArgBoolean, &b, 1);
    return true;
}

inline bool ScriptingArguments::AddInt(int32_t value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgInt, &value, sizeof(value));
    return true;
}

inline bool ScriptingArguments::AddFloat(float value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgFloat, &value, sizeof(value));
    return true;
}

inline bool ScriptingArguments::AddIntPtr(void* value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgIntPtr, &value, sizeof(value));
    return true;
}

inline bool ScriptingArguments::AddEnum(int32_t value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgEnum, &value, sizeof(value));
    return true;
}

inline bool ScriptingArguments::AddString(ScriptingStringPtr string)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgString, string);
    return true;
}

inline bool ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgObject, object);
    return true;
}

inline bool ScriptingArguments::AddStruct(void* data)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgStruct, data);
    return true;
}

inline bool ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgArray, array);
    return true;
}

inline bool ScriptingArguments::AddOutReference(ScriptingObjectPtr* variable)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgOutReference, variable);
    return true;
}
