#include "Managed/VelmoEngine/WebRequestApi.h"

#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/WebFetch.h"
#include "Managed/VelmoEngine/WebForms.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraCulture.h"
#include "Platform/Xentra/XentraDictionary.h"
#include "Platform/Xentra/XentraEncodings.h"
#include "Platform/Xentra/XentraRegex.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Platform/Xentra/XentraUri.h"

namespace VelmoEngine
{
namespace Networking
{
namespace
{
#define VELMO_WEB_CALL(Type, Member) static InternalCall<Type> s_Call("VelmoEngine.Networking." Member)

[[noreturn]] void RaiseInvalidOperation(const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().invalidOperationException, message));
}

[[noreturn]] void RaiseArgument(const char* message, const char* parameter)
{
    xentra_raise_exception(xentra_get_exception_argument(message, parameter));
}

std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }

// A native refusal as the message of its code.
void CheckResult(int32_t result)
{
    if (result == 0)
        return;
    XentraString* message = VelmoWebRequest::GetWebErrorString(VelmoWebRequest::VelmoWebRequestError(result));
    RaiseInvalidOperation(message ? Utf8(message).c_str() : "");
}

// Runs the body; a managed exception it raises is handed back instead.
template<class F>
XentraException* Catch(F body)
{
    try
    {
        body();
    }
    catch (XentraManagedException& e)
    {
        return e.Take();
    }
    return nullptr;
}

XentraString* Trim(const std::u16string& text, const char16_t* set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::u16string::npos)
        return xentra_string_empty();
    const size_t last = text.find_last_not_of(set);
    return xentra_string_new_utf16(text.data() + first, int32_t(last - first + 1));
}

std::u16string Units(XentraString* s) { return std::u16string(s->GetChars(), size_t(s->GetLength())); }

