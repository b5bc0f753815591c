#pragma once
// The arguments of one call from native code into a managed method. The
// record needs no heap memory: by-value arguments live in its own value
// slots and the runtime receives one pointer per argument, pointing into the
// slots or at the object, string, array or caller-owned data itself.

#include <cstdint>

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
};
