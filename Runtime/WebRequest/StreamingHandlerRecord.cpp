#include "Runtime/WebRequest/StreamingHandlerRecord.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

StreamingHandlerRecord::StreamingHandlerRecord(ScriptingObjectPtr receiver, ScriptingArrayPtr preallocated, uint32_t bufferLimit)
    : m_Limit(std::max<uint32_t>(bufferLimit, 1)), m_Tail(nullptr), m_Head(nullptr), m_ReadPosition(0)
{
    m_Receiver.AcquireStrong(receiver);
    m_Preallocated.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(preallocated));
    m_Head = m_Tail = NewBlock();
}

StreamingHandlerRecord::~StreamingHandlerRecord()
{
    for (Block* block = m_Head; block;)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        FreeBlock(block);
        block = next;
    }
    m_Preallocated.Release();
    m_Receiver.Release();
}

StreamingHandlerRecord::Block* StreamingHandlerRecord::NewBlock()
{
    Block* block = static_cast<Block*>(VELMO_MALLOC(kMemWebRequest, sizeof(Block)));
    block->next.store(nullptr, std::memory_order_relaxed);
    block->written.store(0, std::memory_order_relaxed);
    m_BlockCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void StreamingHandlerRecord::FreeBlock(Block* block)
{
    FreeWithLabel(block, kMemWebRequest);
    m_BlockCount.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t StreamingHandlerRecord::Write(const uint8_t* bytes, uint32_t length)
{
    if (IsFinished())
        return 0;
    const uint64_t buffered = m_Buffered.load(std::memory_order_acquire);
    if (buffered >= m_Limit)
        return 0;
    const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(length, m_Limit - buffered));
    uint32_t taken = 0;
    while (taken < room)
    {
        uint32_t written = m_Tail->written.load(std::memory_order_relaxed);
        if (written == kBlockSize)
        {
            Block* block = NewBlock();
            m_Tail->next.store(block, std::memory_order_release);
            m_Tail = block;
            written = 0;
        }
        const uint32_t n = std::min(room - taken, kBlockSize - written);
        memcpy(m_Tail->bytes + written, bytes + taken, n);
        m_Tail->written.store(written + n, std::memory_order_release);
        taken += n;
    }
    // Counted once written: the main thread reads no byte it has not been told of.
    m_Buffered.fetch_add(taken, std::memory_order_acq_rel);
    return taken;
}

void StreamingHandlerRecord::WaitForRoom()
{
    while (!IsFinished() && m_Buffered.load(std::memory_order_acquire) >= m_Limit)
        m_ProducerWake.WaitForSignal();
}

uint32_t StreamingHandlerRecord::ReadChunk(uint8_t* destination, uint32_t count)
{
    uint32_t copied = 0;
    while (copied < count)
    {
        const uint32_t position = m_ReadPosition.load(std::memory_order_relaxed);
        const uint32_t written = m_Head->written.load(std::memory_order_acquire);
        if (position == written)
        {
            // A block read to its end goes once the producer has moved on.
            Block* next = m_Head->next.load(std::memory_order_acquire);
            if (position < kBlockSize || !next)
                break;
            FreeBlock(m_Head);
            m_Head = next;
            m_ReadPosition.store(0, std::memory_order_relaxed);
            continue;
        }
        const uint32_t n = std::min(count - copied, written - position);
        memcpy(destination + copied, m_Head->bytes + position, n);
        m_ReadPosition.fetch_add(n, std::memory_order_release);
        copied += n;
        const uint64_t before = m_Buffered.fetch_sub(n, std::memory_order_acq_rel);
        if (before >= m_Limit && before - n < m_Limit)
            m_ProducerWake.Signal();
    }
    return copied;
}

void StreamingHandlerRecord::Finish()
{
    m_Finished.store(true, std::memory_order_release);
    m_ProducerWake.Signal();
}

void StreamingHandlerRecord::Abort() {}

bool StreamingHandlerRecord::Pump()
{
    if (IsFinished() || m_Completed.load(std::memory_order_acquire))
        return true;
    ScriptingObjectPtr receiver = m_Receiver.Resolve();
    if (!receiver)
    {
        Finish();
        return true;
    }
    const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0)
    {
        ScriptingInvocation call(receiver, "ReceiveContentLength");
        call.AddInt(static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX)));
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception)
        {
            Finish();
            return true;
        }
    }
    while (!IsFinished())
    {
        const uint64_t buffered = GetBufferedBytes();
        if (buffered == 0)
            break;
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(buffered, INT32_MAX));
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(m_Preallocated.Resolve());
        if (array)
            chunk = std::min(chunk, ScriptingArrayLength(array));
        else
            array = CreateScriptingArray(GetCommonScriptingClasses().byteClass, 1, static_cast<int32_t>(chunk));
        if (!array || chunk == 0)
            break;
        const uint32_t copied = ReadChunk(static_cast<uint8_t*>(ScriptingArrayElementPtr(array, 0, 1)), chunk);
        ScriptingInvocation call(receiver, "ReceiveData");
        call.AddArray(array);
        call.AddInt(static_cast<int32_t>(copied));
        ScriptingExceptionPtr exception = nullptr;
        const bool taken = call.InvokeBool(&exception);
        if (exception || !taken)
        {
            Abort();
            Finish();
        }
    }
    m_ProducerWake.Signal();
    return IsFinished();
}

void StreamingHandlerRecord::Complete()
{
    Pump();
    m_Completed.store(true, std::memory_order_release);
    m_ProducerWake.Signal();
}
