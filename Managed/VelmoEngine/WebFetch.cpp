/*
 * Wraps a VelmoWebRequest in an object that a coroutine can wait on. Each constructor configures
 * the request and sends it at once, so there is no separate start step. After that the getters
 * depend on get_isDone: errors and headers give an empty answer while the transfer runs, and text
 * either waits for a local file or logs an error. The header dictionary is built on the first
 * request after completion and kept in m_ResponseHeaders.
 */
#include "Managed/VelmoEngine/WebFetch.h"

#include <chrono>
#include <thread>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/WebForms.h"
#include "Managed/VelmoEngine/WebRequestApi.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCulture.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
using Networking::DownloadHandlerBuffer;
using Networking::UploadHandlerRaw;
using Networking::VelmoWebRequest;

namespace
{
// Key of the entry that get_responseHeaders adds beside the real headers to carry the status line.
const char kStatusKey[] = "STATUS";

struct Reason
{
    int32_t code;
    const char* text;
};

// The reason phrases of RFC 7231 and RFC 7233.
const Reason kReasons[] = {
    {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
    {205, "Reset Content"}, {206, "Partial Content"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"},
    {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {400, "Bad Request"},
    {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
    {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
    {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
    {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
};

// Raises on failure, so callers need no null check. It runs none of the Ctor functions; callers do
// that themselves before using the object.
template<class T>
T* NewObject()
{
    T* object = xentra_new<T>();
    if (!object)
        xentra_raise_out_of_memory();
    return object;
}
} // namespace

void WebFetch::CtorUrl(XentraString* url)
{
    m_Request = VelmoWebRequest::Get(url);
    m_Request->Send();
}

void WebFetch::CtorForm(XentraString* url, WebForm* form)
{
    m_Request = VelmoWebRequest::Post(url, form);
    // Request settings must be in place before Send, which starts the transfer.
    m_Request->set_chunked(false);
    m_Request->Send();
}

// The request is put together by hand here, because the method depends on postData and the caller
// supplies headers. With null postData the method is GET, yet the upload handler is still
// attached, holding null data.
void WebFetch::CtorPost(XentraString* url, XentraArray* postData, XentraDictionary* headers)
{
    m_Request = NewObject<VelmoWebRequest>();
    m_Request->CtorUrlMethod(url, xentra_string_new(postData ? "POST" : "GET"));
    m_Request->set_chunked(false);
    UploadHandlerRaw* upload = NewObject<UploadHandlerRaw>();
    upload->CtorData(postData);
    upload->set_contentType(xentra_string_new("application/x-www-form-urlencoded"));
    m_Request->set_uploadHandler(upload);
    DownloadHandlerBuffer* download = NewObject<DownloadHandlerBuffer>();
    download->Ctor();
    m_Request->set_downloadHandler(download);
    // The caller's headers go on after the handlers and before Send. The cast is unchecked, so the
    // dictionary's values must be strings; a null dictionary adds nothing.
    if (headers)
        for (int32_t i = 0; i < headers->get_Count(); ++i)
            m_Request->SetRequestHeader(headers->KeyAt(i), static_cast<XentraString*>(headers->ValueAt(i)));
    m_Request->Send();
}

XentraString* WebFetch::get_url() { return m_Request->get_url(); }
bool WebFetch::get_isDone() { return m_Request->get_isDone(); }

// Searches the table from the start and gives an empty string for a code that is not listed, never
// null.
XentraString* WebFetch::StatusReasonText(int64_t code)
{
    for (const Reason& r : kReasons)
        if (r.code == code)
            return xentra_string_new(r.text);
    return xentra_string_empty();
}

// For 404 this is "404 Not Found". An unlisted code keeps the separator, so 599 gives "599"
// followed by a space.
std::string WebFetch::StatusLine(int64_t code)
{
    return std::to_string(code) + " " + xentra_string_to_utf8(StatusReasonText(code)).c_str();
}

// Null means "no error so far": it is also the answer while the transfer runs, so check get_isDone
// before taking it as success.
XentraString* WebFetch::get_error()
{
    if (!get_isDone())
        return nullptr;
    // A transport failure is tested first, and its own message takes precedence over one made from
    // the response code.
    if (m_Request->get_isNetworkError())
        return m_Request->get_error();
    const int64_t code = m_Request->get_responseCode();
    // Codes below 400, redirects and 304 included, are not errors; 400 and above are reported as a
    // status line.
    if (code < 400)
        return nullptr;
    return xentra_string_new(StatusLine(code).c_str());
}

// Returns whether the response may be read now. For a file URL, in any letter case, it blocks the
// calling thread until the read ends. For other URLs it logs an error and returns false instead of
// stalling the thread on the network.
bool WebFetch::WaitIfLocalFile()
{
    if (get_isDone())
        return true;
    if (xentra_string_starts_with_utf8(get_url(), "file://", kXentraOrdinalIgnoreCase))
    {
        // Local reads end on their own worker; the wait only polls.
        while (!get_isDone())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    }
    Debug::LogError(xentra_string_new("WebFetch: the response is read before the download finished; yield the WebFetch until it is done"));
    return false;
}

// An HTTP error such as 404 does not empty the text: the body the server sent is still returned.
// Only an early read, a network error or a missing download handler gives an empty string.
XentraString* WebFetch::get_text()
{
    if (!WaitIfLocalFile())
        return xentra_string_empty();
    if (m_Request->get_isNetworkError())
        return xentra_string_empty();
    Networking::DownloadHandler* download = m_Request->get_downloadHandler();
    return download ? download->get_text() : xentra_string_empty();
}

XentraDictionary* WebFetch::get_responseHeaders()
{
    // This placeholder is not stored in m_ResponseHeaders; otherwise the real headers would never
    // be seen after an early call.
    if (!get_isDone())
        return XentraDictionary::New(0, XentraStringComparer::get_OrdinalIgnoreCase());
    if (m_ResponseHeaders)
        return m_ResponseHeaders;
    // With no headers from the request the result is an empty dictionary, without a status entry.
    // Otherwise the entry always begins with "HTTP/1.1", whatever protocol version the server
    // used.
    XentraDictionary* headers = m_Request->GetResponseHeaders();
    if (!headers)
        headers = XentraDictionary::New(0, XentraStringComparer::get_OrdinalIgnoreCase());
    else
        headers->set_Item(xentra_string_new(kStatusKey), xentra_string_new(("HTTP/1.1 " + StatusLine(m_Request->get_responseCode())).c_str()));
    // Later calls return this same object, so a change made by one caller is visible to the next.
    m_ResponseHeaders = headers;
    return headers;
}

void WebFetch::Dispose() { m_Request->Dispose(); }

void RegisterWebFetchClasses(XentraImage* image)
{
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    // The three constructors share the name .ctor and are told apart by their parameter types.
    XentraClassBuilder<WebFetch, ConditionalYieldInstruction>(image, "VelmoEngine", "WebFetch", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("m_Request", &WebFetch::m_Request, kXentraFieldPrivate)
        .Field("m_ResponseHeaders", &WebFetch::m_ResponseHeaders, kXentraFieldPrivate)
        .Method(".ctor", &WebFetch::CtorUrl, ctor)
        .Method(".ctor", &WebFetch::CtorForm, ctor)
        .Method(".ctor", &WebFetch::CtorPost, ctor)
        .VirtualMethod("get_isWaiting", &WebFetch::get_isWaiting)
        .Method("get_url", &WebFetch::get_url)
        .Method("get_isDone", &WebFetch::get_isDone)
        .Method("get_error", &WebFetch::get_error)
        .Method("get_text", &WebFetch::get_text)
        .Method("get_responseHeaders", &WebFetch::get_responseHeaders)
        .Method("Dispose", &WebFetch::Dispose)
        .Method("StatusReasonText", &WebFetch::StatusReasonText);
}
} // namespace VelmoEngine