size_t FindIgnoreCase(const std::u16string& text, const std::u16string& what)
{
    for (size_t i = 0; i + what.size() <= text.size(); ++i)
    {
        size_t k = 0;
        while (k < what.size() && xentra_char_to_upper_invariant(text[i + k]) == xentra_char_to_upper_invariant(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::u16string::npos;
}

const char16_t kWhiteSpace[] = u" \t\r\n\f\v";
} // namespace

// ---- download handlers ----------------------------------------------------------------------------------

void DownloadHandler::Release()
{
    VELMO_WEB_CALL(void (*)(XentraObject*), "DownloadHandler::Release()");
    s_Call(this);
}

XentraString* DownloadHandler::GetContentType()
{
    VELMO_WEB_CALL(XentraString* (*)(XentraObject*), "DownloadHandler::GetContentType()");
    return s_Call(this);
}

XentraArray* DownloadHandler::InternalGetByteArray(DownloadHandler* handler)
{
    VELMO_WEB_CALL(XentraArray* (*)(XentraObject*), "DownloadHandler::InternalGetByteArray(VelmoEngine.Networking.DownloadHandler)");
    return s_Call(handler);
}

void DownloadHandler::Dispose()
{
    if (m_Ptr)
    {
        Release();
        m_Ptr = nullptr;
    }
}

void DownloadHandler::Finalize()
{
    Catch([&] { Dispose(); });
    XentraObject::Finalize();
}

XentraString* DownloadHandler::GetText()
{
    XentraArray* data = GetData();
    if (!data || data->GetLength() < 1)
        return xentra_string_empty();
    return GetTextEncoding()->GetString(data);
}

XentraEncoding* DownloadHandler::EncodingOfContentType(XentraString* contentType)
{
    XentraEncoding* utf8 = XentraEncoding::GetUTF8();
    if (!contentType || contentType->GetLength() == 0)
        return utf8;
    const std::u16string type = Units(contentType);
    const size_t name = FindIgnoreCase(type, u"charset");
    if (name == std::u16string::npos)
        return utf8;
    const size_t equals = type.find(u'=', name);
    if (equals == std::u16string::npos)
        return utf8;
    // The parameter ends at the next ";" before its quotes are taken off, so a
    // quoted name followed by another parameter keeps no quote.
    std::u16string value = type.substr(equals + 1);
    value = value.substr(0, value.find(u';'));
    XentraString* charset = Trim(Units(Trim(Units(Trim(value, kWhiteSpace)), u"'\"")), kWhiteSpace);
    XentraEncoding* found = nullptr;
    XentraException* e = Catch([&] { found = xentra_encoding_get_by_name(charset); });
    if (!e)
        return found;
    if (xentra_object_get_class(e) != xentra_core_classes().argumentException)
        xentra_raise_exception(e);
    const std::string message =
        "Unsupported charset '" + Utf8(charset) + "' in the response, the text is decoded as UTF-8: " + Utf8(e->message);
    Debug::LogWarning(xentra_string_new(message.c_str()));
    return utf8;
}

void DownloadHandlerBuffer::Ctor() { m_Ptr = Create(this); }

void* DownloadHandlerBuffer::Create(DownloadHandlerBuffer* managed)
{
    VELMO_WEB_CALL(void* (*)(XentraObject*), "DownloadHandlerBuffer::Create(VelmoEngine.Networking.DownloadHandlerBuffer)");
    return s_Call(managed);
}

// ---- upload handlers ------------------------------------------------------------------------------------

void UploadHandler::Release()
{
    VELMO_WEB_CALL(void (*)(XentraObject*), "UploadHandler::Release()");
    s_Call(this);
}

void UploadHandler::Dispose()
{
    if (m_Ptr)
    {
        Release();
        m_Ptr = nullptr;
    }
}

void UploadHandler::Finalize()
{
    Catch([&] { Dispose(); });
    XentraObject::Finalize();
}

void UploadHandlerRaw::CtorData(XentraArray* data)
{
    if (data && data->GetLength() == 0)
        RaiseArgument("Cannot create a data handler without payload data", "data");
    m_Ptr = Create(this, data);
}

void UploadHandlerRaw::InternalSetContentType(XentraString* value)
{
    VELMO_WEB_CALL(void (*)(XentraObject*, XentraString*), "UploadHandlerRaw::InternalSetContentType(System.String)");
    s_Call(this, value);
}

void* UploadHandlerRaw::Create(UploadHandlerRaw* managed, XentraArray* data)
{
    VELMO_WEB_CALL(void* (*)(XentraObject*, XentraArray*), "UploadHandlerRaw::Create(VelmoEngine.Networking.UploadHandlerRaw,System.Byte[])");
    return s_Call(managed, data);
}

// ---- the request: internal calls ------------------------------------------------------------------------

void* VelmoWebRequest::Create()
{
    VELMO_WEB_CALL(void* (*)(), "VelmoWebRequest::Create()");
    return s_Call();
}

void VelmoWebRequest::Release()
{
    VELMO_WEB_CALL(void (*)(XentraObject*), "VelmoWebRequest::Release()");
    s_Call(this);
}

void VelmoWebRequest::Abort()
{
    VELMO_WEB_CALL(void (*)(XentraObject*), "VelmoWebRequest::Abort()");
    s_Call(this);
}

VelmoWebRequestAsyncOperation* VelmoWebRequest::BeginWebRequest()
{
    VELMO_WEB_CALL(XentraObject* (*)(XentraObject*), "VelmoWebRequest::BeginWebRequest()");
    return static_cast<VelmoWebRequestAsyncOperation*>(s_Call(this));
}

int32_t VelmoWebRequest::SetMethod(VelmoWebRequestMethod method)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, int32_t), "VelmoWebRequest::SetMethod(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestMethod)");
    return s_Call(this, int32_t(method));
}

int32_t VelmoWebRequest::SetCustomMethod(XentraString* method)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, XentraString*), "VelmoWebRequest::SetCustomMethod(System.String)");
    return s_Call(this, method);
}

int32_t VelmoWebRequest::GetError()
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*), "VelmoWebRequest::GetError()");
    return s_Call(this);
}

XentraString* VelmoWebRequest::GetUrl()
{
    VELMO_WEB_CALL(XentraString* (*)(XentraObject*), "VelmoWebRequest::GetUrl()");
    return s_Call(this);
}

