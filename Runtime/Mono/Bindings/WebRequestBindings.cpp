/*
 * Connects the managed web-request classes to their native request and handler objects. Script
 * creates a native object, configures the request through setters that return an integer code,
 * begins it, and receives a managed operation that wraps the native one. Most calls unwrap the
 * receiver with Self, while the Release functions use TakeSelf, which also detaches the native
 * pointer so that it can be let go only once. The three functions outside the unnamed namespace
 * build managed objects from native results and can be used by other native code.
 */
#include "Runtime/Mono/Bindings/WebRequestBindings.h"

#include <cstring>

#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"

namespace
{
// The native record of a handle object of the module; a missing one raises
// System.ArgumentNullException "_velmo_self".
template<class T>
T* Self(ScriptingObjectPtr self)
{
    // The wrapper stores an untyped pointer and the cast below checks nothing, so T has to be the
    // native type that belongs to the managed class the function is registered for.
    void* native = ManagedWrapperGetNativePtr(self);
    if (!native)
        RaiseInjectedNullHandle();
    return static_cast<T*>(native);
}

// Shorthand for the request bindings, which all unwrap to the same native type; the Release
// function is the exception and takes the pointer away instead.
VelmoWebRequestProto* Request(ScriptingObjectPtr self) { return Self<VelmoWebRequestProto>(self); }

// The native object a Release lets go of, taken from its wrapper at once: a
// request's finalizer disposes the handlers it owns while their own
// finalizers may run on the collector's thread, and only one of the two
// lets go (the other finds no record left and raises, as for any wrapper
// without one).
template<class T>
T* TakeSelf(ScriptingObjectPtr self)
{
    void* native = ManagedWrapperTakeNativePtr(self);
    if (!native)
        RaiseInjectedNullHandle();
    return static_cast<T*>(native);
}

namespace web_request_bindings_local
{
// Passes the stored size along with the characters, so the managed string gets its length from the
// native string and not from a search for the terminator.
ScriptingStringPtr NewString(const core::string& text)
{
    return ScriptingStringNewWithLength(text.c_str(), static_cast<uint32_t>(text.size()));
}
} // namespace web_request_bindings_local

// ---- VelmoWebRequest -----------------------------------------------------

ScriptingStringPtr VelmoWebRequest_GetWebErrorString(int32_t code)
{
    // A code without a text answers a null string to script, not an empty one, so the two cases
    // stay distinguishable.
    const char* message = GetWebErrorString(code);
    return message ? ScriptingStringNew(message) : nullptr;
}

// Returns the bare native pointer; the managed caller has to put it into its wrapper before any
// other function here can find the request.
void* VelmoWebRequest_Create() { return VelmoWebRequest::Create(); }

void VelmoWebRequest_Release(ScriptingObjectPtr self)
{
    // By the time the native release runs, the wrapper no longer points at the request, so a
    // second Release raises instead of dropping the reference twice.
    TakeSelf<VelmoWebRequestProto>(self)->ReleaseFromScript();
}

// Starts the transfer and answers the managed operation. Failures on the way are collected in one
// exception variable and raised at the end, after both branches have finished. The answer can be
// null without an exception when WrapWebRequestOperation finds no managed class.
ScriptingObjectPtr VelmoWebRequest_BeginWebRequest(ScriptingObjectPtr self)
{
    // The receiver is resolved before anything else, so a missing one is reported in preference to
    // the already-sent error.
    VelmoWebRequestProto* request = Request(self);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr handle = nullptr;
    if (!request->IsModifiable() || request->HasBegun())
        exception = CreateInvalidOperationException("VelmoWebRequest has already been sent; cannot begin sending the request again");
    else
    {
        // Filled by BeginWebRequest through a reference; it is read only when no operation comes
        // back and then selects the error text.
        int code = kWebErrorOK;
        VelmoWebRequestAsyncOperation* operation = request->BeginWebRequest(code);
        if (!operation)
        {
            // The text is passed as an argument to a fixed "%s" format, so a percent sign inside
            // it is not read as a format directive. A code without a text gives an empty message
            // instead of a null pointer.
            const char* message = GetWebErrorString(code);
            exception = CreateInvalidOperationException("%s", message ? message : "");
        }
        else
            handle = WrapWebRequestOperation(operation);
    }
    if (exception)
        ScriptingRaiseManagedException(exception);
    return handle;
}

// Has no state check of its own: aborting before the start or after the end is left to the request
// to handle.
void VelmoWebRequest_Abort(ScriptingObjectPtr self) { Request(self)->Abort(); }

// The native result code is returned as it is, here and in the other setters, so script decides
// whether a refused change becomes an exception.
int32_t VelmoWebRequest_SetMethod(ScriptingObjectPtr self, int32_t method) { return Request(self)->SetMethod(method); }

int32_t VelmoWebRequest_SetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr method)
{
    // Unwrapping comes before the string conversion in the functions that take text, so a missing
    // receiver raises before any marshalling is done.
    VelmoWebRequestProto* request = Request(self);
    ScriptingStringMarshal text(method);
    return request->SetCustomMethod(text.Get());
}

