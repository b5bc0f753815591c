#include "Runtime/WebRequest/VelmoWebRequest.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingSupport.h"
#include "Runtime/WebRequest/DownloadHandler.h"
#include "Runtime/WebRequest/TransportVFS.h"
#include "Runtime/WebRequest/TransportiPhone.h"
#include "Runtime/WebRequest/UploadHandler.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"
#include "Runtime/WebRequest/WebRequestErrors.h"

const char kVelmoWebRequestVersionHeaderValue[] = "3042.7.5k2";

namespace
{
BackgroundJobWorker* Worker() { return GetBackgroundJobWorker(); }

bool IsRedirectStatus(int64_t code)
{
    return code >= 300 && code <= 308 && code != 304 && code != 306;
}

// "scheme://host:port" of a URL in lower case, without user info; empty for
// a URL without an authority.
core::string UrlOrigin(const core::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == core::string::npos)
        return core::string(kMemWebRequest);
    const size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == core::string::npos)
        end = url.size();
    core::string origin(url.c_str(), start, kMemWebRequest);
    size_t host = start;
    for (size_t i = start; i < end; ++i)
        if (url[i] == '@')
            host = i + 1;
    origin.append(url.c_str() + host, end - host);
    for (size_t i = 0; i < origin.size(); ++i)
        if (origin[i] >= 'A' && origin[i] <= 'Z')
            origin[i] = static_cast<char>(origin[i] + 32);
    return origin;
}

// The request's credentials, which a redirect to another origin must not carry.
bool IsCredentialHeader(const core::string& name)
{
    return EqualsIgnoreCaseAscii(name.c_str(), name.size(), "Authorization", 13) ||
           EqualsIgnoreCaseAscii(name.c_str(), name.size(), "Cookie", 6);
}
} // namespace

bool StatusHelper::IsRedirect() const { return IsRedirectStatus(responseCode); }
bool StatusHelper::IsFinal() const { return !IsRedirect() && responseCode != 100 && responseCode != 101; }

// ---------------------------------------------------------------------------
// Life

VelmoWebRequestProto::VelmoWebRequestProto()
    : m_References(1), m_Transport(nullptr), m_RedirectLimit(kDefaultRedirectLimit), m_RedirectCount(0),
      m_Responses(kMemWebRequest), m_DownloadHandler(nullptr), m_UploadHandler(nullptr), m_Url(kMemWebRequest),
      m_Method(kMethodGet), m_CustomMethod(kMemWebRequest), m_Result(kWebErrorOK), m_State(kStateCreated),
      m_Steps(kMemWebRequest), m_Domain(nullptr), m_AsyncOperation(nullptr), m_TimeoutMilliseconds(0), m_Chunked(true),
      m_Begun(false), m_AbortRequested(false), m_FirstOrigin(kMemWebRequest)
{
}

VelmoWebRequestProto::~VelmoWebRequestProto()
{
    if (VelmoWebRequestManager* manager = GetVelmoWebRequestManager())
        manager->UnregisterRequest(this);
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    if (m_UploadHandler)
        m_UploadHandler->Release();
    if (VelmoWebRequestTransport* transport = m_Transport.exchange(nullptr))
        VELMO_DELETE(transport, kMemWebRequest);
    for (StatusHelper* response : m_Responses)
        VELMO_DELETE(response, kMemWebRequest);
    m_Responses.clear_dealloc();
}

void VelmoWebRequestProto::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    Abort();
    VELMO_DELETE(this, kMemWebRequest);
}

void VelmoWebRequestProto::ReleaseFromScript()
{
    // Sent and not yet done, whether or not the first transmission started.
    if (HasBegun() && !IsDone())
        Abort();
    Release();
}

VelmoWebRequest* VelmoWebRequest::Create()
{
    VelmoWebRequest* request = VELMO_NEW(VelmoWebRequest, kMemWebRequest);
    if (VelmoWebRequestManager* manager = GetVelmoWebRequestManager())
        manager->RegisterRequest(request);
    else
        ErrorString("Cannot create web request without initializing the system");
    return request;
}

VelmoWebRequestTransport* VelmoWebRequest::CreateTransport()
{
    const core::string url = GetUrl();
    if (StartsWithIgnoreCaseAscii(url, "file://"))
        return VELMO_NEW(TransportVFS, kMemWebRequest);
    return VELMO_NEW(TransportiPhone, kMemWebRequest);
}

