#include "Runtime/WebRequest/TransportiPhone.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequest.h"
#include "Runtime/WebRequest/WebRequestErrors.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"

namespace
{
WebConnectionShellHooks s_Hooks;

const uint64_t kNoTimeout = ~uint64_t(0);
const int32_t kPlatformErrorCancelled = -999;

const char* MethodText(int method, const core::string& custom)
{
    switch (method)
    {
        case VelmoWebRequestProto::kMethodGet: return "GET";
        case VelmoWebRequestProto::kMethodPost: return "POST";
        case VelmoWebRequestProto::kMethodPut: return "PUT";
        case VelmoWebRequestProto::kMethodHead: return "HEAD";
        case VelmoWebRequestProto::kMethodCustom: return custom.c_str();
        default: return "unknown";
    }
}

bool IsRedirectCode(int64_t code)
{
    return code >= 300 && code <= 308 && code != 304 && code != 306;
}

TransportiPhone* Transport(void* userData) { return static_cast<TransportiPhone*>(userData); }
} // namespace

void SetWebConnectionShellHooks(const WebConnectionShellHooks& hooks) { s_Hooks = hooks; }
const WebConnectionShellHooks& GetWebConnectionShellHooks() { return s_Hooks; }

int MapPlatformErrorCode(int32_t code)
{
    switch (code)
    {
        case -1016:
        case -1015: return kWebErrorUnrecognizedContentEncoding;
        case -1010: return kWebErrorInvalidRedirect;
        case -1009: return kWebErrorNoInternetConnection;
        case -1007: return kWebErrorTooManyRedirects;
        case -1004: return kWebErrorCannotConnectToHost;
        case -1003: return kWebErrorCannotResolveHost;
        case -1001: return kWebErrorTimeout;
        case -999: return kWebErrorAborted;
        case -1200: return kWebErrorSSLCannotConnect;
        case -1102: return kWebErrorReadError;
        case -3003: return kWebErrorWriteError;
        case -72007: return kWebErrorTimeout;
        case 122: return kWebErrorLoginFailed;
        case 300: return kWebErrorSSLNotSupported;
        case 303: return kWebErrorHeaderNameContainsInvalidCharacters;
        case 305: return kWebErrorMalformedUrl;
        case 306: return kWebErrorCannotResolveProxy;
        default: break;
    }
    if (code >= -1206 && code <= -1201)
        return kWebErrorSSLCertificateError;
    return kWebErrorUnknown;
}

TransportiPhone::~TransportiPhone()
{
    DestroyConnection();
}

void TransportiPhone::DestroyConnection()
{
    void* connection = nullptr;
    {
        Mutex::AutoLock hold(m_ConnectionLock);
        connection = m_Connection;
        m_Connection = nullptr;
    }
    if (connection && s_Hooks.destroy)
        s_Hooks.destroy(connection);
}

void TransportiPhone::Abort()
{
    AbortWithStatus(kWebErrorAborted);
}

void TransportiPhone::AbortWithStatus(int status)
{
    // The status goes first: the cancelled connection may report its end on
    // its own thread before the cancel call returns.
    m_Aborted.store(true, std::memory_order_release);
    m_Status.store(status, std::memory_order_release);
    Mutex::AutoLock hold(m_ConnectionLock);
    if (m_Connection && s_Hooks.cancel)
        s_Hooks.cancel(m_Connection);
}

void TransportiPhone::Cleanup()
{
    DestroyConnection();
}

void TransportiPhone::CancelConnection()
{
    Mutex::AutoLock hold(m_ConnectionLock);
    if (m_Connection && s_Hooks.cancel)
        s_Hooks.cancel(m_Connection);
}

int TransportiPhone::GetFinalResult()
{
    return GetResponseCode() >= 400 ? kWebErrorGenericHttpError : GetStatus();
}

int64_t TransportiPhone::GetResponseCode()
{
    if (!m_Request || !m_Response)
        return 0;
    Mutex::AutoLock hold(m_Request->GetResponseLock());
    return m_Response->GetResponseCode();
}

