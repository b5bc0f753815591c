#pragma once
// The managed web-request module ("VelmoEngine.VelmoWebRequestModule.dll"):
// VelmoWebRequest with its operation, the download and upload handlers,
// and WebRequestUtils, whose RedirectTo the native request calls by name.
// Each object wraps one native object of the web-request runtime through
// internal calls; the managed side checks arguments, maps method names to
// codes, normalises URLs, picks the charset of text and owns the handlers.

#include <cstdint>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Platform/Xentra/XentraObject.h"

class XentraDictionary;
class XentraEncoding;
class XentraImage;
class XentraRegex;

namespace VelmoEngine
{
class WebForm;

namespace Networking
{
class DownloadHandler : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor() {}
    virtual XentraArray* GetData() { return nullptr; }
    // The bytes decoded with the response's charset; empty for no bytes.
    virtual XentraString* GetText();
    XentraArray* get_data() { return GetData(); }
    XentraString* get_text() { return GetText(); }
    void Dispose();
    void Finalize() override;

    // UTF-8 unless the content type names a charset the class library knows.
    XentraEncoding* GetTextEncoding() { return EncodingOfContentType(GetContentType()); }
    static XentraEncoding* EncodingOfContentType(XentraString* contentType);
    void Release();
    XentraString* GetContentType();
    static XentraArray* InternalGetByteArray(DownloadHandler* handler);
};

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    void Ctor();
    XentraArray* GetData() override { return InternalGetByteArray(this); }
    static void* Create(DownloadHandlerBuffer* managed);
};

class UploadHandler : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor() {}
    virtual void SetContentType(XentraString*) {}
    void set_contentType(XentraString* value) { SetContentType(value); }
    void Dispose();
    void Finalize() override;
    void Release();
};

class UploadHandlerRaw : public UploadHandler
{
public:
    // Null data means no body; an empty array raises System.ArgumentException.
    void CtorData(XentraArray* data);
    void SetContentType(XentraString* value) override { InternalSetContentType(value); }
    void InternalSetContentType(XentraString* value);
    static void* Create(UploadHandlerRaw* managed, XentraArray* data);
};

class VelmoWebRequest;

class VelmoWebRequestAsyncOperation : public AsyncOperation
{
public:
    VelmoWebRequest* m_Request = nullptr;
    VelmoWebRequest* get_request() { return m_Request; }
};

class VelmoWebRequest : public XentraObject
{
public:
    enum VelmoWebRequestMethod : int32_t
    {
        kGet = 0,
        kPost = 1,
        kPut = 2,
        kHead = 3,
        kCustom = 4
    };

    // The result of every native setter and of a finished request; 0 and 1
    // are success.
    enum VelmoWebRequestError : int32_t
    {
        kErrorOK = 0,
        kErrorOKCached = 1,
        kErrorUnknown = 2,
        kErrorSDKError = 3,
        kErrorUnsupportedProtocol = 4,
        kErrorMalformedUrl = 5,
        kErrorCannotResolveProxy = 6,
        kErrorCannotResolveHost = 7,
        kErrorCannotConnectToHost = 8,
        kErrorAccessDenied = 9,
        kErrorGenericHttpError = 10,
        kErrorWriteError = 11,
        kErrorReadError = 12,
        kErrorOutOfMemory = 13,
        kErrorTimeout = 14,
        kErrorHTTPPostError = 15,
        kErrorSSLCannotConnect = 16,
        kErrorAborted = 17,
        kErrorTooManyRedirects = 18,
        kErrorReceivedNoData = 19,
        kErrorSSLNotSupported = 20,
        kErrorFailedToSendData = 21,
        kErrorFailedToReceiveData = 22,
        kErrorSSLCertificateError = 23,
        kErrorSSLCipherNotAvailable = 24,
        kErrorSSLCACertError = 25,
        kErrorUnrecognizedContentEncoding = 26,
        kErrorLoginFailed = 27,
        kErrorSSLShutdownFailed = 28,
        kErrorRedirectLimitInvalid = 29,
        kErrorInvalidRedirect = 30,
        kErrorCannotModifyRequest = 31,
        kErrorHeaderNameContainsInvalidCharacters = 32,
        kErrorHeaderValueContainsInvalidCharacters = 33,
        kErrorCannotOverrideSystemHeaders = 34,
        kErrorAlreadySent = 35,
        kErrorInvalidMethod = 36,
        kErrorNotImplemented = 37,
        kErrorNoInternetConnection = 38,
    };

