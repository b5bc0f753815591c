#include "Runtime/Mono/ScriptingArguments.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
bool IsByValueKind(int32_t kind)
{
    switch (kind)
    {
        case kScriptingArgBoolean:
        case kScriptingArgInt:
        case kScriptingArgFloat:
        case kScriptingArgValue64:
        case kScriptingArgEnum:
        case kScriptingArgValue64b:
        case kScriptingArgIntPtr:
        case kScriptingArgValue64c:
            return true;
        default:
            return false;
    }
}
} // namespace

// Only the argument pointers start zeroed (a method reads them up to its own
// parameter count); a value slot and a kind are written by the adder that
// takes them, before anything reads them. A record is made for every call
// from native code, so it zeroes no more than that.
ScriptingArguments::ScriptingArguments() { Clear(); }

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments()
{
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this == &other)
        return *this;
    Clear();
    CopyFrom(other);
    return *this;
}

void ScriptingArguments::Clear()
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

namespace
{
__attribute__((noinline, cold)) bool RefuseArgument()
{
    ErrorString("Too many arguments for a scripting call: at most 12 are supported");
    return false;
}
} // namespace

// Inline in every adder: a call from native code adds its arguments one by
// one, and each adder is then a few stores.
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

void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    arguments[count] = pointer;
    kinds[count] = kind;
    ++count;
}

bool ScriptingArguments::AddBoolean(bool value)
{
    if (!HasRoom())
        return false;
    // One byte: the managed boolean.
    uint8_t b = value ? 1 : 0;
    AddValue(kScriptingArgBoolean, &b, 1);
    return true;
}

bool ScriptingArguments::AddInt(int32_t value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgInt, &value, sizeof(value));
    return true;
}

bool ScriptingArguments::AddFloat(float value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgFloat, &value, sizeof(value));
    return true;
}

bool ScriptingArguments::AddIntPtr(void* value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgIntPtr, &value, sizeof(value));
    return true;
}

bool ScriptingArguments::AddString(const char* utf8)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgString, utf8 ? ScriptingStringNew(utf8) : nullptr);
    return true;
}

bool ScriptingArguments::AddString(ScriptingStringPtr string)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgString, string);
    return true;
}

bool ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgObject, object);
    return true;
}

bool ScriptingArguments::AddStruct(void* data)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgStruct, data);
    return true;
}

bool ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgArray, array);
    return true;
}

bool ScriptingArguments::AddEnum(int32_t value)
{
    if (!HasRoom())
        return false;
    AddValue(kScriptingArgEnum, &value, sizeof(value));
    return true;
}

bool ScriptingArguments::AddOutReference(ScriptingObjectPtr* variable)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgOutReference, variable);
    return true;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    count = 0;
    int n = other.count < 0 ? 0 : (other.count > kMaxArgs ? kMaxArgs : other.count);
    for (int i = 0; i < n; ++i)
    {
        int32_t kind = other.kinds[i];
        if (!IsByValueKind(kind))
        {
            AddPointer(kind, other.arguments[i]);
            continue;
        }
        int64_t value = other.values[i];
        if (kind == kScriptingArgBoolean)
            value = (static_cast<uint8_t>(value) == 1) ? 1 : 0;
        AddValue(kind, &value, sizeof(value));
    }
}

void ScriptingArguments::TruncateToMethod(ScriptingMethodPtr method)
{
    if (!method)
        return;
    int parameters = ScriptingMethodGetParameterCount(method);
    if (parameters < count)
        count = parameters;
}

bool ScriptingArguments::MatchesMethod(ScriptingMethodPtr method) const
{
    return method && ScriptingMethodGetParameterCount(method) == count;
}
