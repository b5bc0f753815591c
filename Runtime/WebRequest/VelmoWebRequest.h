#pragma once
// The engine's object behind one script web request: a URL, a method,
// request headers, an optional upload handler that supplies the body and an
// optional download handler that takes the response body. Sending never
// blocks the caller: the work runs as a small stack of steps on the
// background worker, a transport moves the bytes (the shell's HTTP
// connection, or the file system for "file://" URLs), redirects are followed
// by the request itself with one response record per transmission, and the
// request ends in one of three done states. Its asynchronous operation
// completes on the main thread.
//
// Threads: scripts call the setters and queries on the main thread; the
// steps run on background workers; transports call back from their own
// threads. The step lock is held for a whole pass of steps and by the
// transport's completion report, so the two never change the step stack at
// once; the response records have a lock of their own.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"

class DownloadHandler;
class UploadHandler;
class VelmoWebRequestTransport;
class VelmoWebRequestAsyncOperation;

// The engine version every request names in "X-Velmo-Version".
extern const char kVelmoWebRequestVersionHeaderValue[];

// One response: its code (0 until known) and its headers.
struct StatusHelper
{
    int64_t responseCode = 0;
    WebHeaderList headers;

    int64_t GetResponseCode() const { return responseCode; }
    void SetResponseCode(int64_t code) { responseCode = code; }
    bool IsHttpError() const { return responseCode >= 400; }
    // Codes 300 to 308 except 304 and 306.
    bool IsRedirect() const;
    // Neither a redirect nor 100 or 101.
    bool IsFinal() const;
};

class VelmoWebRequestProto
{
public:
    enum State
    {
        kStateCreated = 1,
        kStateInProgress = 2,
        kStateDone = 3,
        kStateNetworkError = 4,
        kStateHttpError = 5
    };
    enum Method
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4
    };
    enum { kDefaultRedirectLimit = 32, kMaxRedirectLimit = 128 };

    VelmoWebRequestProto();
    VelmoWebRequestProto(const VelmoWebRequestProto&) = delete;
    VelmoWebRequestProto& operator=(const VelmoWebRequestProto&) = delete;

    virtual VelmoWebRequestTransport* CreateTransport() = 0;
    virtual ~VelmoWebRequestProto();
    // Starts the transfer: 35 when already sent, 3 without a background
    // worker, else 0.
    virtual int Begin();
    // Asks the transport to stop and tells the download handler; the state
    // changes through the normal completion.
    virtual void Abort();
    virtual float GetDownloadProgress();
    virtual uint64_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint64_t GetUploadedBytes();

    void Retain() { m_References.fetch_add(1, std::memory_order_seq_cst); }
    // The last release aborts, destroys and frees the request.
    void Release();
    // The script wrapper's release: a request sent and not yet done is
    // aborted first (even before its first transmission), so nobody waits
    // for a transfer whose owner let go of it.
    void ReleaseFromScript();
    int GetReferenceCount() const { return m_References.load(std::memory_order_seq_cst); }

    // Script-facing setters: 31 ("Cannot modify request at this time") unless
    // the request is still modifiable, else 0 (or the header check's code).
    int SetMethod(int method);
    int SetCustomMethod(const core::string& method);
    int SetUrl(const core::string& url);
    int SetChunked(bool chunked);
    int SetRequestHeader(const core::string& name, const core::string& value);
    int SetUploadHandler(UploadHandler* handler);
    int SetDownloadHandler(DownloadHandler* handler);
    // 29 for a limit above 128 or below the redirects counted; a negative
    // limit means none.
    int SetRedirectLimit(int limit);
    // Milliseconds; 0 (the default) for none. Native callers only.
    void SetTimeoutMilliseconds(uint64_t milliseconds) { m_TimeoutMilliseconds = milliseconds; }

    core::string GetUrl();
    int GetMethod() const { return m_Method; }
    core::string GetCustomMethod();
    int GetState() const { return m_State.load(std::memory_order_acquire); }
    int GetResult() const { return m_Result.load(std::memory_order_acquire); }
    bool IsModifiable() const { return GetState() == kStateCreated; }
    // Begin ran; the state may still be 1 until the first transmission.
    bool HasBegun() const { return m_Begun.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() >= kStateDone; }
    bool IsNetworkError() const { return GetState() == kStateNetworkError; }
    bool IsHttpError() const { return GetState() == kStateHttpError; }
    bool GetChunked() const { return m_Chunked; }
    int GetRedirectCount() const { return m_RedirectCount; }
    const WebHeaderList& GetRequestHeaders() const { return m_RequestHeaders; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }

    // The last response's code; 0 without one.
    int64_t GetResponseCode();
    // The last response's headers answer once the request is done or its
    // download handler has the response headers.
    bool GetResponseHeader(const char* name, core::string& value);
    bool GetResponseHeaderKeys(dynamic_array<core::string>& names);
    int GetResponseCount();

    // The native half of BeginWebRequest: makes the operation, keeps one
    // reference on it and begins. Answers the operation (its creator's
    // reference belongs to the caller), or null with the code of a failed
    // begin.
    VelmoWebRequestAsyncOperation* BeginWebRequest(int& code);

    // Transport side: a transmission has ended, or its response headers call
    // for redirect processing. Any thread; schedules the next steps.
    void OnTransportDone(int status);
    // The response lock guards the response records, which transports fill
    // from their threads while scripts read them.
    Mutex& GetResponseLock() { return m_ResponseLock; }