int TransportiPhone::Send(const TransmissionRecord& record)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    // The method goes into the request line as it stands: a custom text that
    // is not one token (a space, a line break) would change the request.
    if (record.method == VelmoWebRequestProto::kMethodCustom && !IsValidHeaderName(record.customMethod))
    {
        ErrorString("VelmoWebRequest: the custom method is not an HTTP token; nothing was sent");
        return kWebErrorInvalidMethod;
    }
    m_Request = record.request;
    m_UploadHandler = record.uploadHandler;
    m_DownloadHandler.store(record.downloadHandler, std::memory_order_release);
    m_Response = record.response;
    const char* method = MethodText(record.method, record.customMethod);
    m_StartTime = GetTimeSinceStartup();
    m_TimeoutSeconds = static_cast<double>(record.timeout) / 1000.0;

    // The header dictionary: every request header as it stands.
    WebHeaderList dictionary = NewMutableDictionaryWithCapacity(record.requestHeaders ? record.requestHeaders->size() : 0);
    if (record.requestHeaders)
        for (const WebHeaderPair& pair : *record.requestHeaders)
            DictionarySetStringPair(dictionary, pair.name, pair.value);

    // A connection left from the transmission before this redirect goes first.
    DestroyConnection();
    m_Status.store(kWebErrorOK, std::memory_order_release);
    m_Reported.store(false, std::memory_order_release);
    void* connection = s_Hooks.start ? s_Hooks.start(this, method, dictionary, record.url.c_str()) : nullptr;
    if (!connection)
    {
        ErrorString("VelmoWebRequest: the web connection of the application shell is not available");
        return kWebErrorSDKError;
    }
    {
        Mutex::AutoLock hold(m_ConnectionLock);
        m_Connection = connection;
    }

    uint32_t length = 0;
    uint8_t* body = nullptr;
    if (UploadHandler* upload = record.uploadHandler)
    {
        length = upload->GetRemaining();
        if (!record.chunked && length > 0)
        {
            body = static_cast<uint8_t*>(VELMO_MALLOC(kMemTempAlloc, length));
            uint32_t filled = 0;
            while (filled < length)
            {
                const uint32_t n = upload->Read(body + filled, 1, length - filled);
                if (n == UploadHandler::kReadFailed)
                {
                    VELMO_FREE(kMemTempAlloc, body);
                    return kWebErrorAborted;
                }
                if (n == 0)
                    break;
                filled += n;
            }
            length = filled;
        }
    }
    const uint64_t seconds = record.timeout == kNoTimeout ? kNoTimeout : record.timeout / 1000;
    {
        Mutex::AutoLock hold(m_ConnectionLock);
        if (m_Connection && s_Hooks.send)
            s_Hooks.send(m_Connection, body, length, nullptr, seconds);
        // An abort that came while the connection was being made.
        if (m_Aborted.load(std::memory_order_acquire) && m_Connection && s_Hooks.cancel)
            s_Hooks.cancel(m_Connection);
    }
    if (body)
        VELMO_FREE(kMemTempAlloc, body);
    // The outcome arrives through the callbacks; a status they set already
    // belongs to OnTransportDone, not to this step.
    return kWebErrorOK;
}

bool TransportiPhone::CheckTimeout()
{
    if (m_TimeoutSeconds <= 0.0)
        return false;
    if (GetTimeSinceStartup() - m_StartTime < m_TimeoutSeconds)
        return false;
    AbortWithStatus(kWebErrorTimeout);
    return true;
}

void TransportiPhone::ReportDone()
{
    if (m_Reported.exchange(true, std::memory_order_acq_rel))
        return;
    m_Request->OnTransportDone(GetStatus());
}

void TransportiPhone::ReportStatusCode(int32_t code)
{
    if (Ignoring())
        return;
    {
        Mutex::AutoLock hold(m_Request->GetResponseLock());
        m_Response->SetResponseCode(code);
    }
    if (code >= 400)
        m_Status.store(kWebErrorGenericHttpError, std::memory_order_release);
}

