#include "Runtime/WebRequest/DownloadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlatformServices.h"

DownloadHandler::DownloadHandler()
    : m_HeadersReceived(false), m_Complete(false), m_ReceivedBytes(0), m_StartTime(0.0), m_ContentType(kMemWebRequest)
{
}

int DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return 0;
}

float DownloadHandler::EstimatedSecondsLeft()
{
    const int64_t received = GetReceivedBytes();
    const int64_t missing = std::max<int64_t>(0, static_cast<int64_t>(GetDataLength()) - received);
    const double seconds = std::max(0.1, GetTimeSinceStartup() - m_StartTime);
    const double rate = static_cast<double>(received) / seconds;
    return rate > 0.0 ? static_cast<float>(static_cast<double>(missing) / rate) : 0.0f;
}

void DownloadHandler::OnHeadersReceived(const core::string& contentType)
{
    {
        Mutex::AutoLock hold(m_DataLock);
        m_ContentType = contentType;
    }
    m_HeadersReceived.store(true, std::memory_order_release);
}

core::string DownloadHandler::GetContentType()
{
    Mutex::AutoLock hold(m_DataLock);
    return m_ContentType;
}

// ---------------------------------------------------------------------------

DownloadHandlerBuffer* DownloadHandlerBuffer::Create(ScriptingObjectPtr scriptObject)
{
    DownloadHandlerBuffer* handler = VELMO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    handler->AttachScriptObject(scriptObject);
    return handler;
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    m_Data.clear_dealloc();
}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    Mutex::AutoLock hold(m_DataLock);
    const size_t needed = m_Data.size() + length;
    if (needed > m_Data.capacity())
    {
        size_t grown = std::max(m_Data.capacity() * 2, needed);
        if (needed <= m_ExpectedLength)
            grown = std::min<size_t>(grown, m_ExpectedLength);
        m_Data.reserve(grown);
    }
    const size_t at = m_Data.size();
    m_Data.resize_uninitialized(needed);
    if (length)
        memcpy(m_Data.data() + at, bytes, length);
    AddReceivedBytes(length);
    return length;
}

void DownloadHandlerBuffer::ReserveContentLength(uint32_t length)
{
    Mutex::AutoLock hold(m_DataLock);
    m_ExpectedLength = std::max(m_ExpectedLength, length);
    const size_t upFront = std::min(length, kLargestUpFrontReservation);
    if (m_Data.capacity() < upFront)
        m_Data.reserve(upFront);
}

float DownloadHandlerBuffer::GetProgress()
{
    if (IsComplete())
        return 1.0f;
    Mutex::AutoLock hold(m_DataLock);
    const size_t whole = std::max<size_t>(m_Data.capacity(), m_ExpectedLength);
    if (whole == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(m_Data.size()) / static_cast<float>(whole));
}