int32_t VelmoWebRequest_GetError(ScriptingObjectPtr self) { return Request(self)->GetResult(); }

ScriptingStringPtr VelmoWebRequest_GetUrl(ScriptingObjectPtr self) { return web_request_bindings_local::NewString(Request(self)->GetUrl()); }

int32_t VelmoWebRequest_SetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    VelmoWebRequestProto* request = Request(self);
    // The marshal object owns the converted text and must outlive the native call that reads it,
    // hence a named local.
    ScriptingStringMarshal text(url);
    return request->SetUrl(text.Get());
}

int64_t VelmoWebRequest_get_responseCode(ScriptingObjectPtr self) { return Request(self)->GetResponseCode(); }
// A sent request is no longer modifiable, also before its transfer starts.
bool VelmoWebRequest_get_isModifiable(ScriptingObjectPtr self)
{
    VelmoWebRequestProto* request = Request(self);
    // The exact opposite of the test that makes VelmoWebRequest_BeginWebRequest refuse, so a true
    // answer here means begin will get past its already-sent check. Change both together.
    return request->IsModifiable() && !request->HasBegun();
}
bool VelmoWebRequest_get_isDone(ScriptingObjectPtr self) { return Request(self)->IsDone(); }
bool VelmoWebRequest_get_isNetworkError(ScriptingObjectPtr self) { return Request(self)->IsNetworkError(); }
bool VelmoWebRequest_get_isHttpError(ScriptingObjectPtr self) { return Request(self)->IsHttpError(); }

int32_t VelmoWebRequest_SetChunked(ScriptingObjectPtr self, bool chunked) { return Request(self)->SetChunked(chunked); }

// Converts name and value separately and leaves the judgement of both to the request, whose code
// is returned unchanged.
int32_t VelmoWebRequest_InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
{
    VelmoWebRequestProto* request = Request(self);
    ScriptingStringMarshal nameText(name);
    ScriptingStringMarshal valueText(value);
    return request->SetRequestHeader(nameText.Get(), valueText.Get());
}

ScriptingStringPtr VelmoWebRequest_GetResponseHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    VelmoWebRequestProto* request = Request(self);
    ScriptingStringMarshal nameText(name);
    core::string value;
    // An absent header answers null, while a header that is present with an empty value goes
    // through NewString. Script can therefore tell the two apart.
    return request->GetResponseHeader(nameText.Get().c_str(), value) ? web_request_bindings_local::NewString(value) : nullptr;
}

ScriptingArrayPtr VelmoWebRequest_GetResponseHeaderKeys(ScriptingObjectPtr self)
{
    VelmoWebRequestProto* request = Request(self);
    // Before the headers are known the list is empty, never none.
    dynamic_array<core::string> names(kMemTempAlloc);
    // Filled into a temporary array and copied into managed strings right away, so nothing native
    // outlives the call.
    request->GetResponseHeaderKeys(names);
    return StringArrayToManaged(names);
}

