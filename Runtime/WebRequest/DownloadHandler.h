#pragma once
// The receiving end of a web request: the transport hands it the response
// body and the request asks it for progress and completion. Shared and tied
// to its script wrapper as every handler is (WebRequestHandler).
// DownloadHandlerBuffer keeps the whole body in memory.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/WebRequestHandler.h"

class DownloadHandler : public WebRequestHandler
{
public:
    DownloadHandler();

    // Answers the bytes taken; fewer than given makes the transfer stop.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t length) = 0;
    virtual void ReserveContentLength(uint32_t length) = 0;
    virtual void OnBeforeComplete() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual uint32_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    // Records the start time; a non-zero answer ends the request's prepare step.
    virtual int OnStart();
    virtual void OnAbort() {}
    virtual bool IsComplete() { return m_Complete.load(std::memory_order_acquire); }
    virtual int GetResult() { return 0; }
    virtual bool IsBusy() { return false; }
    virtual float EstimatedSecondsLeft();

    bool HasReceivedHeaders() const { return m_HeadersReceived.load(std::memory_order_acquire); }
    // The response headers are complete: the content type, then the flag.
    void OnHeadersReceived(const core::string& contentType);
    core::string GetContentType();

    int64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }

    // Copies the data into out under the handler's lock, so that a script
    // reading while bytes still arrive sees a consistent copy.
    template<class F>
    void ReadData(F&& reader)
    {
        Mutex::AutoLock hold(m_DataLock);
        reader(GetData(), GetDataLength());
    }

protected:
    void AddReceivedBytes(uint32_t count) { m_ReceivedBytes.fetch_add(count, std::memory_order_relaxed); }
    void MarkComplete() { m_Complete.store(true, std::memory_order_release); }

    std::atomic<bool> m_HeadersReceived;
    std::atomic<bool> m_Complete;
    std::atomic<int64_t> m_ReceivedBytes;
    double m_StartTime;
    core::string m_ContentType;
    Mutex m_DataLock; // the data and the content type
};

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // A handler with one reference, attached to the script object.
    static DownloadHandlerBuffer* Create(ScriptingObjectPtr scriptObject);

    // The most a content length reserves before any of the body arrived: the
    // length is the server's claim, so memory beyond this is taken only as
    // bytes come.
    static constexpr uint32_t kLargestUpFrontReservation = 1u << 20;

    DownloadHandlerBuffer();
    ~DownloadHandlerBuffer() override;

    // Appends all bytes; the capacity grows to the larger of twice itself and
    // what is needed, though not past the expected length while the data
    // fits in it.
    uint32_t ReceiveData(const void* bytes, uint32_t length) override;
    // Records the expected length and grows the capacity towards it, at most
    // to kLargestUpFrontReservation.
    void ReserveContentLength(uint32_t length) override;
    void CompleteContent() override { MarkComplete(); }
    const uint8_t* GetData() override { return m_Data.data(); }
    uint32_t GetCapacity() override { return static_cast<uint32_t>(m_Data.capacity()); }
    uint32_t GetDataLength() override { return static_cast<uint32_t>(m_Data.size()); }
    // 1 when complete, 0 without capacity or expected length, else length
    // over the larger of the two (at most 1).
    float GetProgress() override;

private:
    dynamic_array<uint8_t> m_Data;
    uint32_t m_ExpectedLength = 0; // the largest length reserved, never shrinking
};