int32_t VelmoWebRequest::SetUrl(XentraString* url)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, XentraString*), "VelmoWebRequest::SetUrl(System.String)");
    return s_Call(this, url);
}

int64_t VelmoWebRequest::get_responseCode()
{
    VELMO_WEB_CALL(int64_t (*)(XentraObject*), "VelmoWebRequest::get_responseCode()");
    return s_Call(this);
}

bool VelmoWebRequest::get_isModifiable()
{
    VELMO_WEB_CALL(bool (*)(XentraObject*), "VelmoWebRequest::get_isModifiable()");
    return s_Call(this);
}

bool VelmoWebRequest::get_isDone()
{
    VELMO_WEB_CALL(bool (*)(XentraObject*), "VelmoWebRequest::get_isDone()");
    return s_Call(this);
}

bool VelmoWebRequest::get_isNetworkError()
{
    VELMO_WEB_CALL(bool (*)(XentraObject*), "VelmoWebRequest::get_isNetworkError()");
    return s_Call(this);
}

bool VelmoWebRequest::get_isHttpError()
{
    VELMO_WEB_CALL(bool (*)(XentraObject*), "VelmoWebRequest::get_isHttpError()");
    return s_Call(this);
}

int32_t VelmoWebRequest::SetChunked(bool chunked)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, bool), "VelmoWebRequest::SetChunked(System.Boolean)");
    return s_Call(this, chunked);
}

int32_t VelmoWebRequest::InternalSetRequestHeader(XentraString* name, XentraString* value)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, XentraString*, XentraString*), "VelmoWebRequest::InternalSetRequestHeader(System.String,System.String)");
    return s_Call(this, name, value);
}

XentraString* VelmoWebRequest::GetResponseHeader(XentraString* name)
{
    VELMO_WEB_CALL(XentraString* (*)(XentraObject*, XentraString*), "VelmoWebRequest::GetResponseHeader(System.String)");
    return s_Call(this, name);
}

XentraArray* VelmoWebRequest::GetResponseHeaderKeys()
{
    VELMO_WEB_CALL(XentraArray* (*)(XentraObject*), "VelmoWebRequest::GetResponseHeaderKeys()");
    return s_Call(this);
}

int32_t VelmoWebRequest::SetUploadHandler(UploadHandler* handler)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, XentraObject*), "VelmoWebRequest::SetUploadHandler(VelmoEngine.Networking.UploadHandler)");
    return s_Call(this, handler);
}

int32_t VelmoWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    VELMO_WEB_CALL(int32_t (*)(XentraObject*, XentraObject*), "VelmoWebRequest::SetDownloadHandler(VelmoEngine.Networking.DownloadHandler)");
    return s_Call(this, handler);
}

XentraString* VelmoWebRequest::GetWebErrorString(VelmoWebRequestError error)
{
    VELMO_WEB_CALL(XentraString* (*)(VelmoWebRequestError),
                   "VelmoWebRequest::GetWebErrorString(VelmoEngine.Networking.VelmoWebRequest/VelmoWebRequestError)");
    return s_Call(error);
}

// ---- the request: managed members -----------------------------------------------------------------------

void VelmoWebRequest::CtorUrlMethod(XentraString* url, XentraString* method)
{
    m_Ptr = Create();
    m_OwnsDownloadHandler = m_OwnsUploadHandler = true;
    set_url(url);
    set_method(method);
}

void VelmoWebRequest::CtorWithHandlers(XentraString* url, XentraString* method, DownloadHandler* download, UploadHandler* upload)
{
    CtorUrlMethod(url, method);
    set_downloadHandler(download);
    set_uploadHandler(upload);
}

VelmoWebRequest* VelmoWebRequest::Get(XentraString* url)
{
    DownloadHandlerBuffer* download = xentra_new<DownloadHandlerBuffer>();
    if (!download)
        xentra_raise_out_of_memory();
    download->Ctor();
    VelmoWebRequest* request = xentra_new<VelmoWebRequest>();
    if (!request)
        xentra_raise_out_of_memory();
    request->CtorWithHandlers(url, xentra_string_new("GET"), download, nullptr);
    return request;
}