int32_t VelmoWebRequest_SetUploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    // The handler is unwrapped without raising: one that has no native object reaches the request
    // as a null pointer, and the request decides what that means.
    return Request(self)->SetUploadHandler(static_cast<UploadHandler*>(ManagedWrapperGetNativePtr(handler)));
}

int32_t VelmoWebRequest_SetDownloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    // Follows the same rule as the upload handler: only the request itself is required to exist.
    return Request(self)->SetDownloadHandler(static_cast<DownloadHandler*>(ManagedWrapperGetNativePtr(handler)));
}

// ---- handlers ------------------------------------------------------------

void DownloadHandler_Release(ScriptingObjectPtr self)
{
    // The same take-then-release order as for the request. It matters most here, since a handler
    // can be let go both by its owner and by its own finalizer.
    TakeSelf<DownloadHandler>(self)->Release();
}

ScriptingStringPtr DownloadHandler_GetContentType(ScriptingObjectPtr self) { return web_request_bindings_local::NewString(Self<DownloadHandler>(self)->GetContentType()); }

// Does not use Self, so a destroyed handler raises the null-reference error made by
// DownloadHandlerGetDataArray and not the argument error of the other handler functions.
ScriptingArrayPtr DownloadHandler_InternalGetByteArray(ScriptingObjectPtr handler)
{
    // Has to start as null: DownloadHandlerGetDataArray writes it only on failure, and the test
    // below would otherwise read an undefined value.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArrayPtr data = DownloadHandlerGetDataArray(static_cast<DownloadHandler*>(ManagedWrapperGetNativePtr(handler)), &exception);
    if (exception)
        ScriptingRaiseManagedException(exception);
    return data;
}

// The managed object is handed to the native constructor as well, so the new handler knows its
// script counterpart from the start.
void* DownloadHandlerBuffer_Create(ScriptingObjectPtr managed) { return DownloadHandlerBuffer::Create(managed); }

void UploadHandler_Release(ScriptingObjectPtr self)
{
    TakeSelf<UploadHandler>(self)->Release();
}

void* UploadHandlerRaw_Create(ScriptingObjectPtr managed, ScriptingArrayPtr bytes)
{
    // The bytes are copied: the handler owns its data.
    const uint32_t length = ScriptingArrayLengthOrZero(bytes);
    // An empty array has no first element to point at, so zero length passes a null pointer
    // together with the length 0.
    const uint8_t* data = length ? static_cast<const uint8_t*>(ScriptingArrayFirstElement(bytes)) : nullptr;
    return UploadHandlerRaw::Create(managed, data, length);
}

void UploadHandlerRaw_InternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr contentType)
{
    UploadHandler* handler = Self<UploadHandler>(self);
    ScriptingStringMarshal text(contentType);
    // Builds a string under the web-request memory label, because the handler keeps its text
    // longer than the marshal object exists.
    handler->SetContentType(core::string(text.Get(), kMemWebRequest));
}
} // namespace

// Takes over the caller's reference in either outcome: it passes to the handle on success and is
// released on failure. The caller must not touch the operation after a null answer.
ScriptingObjectPtr WrapWebRequestOperation(VelmoWebRequestAsyncOperation* operation)
{
    WebRequestModuleScriptingClasses* classes = GetWebRequestModuleScriptingClasses();
    // Both the module's class table and the class in it may be absent; either case leads to the
    // same null handle.
    ScriptingClassPtr klass = classes ? classes->velmoWebRequestAsyncOperation : nullptr;
    ScriptingObjectPtr handle = klass ? ScriptingObjectNew(klass) : nullptr;
    if (!handle)
    {
        // Without a handle nobody would be left to drop this reference, and the operation would
        // leak.
        operation->Release();
        return nullptr;
    }
    // The link is made in both directions: the handle finds the operation for later script calls,
    // and the operation finds the handle it has to keep alive.
    ManagedWrapperSetNativePtr(handle, operation);
    operation->SetScriptingObject(handle);
    return handle;
}

