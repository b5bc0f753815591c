/*
 * Raises the managed exceptions that the inline receiver checks end in, converts string arguments
 * on demand, and backs the BorrowScriptingArray template with plain functions, so the header needs
 * only the scripting types. An array passes the length test, then the element-size test, before
 * its first element is borrowed.
 */
#include "Runtime/Mono/Bindings/BindingConventions.h"

#include <cstdio>

#include "Platform/Xentra/XentraObject.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingSupport.h"

void RaiseMissingNativeObject()
{
    ThrowNullReferenceForUnassigned();
}

void RaiseMissingHandleRecord()
{
    RaiseNullReferenceException("GetRef");
}

void RaiseInjectedNullReceiver()
{
    ScriptingRaiseManagedException(CreateNullReferenceException());
}

void RaiseInjectedNullHandle()
{
    ScriptingRaiseManagedException(CreateArgumentNullException("_velmo_self"));
}

const core::string& ScriptingStringMarshal::Get()
{
    // A flag marks the conversion, not the text itself, so an empty result is not converted again.
    if (!converted)
    {
        converted_string = ScriptingStringToCore(managed);
        converted = true;
    }
    return converted_string;
}

uint32_t ScriptingArrayLengthOrZero(ScriptingArrayPtr array)
{
    return ScriptingArrayLength(array);
}

void* ScriptingArrayFirstElement(ScriptingArrayPtr array)
{
    return ScriptingArrayElementPtr(array, 0, 0);
}

bool ScriptingArrayHasElementSize(ScriptingArrayPtr array, size_t size, const char* expected)
{
    const int32_t actual = ScriptingClassGetArrayElementSize(ScriptingObjectGetClass(array));
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one.
    if (actual >= 0 && static_cast<size_t>(actual) == size)
        return true;
    char text[128];
    std::snprintf(text, sizeof(text), "Array elements of %d bytes given where %d-byte %s are expected", static_cast<int>(actual),
                  static_cast<int>(size), expected);
    ErrorString(text);
    return false;
}