VelmoWebRequest* VelmoWebRequest::Post(XentraString* url, WebForm* form)
{
    VelmoWebRequest* request = xentra_new<VelmoWebRequest>();
    if (!request)
        xentra_raise_out_of_memory();
    request->CtorUrlMethod(url, xentra_string_new("POST"));
    XentraArray* body = form ? form->get_data() : nullptr;
    if (body && body->GetLength() == 0)
        body = nullptr;
    UploadHandlerRaw* upload = xentra_new<UploadHandlerRaw>();
    DownloadHandlerBuffer* download = xentra_new<DownloadHandlerBuffer>();
    if (!upload || !download)
        xentra_raise_out_of_memory();
    upload->CtorData(body);
    download->Ctor();
    request->set_uploadHandler(upload);
    request->set_downloadHandler(download);
    if (form)
    {
        XentraDictionary* headers = form->get_headers();
        for (int32_t i = 0; i < headers->get_Count(); ++i)
            request->SetRequestHeader(headers->KeyAt(i), static_cast<XentraString*>(headers->ValueAt(i)));
    }
    return request;
}

VelmoWebRequestAsyncOperation* VelmoWebRequest::Send()
{
    VelmoWebRequestAsyncOperation* operation = BeginWebRequest();
    if (operation)
        operation->m_Request = this;
    return operation;
}

void VelmoWebRequest::DisposeOwnedHandlers()
{
    if (m_OwnsDownloadHandler && m_DownloadHandler)
        m_DownloadHandler->Dispose();
    if (m_OwnsUploadHandler && m_UploadHandler)
        m_UploadHandler->Dispose();
}

void VelmoWebRequest::DestroyNative()
{
    if (!m_Ptr)
        return;
    Abort();
    Release();
    m_Ptr = nullptr;
}

void VelmoWebRequest::Dispose()
{
    DisposeOwnedHandlers();
    // The finalizer then finds no handle left and does nothing.
    DestroyNative();
}

void VelmoWebRequest::Finalize()
{
    // An owned handler's own finalizer may have let it go meanwhile on the
    // collector's thread: the request is let go of all the same.
    Catch([&] { DisposeOwnedHandlers(); });
    Catch([&] { DestroyNative(); });
    XentraObject::Finalize();
}

void VelmoWebRequest::set_method(XentraString* value)
{
    if (!value || value->GetLength() == 0)
        RaiseArgument("Cannot set a VelmoWebRequest's method to an empty or null string", "value");
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent and its request method can no longer be altered");
    const std::string upper = Utf8(xentra_string_to_upper(value, XentraCultureInfo::get_CurrentCulture()));
    const char* const known[] = {"GET", "POST", "PUT", "HEAD"};
    for (int32_t code = 0; code < 4; ++code)
        if (upper == known[code])
            return CheckResult(SetMethod(VelmoWebRequestMethod(code)));
    CheckResult(SetCustomMethod(xentra_string_new(upper.c_str())));
}

void VelmoWebRequest::set_url(XentraString* value)
{
    XentraString* resolved = VelmoEngineInternal::WebRequestUtils::ResolveRequestUrl(value, xentra_string_new(VelmoEngineInternal::WebRequestUtils::kBaseUrl));
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent and its URL can no longer be altered");
    CheckResult(SetUrl(resolved));
}

void VelmoWebRequest::set_chunked(bool value)
{
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent and its chunked transfer setting can no longer be altered");
    CheckResult(SetChunked(value));
}

void VelmoWebRequest::set_downloadHandler(DownloadHandler* value)
{
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent; cannot modify the download handler");
    CheckResult(SetDownloadHandler(value));
    m_DownloadHandler = value;
}

void VelmoWebRequest::set_uploadHandler(UploadHandler* value)
{
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent; cannot modify the upload handler");
    CheckResult(SetUploadHandler(value));
    m_UploadHandler = value;
}

