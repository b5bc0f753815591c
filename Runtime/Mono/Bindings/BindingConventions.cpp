#include "Runtime/Mono/Bindings/BindingConventions.h"

#include "Runtime/BaseClasses/BaseObject.h"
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