void TransportiPhone::ReportHeader(const char* name, const char* value)
{
    if (Ignoring())
        return;
    Mutex::AutoLock hold(m_Request->GetResponseLock());
    HeaderStoreSet(m_Response->headers, core::string(name ? name : "", kMemWebRequest), core::string(value ? value : "", kMemWebRequest),
                   false);
}

void TransportiPhone::ReportHeadersDone(uint32_t expectedLength)
{
    if (Ignoring())
        return;
    int64_t code = 0;
    core::string contentType(kMemWebRequest);
    {
        Mutex::AutoLock hold(m_Request->GetResponseLock());
        code = m_Response->GetResponseCode();
        if (const WebHeaderPair* pair = HeaderStoreFind(m_Response->headers, "Content-Type"))
            contentType = pair->value;
    }
    DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire);
    if (download)
        download->OnHeadersReceived(contentType);
    if (code >= 300 && code <= 399)
    {
        // The request handles redirects itself; nothing more of this
        // connection counts.
        ReportDone();
        return;
    }
    if (download && expectedLength != 0)
        download->ReserveContentLength(expectedLength);
}

void TransportiPhone::ReportData(const void* bytes, int32_t length, int32_t expectedLength)
{
    if (Ignoring() || m_Aborted.load(std::memory_order_acquire))
        return;
    if (CheckTimeout())
        return;
    if (IsRedirectCode(GetResponseCode()))
        return;
    DownloadHandler* download = m_DownloadHandler.load(std::memory_order_acquire);
    if (!download || length <= 0)
        return;
    if (expectedLength > 0)
        download->ReserveContentLength(static_cast<uint32_t>(expectedLength));
    if (download->ReceiveData(bytes, static_cast<uint32_t>(length)) < static_cast<uint32_t>(length))
        Abort();
}

void TransportiPhone::ReportError(int32_t platformCode)
{
    if (Ignoring())
        return;
    // The cancel of an abort (or of a timeout) keeps the status the abort set.
    if (platformCode == kPlatformErrorCancelled && m_Aborted.load(std::memory_order_acquire))
        return;
    m_Status.store(MapPlatformErrorCode(platformCode), std::memory_order_release);
}

void TransportiPhone::ReportFinished()
{
    if (Ignoring())
        return;
    m_DownloadHandler.store(nullptr, std::memory_order_release);
    ReportDone();
}

void TransportiPhone::ReportBodySent(uint64_t totalWritten)
{
    if (Ignoring())
        return;
    if (CheckTimeout())
        return;
    if (m_UploadHandler)
        m_UploadHandler->OnBodySent(totalWritten);
}

const void* TransportiPhone::GetUploadChunk(uint32_t& length)
{
    length = 0;
    return m_UploadHandler ? m_UploadHandler->GetUnsentData(length) : nullptr;
}

void TransportiPhone::ConsumeUploadChunk(uint32_t count)
{
    if (m_UploadHandler)
        m_UploadHandler->Advance(count);
}

void WebTransportReportStatusCode(void* t, int32_t code) { Transport(t)->ReportStatusCode(code); }
void WebTransportReportHeader(void* t, const char* name, const char* value) { Transport(t)->ReportHeader(name, value); }
void WebTransportReportHeadersDone(void* t, uint32_t expectedLength) { Transport(t)->ReportHeadersDone(expectedLength); }
void WebTransportReportData(void* t, const void* bytes, int32_t length, int32_t expectedLength)
{
    Transport(t)->ReportData(bytes, length, expectedLength);
}
void WebTransportReportError(void* t, int32_t platformCode) { Transport(t)->ReportError(platformCode); }
void WebTransportReportFinished(void* t) { Transport(t)->ReportFinished(); }
void WebTransportReportBodySent(void* t, uint64_t totalWritten) { Transport(t)->ReportBodySent(totalWritten); }
const void* WebTransportGetUploadChunk(void* t, uint32_t* length)
{
    uint32_t n = 0;
    const void* chunk = Transport(t)->GetUploadChunk(n);
    if (length)
        *length = n;
    return chunk;
}
void WebTransportConsumeUploadChunk(void* t, uint32_t count) { Transport(t)->ConsumeUploadChunk(count); }
