#pragma once
// Bound functions of the web-request module: Networking.VelmoWebRequest,
// DownloadHandler, DownloadHandlerBuffer, UploadHandler and
// UploadHandlerRaw. They check the receiver (a handle object without its
// native record raises System.ArgumentNullException "_velmo_self"), convert
// the arguments, and turn the request's codes and results into script
// values; changes once a request was sent come back as code 31.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class DownloadHandler;
class VelmoWebRequestAsyncOperation;

// A new managed operation of the module's "VelmoWebRequestAsyncOperation"
// class pointing at the operation, which holds it strongly until it
// completes; the handle owns the caller's reference. Null (and the reference
// released) without the class.
ScriptingObjectPtr WrapWebRequestOperation(VelmoWebRequestAsyncOperation* operation);

// A new byte array with a copy of the handler's data (empty without data);
// a missing handler leaves System.NullReferenceException "DownloadHandler
// has already been destroyed" in *exception and answers null.
ScriptingArrayPtr DownloadHandlerGetDataArray(DownloadHandler* handler, ScriptingExceptionPtr* exception);

// A managed string array of the texts; without the string class raises
// System.ArgumentException "Cannot unmarshal. No scripting class type for element!".
ScriptingArrayPtr StringArrayToManaged(const dynamic_array<core::string>& strings);