void VelmoWebRequest::SetRequestHeader(XentraString* name, XentraString* value)
{
    if (!name || name->GetLength() == 0)
        RaiseArgument("Cannot set a request header with a null or empty name", "name");
    if (!value)
        RaiseArgument("Cannot set a request header with a null value", "value");
    if (!get_isModifiable())
        RaiseInvalidOperation("VelmoWebRequest has already been sent and its request headers can no longer be altered");
    CheckResult(InternalSetRequestHeader(name, value));
}

XentraDictionary* VelmoWebRequest::GetResponseHeaders()
{
    XentraArray* keys = GetResponseHeaderKeys();
    if (!keys || keys->GetLength() == 0)
        return nullptr;
    XentraDictionary* headers = XentraDictionary::New(int32_t(keys->GetLength()), XentraStringComparer::get_OrdinalIgnoreCase());
    XentraString** names = static_cast<XentraString**>(keys->GetElements());
    for (uint32_t i = 0; i < keys->GetLength(); ++i)
        headers->set_Item(names[i], GetResponseHeader(names[i]));
    return headers;
}

XentraString* VelmoWebRequest::get_error()
{
    if (!get_isNetworkError() && !get_isHttpError())
        return nullptr;
    return GetWebErrorString(VelmoWebRequestError(GetError()));
}
} // namespace Networking
} // namespace VelmoEngine

// ---- URLs -----------------------------------------------------------------------------------------------

namespace VelmoEngineInternal
{
namespace
{
// Targets that other layers resolve: handed on as they stand.
const char* const kPassThroughPrefixes[] = {"jar:file://", "blob:"};
// A host name, with an optional port and path, written without a scheme.
const char kHostPattern[] = "^\\s*([A-Za-z0-9][A-Za-z0-9-]*\\.)+[A-Za-z][A-Za-z0-9-]*(:[0-9]+)?(/\\S*)?\\s*$|^\\s*localhost(:[0-9]+)?(/\\S*)?\\s*$";

[[noreturn]] void RaiseNull() { xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, "")); }

// The first unit, read as the text's own indexer does.
char16_t FirstUnit(XentraString* text)
{
    if (!text)
        RaiseNull();
    if (text->GetLength() == 0)
        xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().indexOutOfRangeException,
                                                               "Index was outside the bounds of the array."));
    return text->GetChars()[0];
}

bool Contains(XentraString* text, char16_t unit)
{
    for (int32_t i = 0; i < text->GetLength(); ++i)
        if (text->GetChars()[i] == unit)
            return true;
    return false;
}

bool IsUriFormatError(XentraException* e)
{
    static XentraClass* klass = xentra_class_from_name(xentra_get_corlib(), "System", "UriFormatException");
    return e && xentra_object_isinst(e, klass) != nullptr;
}
} // namespace

const char WebRequestUtils::kBaseUrl[] = "http://localhost/";
XentraRegex* WebRequestUtils::domainRegex = nullptr;

void WebRequestUtils::Cctor()
{
    if (!domainRegex)
        domainRegex = XentraRegex::New(xentra_string_new(kHostPattern), 0);
}

XentraString* WebRequestUtils::ResolveRequestUrl(XentraString* targetUrl, XentraString* baseUrl)
{
    Cctor();
    for (const char* prefix : kPassThroughPrefixes)
        if (xentra_string_starts_with_utf8(targetUrl, prefix, kXentraCurrentCulture))
            return targetUrl;
    XentraUri* baseUri = XentraUri::New(baseUrl, kXentraUriAbsolute);
    XentraUri* target = nullptr;
    if (FirstUnit(targetUrl) == u'/')
        target = XentraUri::NewRelativeText(baseUri, targetUrl);
    if (!target && domainRegex->IsMatch(targetUrl))
    {
        const std::string withScheme = VelmoEngine::Networking::Utf8(baseUri->get_Scheme()) + "://" + VelmoEngine::Networking::Utf8(targetUrl);
        targetUrl = xentra_string_new(withScheme.c_str());
    }
    XentraException* remembered = nullptr;
    if (!target && FirstUnit(targetUrl) != u'.')
    {
        remembered = VelmoEngine::Networking::Catch([&] { target = XentraUri::New(targetUrl, kXentraUriAbsolute); });
        if (remembered && !IsUriFormatError(remembered))
            xentra_raise_exception(remembered);
    }
    if (!target)
    {
        XentraException* e = VelmoEngine::Networking::Catch([&] { target = XentraUri::NewRelativeText(baseUri, targetUrl); });
        if (e)
            xentra_raise_exception(remembered ? remembered : e);
    }
    if (xentra_string_starts_with_utf8(targetUrl, "file://", kXentraOrdinalIgnoreCase))
    {
        if (!Contains(targetUrl, u'%'))
            return targetUrl;
        XentraEncoding* utf8 = XentraEncoding::GetUTF8();
        return utf8->GetString(VelmoEngine::WebTranscoder::DecodeUrl(utf8->GetBytes(targetUrl)));
    }
    return Contains(targetUrl, u'%') ? target->get_OriginalString() : target->get_AbsoluteUri();
}

