/*
 * Copies argument records, refuses arguments past the limit and fits a record to a method's
 * parameter count. A copy is rebuilt argument by argument, because a by-value pointer leads into
 * its own record's slots and a plain member copy would leave it aimed at the source.
 */
#include "Runtime/Mono/ScriptingArguments.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
// A new by-value kind must be listed here, or CopyFrom would share its pointer into the source
// record.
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

bool ScriptingArguments::RefuseArgument()
{
    ErrorString("Too many arguments for a scripting call: at most 12 are supported");
    return false;
}

bool ScriptingArguments::AddString(const char* utf8)
{
    if (!HasRoom())
        return false;
    AddPointer(kScriptingArgString, utf8 ? ScriptingStringNew(utf8) : nullptr);
    return true;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    count = 0;
    // The count is a public field, so it is clamped before indexing: -1 copies nothing, 20 copies
    // 12.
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
        // Just the low byte counts, and anything but 1 becomes 0: a stored 2 is copied as false.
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