    void* m_Ptr = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    bool m_OwnsDownloadHandler = true;
    bool m_OwnsUploadHandler = true;

    void CtorUrlMethod(XentraString* url, XentraString* method);
    void CtorWithHandlers(XentraString* url, XentraString* method, DownloadHandler* download, UploadHandler* upload);
    static VelmoWebRequest* Get(XentraString* url);
    static VelmoWebRequest* Post(XentraString* url, WebForm* form);

    VelmoWebRequestAsyncOperation* Send();
    void Dispose();
    void Finalize() override;

    void set_method(XentraString* value);
    XentraString* get_url() { return GetUrl(); }
    void set_url(XentraString* value);
    void set_chunked(bool value);
    DownloadHandler* get_downloadHandler() { return m_DownloadHandler; }
    void set_downloadHandler(DownloadHandler* value);
    UploadHandler* get_uploadHandler() { return m_UploadHandler; }
    void set_uploadHandler(UploadHandler* value);
    bool get_ownsDownloadHandler() { return m_OwnsDownloadHandler; }
    void set_ownsDownloadHandler(bool value) { m_OwnsDownloadHandler = value; }
    bool get_ownsUploadHandler() { return m_OwnsUploadHandler; }
    void set_ownsUploadHandler(bool value) { m_OwnsUploadHandler = value; }
    void SetRequestHeader(XentraString* name, XentraString* value);
    // Name to value, names compared ignoring case; null without headers.
    XentraDictionary* GetResponseHeaders();
    XentraString* get_error();

    // The internal calls.
    static void* Create();
    void Release();
    void Abort();
    VelmoWebRequestAsyncOperation* BeginWebRequest();
    int32_t SetMethod(VelmoWebRequestMethod method);
    int32_t SetCustomMethod(XentraString* method);
    int32_t GetError();
    XentraString* GetUrl();
    int32_t SetUrl(XentraString* url);
    int64_t get_responseCode();
    bool get_isModifiable();
    bool get_isDone();
    bool get_isNetworkError();
    bool get_isHttpError();
    int32_t SetChunked(bool chunked);
    int32_t InternalSetRequestHeader(XentraString* name, XentraString* value);
    XentraString* GetResponseHeader(XentraString* name);
    XentraArray* GetResponseHeaderKeys();
    int32_t SetUploadHandler(UploadHandler* handler);
    int32_t SetDownloadHandler(DownloadHandler* handler);
    static XentraString* GetWebErrorString(VelmoWebRequestError error);

private:
    void DisposeOwnedHandlers();
    void DestroyNative();
};
} // namespace Networking
} // namespace VelmoEngine

namespace VelmoEngineInternal
{
// URL normalisation of requests and the joining of redirects.
class WebRequestUtils : public XentraObject
{
public:
    // The module's base for relative URLs, and the plain-host pattern.
    static const char kBaseUrl[];
    static XentraRegex* domainRegex;

    static void Cctor();
    static XentraString* RedirectTo(XentraString* baseUri, XentraString* redirectUri);
    static XentraString* ResolveRequestUrl(XentraString* targetUrl, XentraString* baseUrl);
};
} // namespace VelmoEngineInternal

namespace VelmoEngine
{
void RegisterVelmoWebRequestModuleClasses(XentraImage* image);
void DeclareVelmoWebRequestModuleAssembly();
} // namespace VelmoEngine