XentraString* WebRequestUtils::RedirectTo(XentraString* baseUri, XentraString* redirectUri)
{
    XentraUri* redirect = XentraUri::New(redirectUri, FirstUnit(redirectUri) == u'/' ? kXentraUriRelative : kXentraUriRelativeOrAbsolute);
    if (redirect->get_IsAbsoluteUri())
        return redirect->get_AbsoluteUri();
    XentraUri* base = XentraUri::New(baseUri, kXentraUriAbsolute);
    return XentraUri::NewRelative(base, redirect)->get_AbsoluteUri();
}
} // namespace VelmoEngineInternal

// ---- registration ---------------------------------------------------------------------------------------

namespace VelmoEngine
{
using namespace Networking;

void RegisterVelmoWebRequestModuleClasses(XentraImage* image)
{
    const char* ns = "VelmoEngine.Networking";
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t internal = kXentraMethodPrivate;

    // The form first: the POST factory takes one.
    RegisterWebFormClasses(image);
    XentraClassBuilder<DownloadHandler, XentraObject>(image, ns, "DownloadHandler")
        .Field("m_Ptr", &DownloadHandler::m_Ptr, kXentraFieldPrivate)
        .Method(".ctor", &DownloadHandler::Ctor, ctor)
        .Method("GetData", &DownloadHandler::GetData, virt)
        .Method("GetText", &DownloadHandler::GetText, virt)
        .Method("get_data", &DownloadHandler::get_data)
        .Method("get_text", &DownloadHandler::get_text)
        .Method("Dispose", &DownloadHandler::Dispose)
        .Method("GetTextEncoding", &DownloadHandler::GetTextEncoding, internal)
        .Method("Release", &DownloadHandler::Release, internal)
        .Method("GetContentType", &DownloadHandler::GetContentType, internal)
        .Method("InternalGetByteArray", &DownloadHandler::InternalGetByteArray, internal);
    XentraClassBuilder<DownloadHandlerBuffer, DownloadHandler>(image, ns, "DownloadHandlerBuffer", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method(".ctor", &DownloadHandlerBuffer::Ctor, ctor)
        .Method("GetData", &DownloadHandlerBuffer::GetData, virt)
        .Method("Create", &DownloadHandlerBuffer::Create, internal);
    XentraClassBuilder<UploadHandler, XentraObject>(image, ns, "UploadHandler")
        .Field("m_Ptr", &UploadHandler::m_Ptr, kXentraFieldPrivate)
        .Method(".ctor", &UploadHandler::Ctor, ctor)
        .Method("SetContentType", &UploadHandler::SetContentType, virt)
        .Method("set_contentType", &UploadHandler::set_contentType)
        .Method("Dispose", &UploadHandler::Dispose)
        .Method("Release", &UploadHandler::Release, internal);
    XentraClassBuilder<UploadHandlerRaw, UploadHandler>(image, ns, "UploadHandlerRaw", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method(".ctor", &UploadHandlerRaw::CtorData, ctor)
        .Method("SetContentType", &UploadHandlerRaw::SetContentType, virt)
        .Method("InternalSetContentType", &UploadHandlerRaw::InternalSetContentType, internal)
        .Method("Create", &UploadHandlerRaw::Create, internal);

    XentraClass* request = XentraClassBuilder<VelmoWebRequest, XentraObject>(image, ns, "VelmoWebRequest");
    if (!request)
        return;
    XentraClassBuilder<VelmoWebRequest::VelmoWebRequestMethod>(image, "", "VelmoWebRequestMethod")
        .Value("Get", VelmoWebRequest::kGet)
        .Value("Post", VelmoWebRequest::kPost)
        .Value("Put", VelmoWebRequest::kPut)
        .Value("Head", VelmoWebRequest::kHead)
        .Value("Custom", VelmoWebRequest::kCustom)
        .NestedIn(request);
    XentraClassBuilder<VelmoWebRequest::VelmoWebRequestError>(image, "", "VelmoWebRequestError")
        .Value("OK", VelmoWebRequest::kErrorOK)
        .Value("OKCached", VelmoWebRequest::kErrorOKCached)
        .Value("Unknown", VelmoWebRequest::kErrorUnknown)
        .Value("SDKError", VelmoWebRequest::kErrorSDKError)
        .Value("UnsupportedProtocol", VelmoWebRequest::kErrorUnsupportedProtocol)
        .Value("MalformedUrl", VelmoWebRequest::kErrorMalformedUrl)
        .Value("CannotResolveProxy", VelmoWebRequest::kErrorCannotResolveProxy)
        .Value("CannotResolveHost", VelmoWebRequest::kErrorCannotResolveHost)
        .Value("CannotConnectToHost", VelmoWebRequest::kErrorCannotConnectToHost)
        .Value("AccessDenied", VelmoWebRequest::kErrorAccessDenied)
        .Value("GenericHttpError", VelmoWebRequest::kErrorGenericHttpError)
        .Value("WriteError", VelmoWebRequest::kErrorWriteError)
        .Value("ReadError", VelmoWebRequest::kErrorReadError)
        .Value("OutOfMemory", VelmoWebRequest::kErrorOutOfMemory)
        .Value("Timeout", VelmoWebRequest::kErrorTimeout)
        .Value("HTTPPostError", VelmoWebRequest::kErrorHTTPPostError)
        .Value("SSLCannotConnect", VelmoWebRequest::kErrorSSLCannotConnect)
        .Value("Aborted", VelmoWebRequest::kErrorAborted)
        .Value("TooManyRedirects", VelmoWebRequest::kErrorTooManyRedirects)
        .Value("ReceivedNoData", VelmoWebRequest::kErrorReceivedNoData)
        .Value("SSLNotSupported", VelmoWebRequest::kErrorSSLNotSupported)
        .Value("FailedToSendData", VelmoWebRequest::kErrorFailedToSendData)
        .Value("FailedToReceiveData", VelmoWebRequest::kErrorFailedToReceiveData)
        .Value("SSLCertificateError", VelmoWebRequest::kErrorSSLCertificateError)
        .Value("SSLCipherNotAvailable", VelmoWebRequest::kErrorSSLCipherNotAvailable)
        .Value("SSLCACertError", VelmoWebRequest::kErrorSSLCACertError)
        .Value("UnrecognizedContentEncoding", VelmoWebRequest::kErrorUnrecognizedContentEncoding)
        .Value("LoginFailed", VelmoWebRequest::kErrorLoginFailed)
        .Value("SSLShutdownFailed", VelmoWebRequest::kErrorSSLShutdownFailed)
        .Value("RedirectLimitInvalid", VelmoWebRequest::kErrorRedirectLimitInvalid)
        .Value("InvalidRedirect", VelmoWebRequest::kErrorInvalidRedirect)
        .Value("CannotModifyRequest", VelmoWebRequest::kErrorCannotModifyRequest)
        .Value("HeaderNameContainsInvalidCharacters", VelmoWebRequest::kErrorHeaderNameContainsInvalidCharacters)
        .Value("HeaderValueContainsInvalidCharacters", VelmoWebRequest::kErrorHeaderValueContainsInvalidCharacters)
        .Value("CannotOverrideSystemHeaders", VelmoWebRequest::kErrorCannotOverrideSystemHeaders)
        .Value("AlreadySent", VelmoWebRequest::kErrorAlreadySent)
        .Value("InvalidMethod", VelmoWebRequest::kErrorInvalidMethod)
        .Value("NotImplemented", VelmoWebRequest::kErrorNotImplemented)
        .Value("NoInternetConnection", VelmoWebRequest::kErrorNoInternetConnection)
        .NestedIn(request);
    XentraClassBuilder<VelmoWebRequestAsyncOperation, AsyncOperation>(image, ns, "VelmoWebRequestAsyncOperation", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Field("m_Request", &VelmoWebRequestAsyncOperation::m_Request, kXentraFieldPrivate)
        .Method("get_request", &VelmoWebRequestAsyncOperation::get_request);
    typedef VelmoWebRequest R;
    XentraClassBuilder<R>(request)
        .Field("m_Ptr", &R::m_Ptr, kXentraFieldPrivate)
        .Field("m_DownloadHandler", &R::m_DownloadHandler, kXentraFieldPrivate)
        .Field("m_UploadHandler", &R::m_UploadHandler, kXentraFieldPrivate)
        .Field("m_OwnsDownloadHandler", &R::m_OwnsDownloadHandler, kXentraFieldPrivate)
        .Field("m_OwnsUploadHandler", &R::m_OwnsUploadHandler, kXentraFieldPrivate)
        .Method(".ctor", &R::CtorUrlMethod, ctor)
        .Method(".ctor", &R::CtorWithHandlers, ctor)
        .Method("Get", &R::Get)
        .Method("Post", &R::Post)
        .Method("Send", &R::Send)
        .Method("Dispose", &R::Dispose)
        .Method("set_method", &R::set_method)
        .Method("get_url", &R::get_url)
        .Method("set_url", &R::set_url)
        .Method("set_chunked", &R::set_chunked)
        .Method("get_downloadHandler", &R::get_downloadHandler)
        .Method("set_downloadHandler", &R::set_downloadHandler)
        .Method("get_uploadHandler", &R::get_uploadHandler)
        .Method("set_uploadHandler", &R::set_uploadHandler)
        .Method("get_ownsDownloadHandler", &R::get_ownsDownloadHandler)
        .Method("set_ownsDownloadHandler", &R::set_ownsDownloadHandler)
        .Method("get_ownsUploadHandler", &R::get_ownsUploadHandler)
        .Method("set_ownsUploadHandler", &R::set_ownsUploadHandler)
        .Method("SetRequestHeader", &R::SetRequestHeader)
        .Method("GetResponseHeaders", &R::GetResponseHeaders)
        .Method("get_error", &R::get_error)
        .Method("get_responseCode", &R::get_responseCode)
        .Method("get_isModifiable", &R::get_isModifiable)
        .Method("get_isDone", &R::get_isDone)
        .Method("get_isNetworkError", &R::get_isNetworkError)
        .Method("get_isHttpError", &R::get_isHttpError)
        .Method("GetWebErrorString", &R::GetWebErrorString, internal);

    XentraClassBuilder<VelmoEngineInternal::WebRequestUtils, XentraObject>(image, "VelmoEngineInternal", "WebRequestUtils",
                                                                         kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("domainRegex", &VelmoEngineInternal::WebRequestUtils::domainRegex, kXentraFieldPrivate)
        .Method(".cctor", &VelmoEngineInternal::WebRequestUtils::Cctor, cctor)
        .Method("RedirectTo", &VelmoEngineInternal::WebRequestUtils::RedirectTo)
        .Method("ResolveRequestUrl", &VelmoEngineInternal::WebRequestUtils::ResolveRequestUrl);

    RegisterWebFetchClasses(image);
}

void DeclareVelmoWebRequestModuleAssembly()
{
    xentra_declare_assembly("VelmoEngine.VelmoWebRequestModule.dll", &RegisterVelmoWebRequestModuleClasses);
}
} // namespace VelmoEngine