// ---------------------------------------------------------------------------
// Script-facing state

bool VelmoWebRequestProto::CanModify() const
{
    return GetState() == kStateCreated && !m_Begun.load(std::memory_order_acquire);
}

int VelmoWebRequestProto::SetMethod(int method)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock hold(m_FieldLock);
    m_CustomMethod.clear();
    m_Method = method;
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetCustomMethod(const core::string& method)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock hold(m_FieldLock);
    m_CustomMethod = method;
    m_Method = kMethodCustom;
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetUrl(const core::string& url)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock hold(m_FieldLock);
    m_Url = url;
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetChunked(bool chunked)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetRequestHeader(const core::string& name, const core::string& value)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    return SetRequestHeaderChecked(m_RequestHeaders, name, value, true);
}

int VelmoWebRequestProto::SetUploadHandler(UploadHandler* handler)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    if (handler == m_UploadHandler)
        return kWebErrorOK;
    if (m_UploadHandler)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    if (handler)
        handler->Retain();
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetDownloadHandler(DownloadHandler* handler)
{
    if (!CanModify())
        return kWebErrorCannotModifyRequest;
    if (handler == m_DownloadHandler)
        return kWebErrorOK;
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler)
        handler->Retain();
    return kWebErrorOK;
}

int VelmoWebRequestProto::SetRedirectLimit(int limit)
{
    if (limit > kMaxRedirectLimit || (limit >= 0 && limit < m_RedirectCount))
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

core::string VelmoWebRequestProto::GetUrl()
{
    Mutex::AutoLock hold(m_FieldLock);
    return m_Url;
}

core::string VelmoWebRequestProto::GetCustomMethod()
{
    Mutex::AutoLock hold(m_FieldLock);
    return m_CustomMethod;
}

int64_t VelmoWebRequestProto::GetResponseCode()
{
    Mutex::AutoLock hold(m_ResponseLock);
    const StatusHelper* last = LastResponse();
    return last ? last->GetResponseCode() : 0;
}

int VelmoWebRequestProto::GetResponseCount()
{
    Mutex::AutoLock hold(m_ResponseLock);
    return static_cast<int>(m_Responses.size());
}

bool VelmoWebRequestProto::ResponseHeadersAvailable()
{
    return IsDone() || (m_DownloadHandler && m_DownloadHandler->HasReceivedHeaders());
}

bool VelmoWebRequestProto::GetResponseHeader(const char* name, core::string& value)
{
    if (!ResponseHeadersAvailable())
        return false;
    Mutex::AutoLock hold(m_ResponseLock);
    const StatusHelper* last = LastResponse();
    const WebHeaderPair* pair = last ? HeaderStoreFind(last->headers, name) : nullptr;
    if (!pair)
        return false;
    value = pair->value;
    return true;
}

bool VelmoWebRequestProto::GetResponseHeaderKeys(dynamic_array<core::string>& names)
{
    if (!ResponseHeadersAvailable())
        return false;
    Mutex::AutoLock hold(m_ResponseLock);
    const StatusHelper* last = LastResponse();
    if (!last)
        return false;
    for (const WebHeaderPair& pair : last->headers)
        names.push_back(pair.name);
    return true;
}

// ---------------------------------------------------------------------------
// Progress

float VelmoWebRequestProto::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t VelmoWebRequestProto::GetDownloadedBytes()
{
    return m_DownloadHandler ? static_cast<uint64_t>(m_DownloadHandler->GetReceivedBytes()) : 0;
}

float VelmoWebRequestProto::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t VelmoWebRequestProto::GetUploadedBytes()
{
    return m_UploadHandler ? m_UploadHandler->GetReadPosition() : 0;
}

// ---------------------------------------------------------------------------
// Sending

VelmoWebRequestAsyncOperation* VelmoWebRequestProto::BeginWebRequest(int& code)
{
    VelmoWebRequestAsyncOperation* operation = VELMO_NEW(VelmoWebRequestAsyncOperation, kMemWebRequest, this);
    operation->Retain();
    m_AsyncOperation = operation;
    code = Begin();
    if (code == kWebErrorOK || code == kWebErrorOKCached)
        return operation;
    m_AsyncOperation = nullptr;
    operation->Release(); // the field's
    operation->Release(); // the caller's
    return nullptr;
}

int VelmoWebRequestProto::Begin()
{
    if (GetState() != kStateCreated || m_Begun.load(std::memory_order_acquire))
        return kWebErrorAlreadySent;
    if (!Worker())
    {
        ErrorString("VelmoWebRequest: the background worker is not running");
        return kWebErrorSDKError;
    }
    m_Domain = GetScriptingManagerPtr() ? ScriptingGetDomain() : nullptr;
    // The module's class registry is built on the main thread, before a
    // worker resolving a redirect asks for it.
    if (m_Domain)
        GetWebRequestModuleScriptingClasses();
    {
        Mutex::AutoLock hold(m_StepLock);
        PushStep(&VelmoWebRequestProto::FinishStep);
        PushStep(&VelmoWebRequestProto::SendStep);
        PushStep(&VelmoWebRequestProto::PrepareStep);
    }
    m_Begun.store(true, std::memory_order_release);
    Retain(); // the run's
    Schedule();
    return kWebErrorOK;
}

void VelmoWebRequestProto::Schedule()
{
    Worker()->ScheduleJob(&VelmoWebRequestProto::RunStepsJob, this);
}

void VelmoWebRequestProto::RunStepsJob(void* request)
{
    static_cast<VelmoWebRequestProto*>(request)->RunSteps();
}

void VelmoWebRequestProto::RunSteps()
{
    {
        Mutex::AutoLock hold(m_StepLock);
        while (!m_Steps.empty())
        {
            Step step = m_Steps.back();
            m_Steps.pop_back();
            if (!step)
                return; // the run's reference waits with the event that resumes it
            (this->*step)();
        }
    }
    Release(); // the run's
}

void VelmoWebRequestProto::PrepareStep()
{
    if (m_UploadHandler)
    {
        m_UploadHandler->ResetReadPosition();
        if (!HeaderStoreFind(m_RequestHeaders, "Content-Type") && GetState() == kStateCreated)
        {
            const core::string& type = m_UploadHandler->GetContentType();
            // A refused value leaves the request without one.
            SetRequestHeaderChecked(m_RequestHeaders, core::string("Content-Type"),
                                    type.empty() ? core::string("application/octet-stream") : type, true);
        }
    }
    HeaderStoreSet(m_RequestHeaders, core::string("X-Velmo-Version"), core::string(kVelmoWebRequestVersionHeaderValue), true);
    if (m_DownloadHandler)
    {
        const int started = m_DownloadHandler->OnStart();
        if (started != 0)
        {
            m_Result.store(started, std::memory_order_release);
            return;
        }
    }
    VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    if (!transport)
    {
        transport = CreateTransport();
        m_Transport.store(transport, std::memory_order_seq_cst);
        if (m_AbortRequested.load(std::memory_order_seq_cst))
            transport->Abort();
    }
    m_Result.store(transport->GetStatus(), std::memory_order_release);
}

void VelmoWebRequestProto::SendStep()
{
    if (GetResult() != kWebErrorOK)
        return;
    {
        Mutex::AutoLock hold(m_ResponseLock);
        const StatusHelper* last = LastResponse();
        if (last && last->IsFinal())
            return;
    }
    if (m_UploadHandler)
        m_UploadHandler->ResetReadPosition();
    StatusHelper* response = VELMO_NEW(StatusHelper, kMemWebRequest);
    bool mayResendBody = true;
    {
        Mutex::AutoLock hold(m_ResponseLock);
        const StatusHelper* last = LastResponse();
        mayResendBody = !last || !last->IsRedirect() || last->GetResponseCode() == 307;
        m_Responses.push_back(response);
    }
    m_State.store(kStateInProgress, std::memory_order_release);

    TransmissionRecord record;
    record.url = GetUrl();
    record.timeout = m_TimeoutMilliseconds;
    record.method = m_Method;
    record.customMethod = GetCustomMethod();
    record.chunked = m_Chunked;
    record.requestHeaders = HeadersFor(record.url);
    record.uploadHandler = mayResendBody ? m_UploadHandler : nullptr;
    record.downloadHandler = m_DownloadHandler;
    record.response = response;
    record.request = this;

    VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    // The transport may report before Send returns: the wait goes on the
    // stack first and comes off again when nothing was started.
    const bool waits = !transport->CompletesInSend();
    if (waits)
        PushStep(nullptr);
    const int result = transport->Send(record);
    m_Result.store(result, std::memory_order_release);
    if (result >= kWebErrorUnknown)
    {
        if (waits)
            m_Steps.pop_back();
        Mutex::AutoLock hold(m_ResponseLock);
        response->SetResponseCode(transport->GetResponseCode());
        return;
    }
    if (!waits)
        m_Result.store(AfterResponse(), std::memory_order_release);
}

const WebHeaderList* VelmoWebRequestProto::HeadersFor(const core::string& url)
{
    // The first transmission names the origin the script's credentials are for.
    const core::string origin = UrlOrigin(url);
    if (m_Responses.size() == 1)
        m_FirstOrigin = origin;
    if (origin == m_FirstOrigin)
        return &m_RequestHeaders;
    m_CrossOriginHeaders.Clear();
    for (const WebHeaderPair& pair : m_RequestHeaders)
        if (!IsCredentialHeader(pair.name))
            m_CrossOriginHeaders.Append(pair.name, pair.value);
    return &m_CrossOriginHeaders;
}

void VelmoWebRequestProto::OnTransportDone(int status)
{
    // Waits for the pass that started the transmission to reach its yield.
    Mutex::AutoLock hold(m_StepLock);
    m_Result.store(status, std::memory_order_release);
    if (status >= kWebErrorUnknown)
    {
        VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
        const int64_t code = transport->GetResponseCode();
        Mutex::AutoLock responses(m_ResponseLock);
        if (StatusHelper* last = LastResponse())
            last->SetResponseCode(code);
    }
    else
    {
        m_Result.store(AfterResponse(), std::memory_order_release);
    }
    // After a redirect this run stops at the wait AfterResponse pushed; the
    // redirect resolution's run is the one that goes on (in either order).
    Schedule();
}

int VelmoWebRequestProto::CountRedirect(int64_t code)
{
    if (!IsRedirectStatus(code))
        return kWebErrorOK;
    ++m_RedirectCount;
    if (m_RedirectLimit >= 0 && m_RedirectCount > m_RedirectLimit)
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

int VelmoWebRequestProto::AfterResponse()
{
    VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    const int64_t code = transport->GetResponseCode();
    bool hasLocation = false;
    {
        Mutex::AutoLock hold(m_ResponseLock);
        StatusHelper* last = LastResponse();
        last->SetResponseCode(code);
        if (!last->IsRedirect())
            return transport->GetFinalResult();
        hasLocation = HeaderStoreFind(last->headers, "Location") != nullptr;
    }
    const int counted = CountRedirect(code);
    if (counted >= kWebErrorUnknown)
        return counted;
    if (!hasLocation)
        return kWebErrorInvalidRedirect;
    PushStep(&VelmoWebRequestProto::SendStep);
    PushStep(&VelmoWebRequestProto::RedirectCheckStep);
    PushStep(nullptr);
    StartResolveRedirectUrl();
    return kWebErrorOK;
}

void VelmoWebRequestProto::StartResolveRedirectUrl()
{
    if (m_Domain)
        Worker()->ScheduleJob(&VelmoWebRequestProto::ResolveRedirectUrlJob, this);
    else
        Worker()->QueueMainThreadCallback(&VelmoWebRequestProto::ResolveRedirectUrlJob, this);
}

void VelmoWebRequestProto::ResolveRedirectUrlJob(void* request)
{
    VelmoWebRequestProto* self = static_cast<VelmoWebRequestProto*>(request);
    self->ResolveRedirectUrl();
    self->Schedule();
}

void VelmoWebRequestProto::ResolveRedirectUrl()
{
    core::string location(kMemWebRequest);
    {
        Mutex::AutoLock hold(m_ResponseLock);
        if (const WebHeaderPair* pair = HeaderStoreFind(LastResponse()->headers, "Location"))
            location = pair->value;
    }
    const core::string url = GetUrl();
    core::string target(kMemWebRequest);
    if (!m_Domain && !GetScriptingManagerPtr())
        ErrorString("VelmoWebRequest redirect failed: scripting is not running");
    else
    {
        if (m_Domain)
            ScriptingThreadAttachScope::Enter(m_Domain);
        WebRequestModuleScriptingClasses* classes = GetWebRequestModuleScriptingClasses();
        ScriptingMethodPtr redirectTo = classes ? classes->webRequestUtils_RedirectTo : nullptr;
        if (!redirectTo)
            ErrorString("VelmoWebRequest redirect failed: WebRequestUtils.RedirectTo is missing");
        else
        {
            ScriptingInvocation invocation(redirectTo);
            invocation.AddString(url.c_str());
            invocation.AddString(location.c_str());
            invocation.logException = false;
            ScriptingExceptionPtr exception = nullptr;
            ScriptingStringPtr answer = invocation.InvokeString(&exception);
            if (exception)
                LogManagedException(exception, 0, "VelmoWebRequest redirect failed: ", true);
            else
                target = ScriptingStringToCore(answer);
        }
        ScriptingThreadAttachScope::Leave();
    }
    Mutex::AutoLock hold(m_FieldLock);
    m_Url = target;
}

void VelmoWebRequestProto::RedirectCheckStep()
{
    VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    const int64_t code = transport->GetResponseCode();
    if (code == 302 || code == 303)
    {
        {
            Mutex::AutoLock hold(m_FieldLock);
            m_Method = kMethodGet;
        }
        if (!m_DownloadHandler)
        {
            const core::string url = GetUrl();
            char message[1024];
            snprintf(message, sizeof(message), "Redirect to %s expects a GET, but DownloadHandler is not set", url.c_str());
            WarningString(message);
        }
    }
    m_Result.store(transport->GetFinalResult(), std::memory_order_release);
}

void VelmoWebRequestProto::FinishStep()
{
    if (VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire))
    {
        if (GetResult() < kWebErrorUnknown)
            transport->CancelConnection();
        transport->Cleanup();
    }
    if (DownloadHandler* download = m_DownloadHandler)
    {
        while (download->IsBusy())
            usleep(10000);
        if (GetResult() >= kWebErrorUnknown)
            download->OnAbort();
        else
        {
            download->OnBeforeComplete();
            if (download->NeedsMainThreadCompletion())
            {
                PushStep(&VelmoWebRequestProto::FinaliseStep);
                PushStep(nullptr);
                Worker()->QueueMainThreadCallback(&VelmoWebRequestProto::CompleteContentOnMainThread, this);
                return;
            }
            download->CompleteContent();
        }
    }
    FinaliseStep();
}

void VelmoWebRequestProto::CompleteContentOnMainThread(void* request)
{
    VelmoWebRequestProto* self = static_cast<VelmoWebRequestProto*>(request);
    self->m_DownloadHandler->CompleteContent();
    self->Schedule();
}

void VelmoWebRequestProto::FinaliseStep()
{
    int result = GetResult();
    if (m_DownloadHandler && result < kWebErrorUnknown)
    {
        result = m_DownloadHandler->GetResult();
        m_Result.store(result, std::memory_order_release);
    }
    const int state = result <= kWebErrorOKCached ? kStateDone : (result == kWebErrorGenericHttpError ? kStateHttpError : kStateNetworkError);
    m_State.store(state, std::memory_order_release);
    if (VelmoWebRequestAsyncOperation* operation = m_AsyncOperation)
    {
        m_AsyncOperation = nullptr;
        Worker()->QueueMainThreadCallback(&VelmoWebRequestProto::ReportCompletionOnMainThread, operation);
    }
}

void VelmoWebRequestProto::ReportCompletionOnMainThread(void* operation)
{
    VelmoWebRequestAsyncOperation* op = static_cast<VelmoWebRequestAsyncOperation*>(operation);
    op->InvokeCompletion();
    op->Release(); // the request field's
}

void VelmoWebRequestProto::Abort()
{
    if (m_Begun.load(std::memory_order_acquire))
        m_AbortRequested.store(true, std::memory_order_seq_cst);
    if (VelmoWebRequestTransport* transport = m_Transport.load(std::memory_order_seq_cst))
        transport->Abort();
    if (m_DownloadHandler)
        m_DownloadHandler->OnAbort();
}

// ---------------------------------------------------------------------------
// VelmoWebRequestAsyncOperation

VelmoWebRequestAsyncOperation::VelmoWebRequestAsyncOperation(VelmoWebRequestProto* request)
    : AsyncOperation(kMemWebRequest), m_Request(request)
{
    m_Request->Retain();
}

VelmoWebRequestAsyncOperation::~VelmoWebRequestAsyncOperation()
{
    m_Request->Release();
}

float VelmoWebRequestAsyncOperation::GetProgress()
{
    if (m_Request->IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetUploadHandler() ? 1 : 0) + (m_Request->GetDownloadHandler() ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    const float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / static_cast<float>(handlers);
    return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}