ScriptingArrayPtr DownloadHandlerGetDataArray(DownloadHandler* handler, ScriptingExceptionPtr* exception)
{
    // On success *exception is left unwritten, so callers must set it to null beforehand.
    if (!handler)
    {
        *exception = CreateNullReferenceExceptionFormatted("DownloadHandler has already been destroyed");
        return nullptr;
    }
    ScriptingClassPtr byteClass = GetCommonScriptingClasses().byteClass;
    ScriptingArrayPtr array = nullptr;
    // The lambda writes the local array by reference, so this depends on ReadData running it
    // before returning. If it is not called, the function answers null without an exception.
    handler->ReadData([&](const uint8_t* data, uint32_t length) {
        // The array is created inside the callback because the length is known only there. The
        // element size is 1, so the length in bytes is also the element count.
        array = CreateScriptingArray(byteClass, 1, static_cast<int32_t>(length));
        // Nothing is copied when the allocation gave no array or when there is no data, so element
        // 0 of an empty array is never addressed.
        if (array && length)
            memcpy(ScriptingArrayElementPtr(array, 0, 1), data, length);
    });
    return array;
}

ScriptingArrayPtr StringArrayToManaged(const dynamic_array<core::string>& strings)
{
    // Checked before any allocation, because an array cannot be created without its element class.
    ScriptingClassPtr stringClass = GetCommonScriptingClasses().string;
    if (!stringClass)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    // The elements are references, hence the pointer-sized slots. An empty list still yields an
    // array, with length 0.
    ScriptingArrayPtr array = CreateScriptingArray(stringClass, sizeof(void*), static_cast<int32_t>(strings.size()));
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetPointer(array, static_cast<int32_t>(i), reinterpret_cast<ScriptingObjectPtr>(web_request_bindings_local::NewString(strings[i])));
    return array;
}

// Pairs each managed method with its native function. The registered name is what the managed side
// looks up, so renaming a C++ function is harmless while changing the middle argument breaks the
// binding.
VELMO_REGISTER_BINDING(Networking_DownloadHandler, Release, DownloadHandler_Release)
VELMO_REGISTER_BINDING(Networking_DownloadHandler, GetContentType, DownloadHandler_GetContentType)
VELMO_REGISTER_BINDING(Networking_DownloadHandler, InternalGetByteArray, DownloadHandler_InternalGetByteArray)
VELMO_REGISTER_BINDING(Networking_DownloadHandlerBuffer, Create, DownloadHandlerBuffer_Create)
VELMO_REGISTER_BINDING(Networking_UploadHandler, Release, UploadHandler_Release)
VELMO_REGISTER_BINDING(Networking_UploadHandlerRaw, Create, UploadHandlerRaw_Create)
VELMO_REGISTER_BINDING(Networking_UploadHandlerRaw, InternalSetContentType, UploadHandlerRaw_InternalSetContentType)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, GetWebErrorString, VelmoWebRequest_GetWebErrorString)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, Create, VelmoWebRequest_Create)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, Release, VelmoWebRequest_Release)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, BeginWebRequest, VelmoWebRequest_BeginWebRequest)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, Abort, VelmoWebRequest_Abort)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetMethod, VelmoWebRequest_SetMethod)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetCustomMethod, VelmoWebRequest_SetCustomMethod)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, GetError, VelmoWebRequest_GetError)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, GetUrl, VelmoWebRequest_GetUrl)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetUrl, VelmoWebRequest_SetUrl)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, get_responseCode, VelmoWebRequest_get_responseCode)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, get_isModifiable, VelmoWebRequest_get_isModifiable)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, get_isDone, VelmoWebRequest_get_isDone)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, get_isNetworkError, VelmoWebRequest_get_isNetworkError)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, get_isHttpError, VelmoWebRequest_get_isHttpError)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetChunked, VelmoWebRequest_SetChunked)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, InternalSetRequestHeader, VelmoWebRequest_InternalSetRequestHeader)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, GetResponseHeader, VelmoWebRequest_GetResponseHeader)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, GetResponseHeaderKeys, VelmoWebRequest_GetResponseHeaderKeys)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetUploadHandler, VelmoWebRequest_SetUploadHandler)
VELMO_REGISTER_BINDING(Networking_VelmoWebRequest, SetDownloadHandler, VelmoWebRequest_SetDownloadHandler)