private:
    typedef void (VelmoWebRequestProto::*Step)();

    bool CanModify() const;
    void PushStep(Step step) { m_Steps.push_back(step); }
    void Schedule();
    static void RunStepsJob(void* request);
    void RunSteps();

    void PrepareStep();
    void SendStep();
    void RedirectCheckStep();
    void FinishStep();
    void FinaliseStep();
    int AfterResponse();
    int CountRedirect(int64_t code);
    void StartResolveRedirectUrl();
    static void ResolveRedirectUrlJob(void* request);
    void ResolveRedirectUrl();
    static void CompleteContentOnMainThread(void* request);
    static void ReportCompletionOnMainThread(void* operation);

    // The request headers for a transmission to url: all of them within the
    // first transmission's origin, without the credentials outside it.
    const WebHeaderList* HeadersFor(const core::string& url);
    StatusHelper* LastResponse() const { return m_Responses.empty() ? nullptr : m_Responses.back(); }
    bool ResponseHeadersAvailable();

    std::atomic<int32_t> m_References;
    std::atomic<VelmoWebRequestTransport*> m_Transport;
    int m_RedirectLimit;
    int m_RedirectCount;
    WebHeaderList m_RequestHeaders;
    dynamic_array<StatusHelper*> m_Responses;
    DownloadHandler* m_DownloadHandler;
    UploadHandler* m_UploadHandler;
    core::string m_Url;
    int m_Method;
    core::string m_CustomMethod;
    std::atomic<int> m_Result;
    std::atomic<int> m_State;
    dynamic_array<Step> m_Steps;
    Mutex m_StepLock;
    ScriptingDomainPtr m_Domain;
    VelmoWebRequestAsyncOperation* m_AsyncOperation;
    uint64_t m_TimeoutMilliseconds;
    bool m_Chunked;

    // Once Begin ran nothing may change the request, although the state only
    // leaves 1 when the first transmission starts.
    std::atomic<bool> m_Begun;
    // An abort that came before the transport existed; the transport is
    // aborted as soon as it is made.
    std::atomic<bool> m_AbortRequested;
    // Where the first transmission went, and the headers a redirect to
    // another origin sends.
    core::string m_FirstOrigin;
    WebHeaderList m_CrossOriginHeaders;
    Mutex m_FieldLock; // the URL and the custom method text
    Mutex m_ResponseLock;
};

class VelmoWebRequest : public VelmoWebRequestProto
{
public:
    // A request with one reference, registered with the manager.
    static VelmoWebRequest* Create();

    // TransportVFS for URLs that begin with "file://" (ASCII case ignored),
    // else TransportiPhone.
    VelmoWebRequestTransport* CreateTransport() override;
};

// The script's handle on a sent request: done with the request, progress
// from its handlers.
class VelmoWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit VelmoWebRequestAsyncOperation(VelmoWebRequestProto* request);
    ~VelmoWebRequestAsyncOperation() override;

    bool IsDone() override { return m_Request->IsDone(); }
    // 1 when done; else the mean of the set handlers' progress (0 without).
    float GetProgress() override;
    VelmoWebRequestProto* GetRequest() const { return m_Request; }

private:
    VelmoWebRequestProto* m_Request;
};
