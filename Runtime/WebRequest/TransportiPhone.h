#pragma once
// The HTTP and HTTPS transport: it hands each transmission to the app
// shell's web connection and turns the connection's callbacks (status,
// headers, body, upload progress, failure, end) into the response record,
// the download handler's data and the request's OnTransportDone. Redirects
// are not followed by the connection: their response headers end the
// transmission and the request decides.
//
// The shell's side is a table of four functions the shell installs; the
// callbacks below are what the shell calls, with the transport as user data,
// on its connection queue.

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/WebRequestHeaders.h"
#include "Runtime/WebRequest/WebRequestTransport.h"

// The shell's web connection.
struct WebConnectionShellHooks
{
    // Makes a connection for the URL with the method and every header of the
    // list; nothing is sent yet. Null when it cannot.
    void* (*start)(void* userData, const char* method, const WebHeaderList& headers, const char* url) = nullptr;
    // Sends the body (bytes and length; no bytes with a length: the body is
    // streamed from WebTransportGetUploadChunk) with the timeout in whole
    // seconds (all ones for none) and starts the connection.
    void (*send)(void* connection, const void* body, uint32_t length, void* unused, uint64_t timeoutSeconds) = nullptr;
    void (*cancel)(void* connection) = nullptr;
    // Cancels and frees; no callback of the connection arrives after it.
    void (*destroy)(void* connection) = nullptr;
};
void SetWebConnectionShellHooks(const WebConnectionShellHooks& hooks);
const WebConnectionShellHooks& GetWebConnectionShellHooks();

// Result code of a platform connection error code; 2 for unlisted codes.
int MapPlatformErrorCode(int32_t code);

class TransportiPhone : public VelmoWebRequestTransport
{
public:
    TransportiPhone() = default;
    ~TransportiPhone() override;

    void Abort() override;
    void Cleanup() override;
    void CancelConnection() override;
    int GetStatus() override { return m_Status.load(std::memory_order_acquire); }
    int Send(const TransmissionRecord& record) override;
    int GetFinalResult() override;
    int64_t GetResponseCode() override;
    bool CompletesInSend() override { return false; }

    // The connection callbacks' work.
    void ReportStatusCode(int32_t code);
    void ReportHeader(const char* name, const char* value);
    void ReportHeadersDone(uint32_t expectedLength);
    void ReportData(const void* bytes, int32_t length, int32_t expectedLength);
    void ReportError(int32_t platformCode);
    void ReportFinished();
    void ReportBodySent(uint64_t totalWritten);
    const void* GetUploadChunk(uint32_t& length);
    void ConsumeUploadChunk(uint32_t count);

private:
    void AbortWithStatus(int status);
    // Aborts with 14 when the timeout has passed; answers whether it did.
    bool CheckTimeout();
    // OnTransportDone once per transmission; later callbacks are ignored.
    void ReportDone();
    bool Ignoring() const { return m_Reported.load(std::memory_order_acquire); }
    void DestroyConnection();

    VelmoWebRequestProto* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::atomic<DownloadHandler*> m_DownloadHandler{ nullptr };
    StatusHelper* m_Response = nullptr;
    void* m_Connection = nullptr;
    std::atomic<bool> m_Aborted{ false };
    std::atomic<int> m_Status{ 0 };
    double m_StartTime = 0.0;
    double m_TimeoutSeconds = 0.0;

    std::atomic<bool> m_Reported{ false };
    // Guards the connection handle: the request's threads and the main
    // thread's abort reach it at once. Never held while the shell frees a
    // connection, which waits for the connection's callbacks.
    Mutex m_ConnectionLock;
};

// Called by the shell, with the transport as user data, on its connection queue.
void WebTransportReportStatusCode(void* transport, int32_t code);
void WebTransportReportHeader(void* transport, const char* name, const char* value);
void WebTransportReportHeadersDone(void* transport, uint32_t expectedLength);
void WebTransportReportData(void* transport, const void* bytes, int32_t length, int32_t expectedLength);
void WebTransportReportError(void* transport, int32_t platformCode);
void WebTransportReportFinished(void* transport);
void WebTransportReportBodySent(void* transport, uint64_t totalWritten);
const void* WebTransportGetUploadChunk(void* transport, uint32_t* length);
void WebTransportConsumeUploadChunk(void* transport, uint32_t count);
