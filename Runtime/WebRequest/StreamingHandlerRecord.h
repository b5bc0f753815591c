#pragma once
// A download handler fed to a script piece by piece: the transport's thread
// (the producer) puts the response bytes into a chain of buffer blocks, and
// the manager's update on the main thread hands them to the script object's
// ReceiveContentLength(int) and ReceiveData(byte[], int). The buffer holds at
// most a limit of bytes; a producer that finds it full waits on a semaphore
// the main thread signals as it empties the buffer.
//
// One producer thread and the main thread: the producer moves only the tail
// block and the bytes written, the main thread only the head block and the
// read position, and the buffered byte count is shared atomically. A record
// is destroyed on the main thread once the producer has let go of it.

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Threads/Semaphore.h"

class StreamingHandlerRecord
{
public:
    static constexpr uint32_t kBlockSize = 64 * 1024;

    // The receiver's methods take the bytes; a preallocated byte array, when
    // given, carries every chunk and its length limits each one.
    StreamingHandlerRecord(ScriptingObjectPtr receiver, ScriptingArrayPtr preallocated, uint32_t bufferLimit);
    virtual ~StreamingHandlerRecord();
    StreamingHandlerRecord(const StreamingHandlerRecord&) = delete;
    StreamingHandlerRecord& operator=(const StreamingHandlerRecord&) = delete;

    // Producer: takes what fits below the limit; 0 when full or finished.
    uint32_t Write(const uint8_t* bytes, uint32_t length);
    // Producer: waits until there is room or the record is finished.
    void WaitForRoom();
    // Producer: the expected length, handed to the script at the next pump.
    void SetContentLength(uint32_t length) { m_PendingContentLength.store(length, std::memory_order_release); }

    // Main thread, once per frame: hands the script what arrived; true once
    // the record is finished (the manager then drops it).
    bool Pump();
    // Main thread, when the transfer has ended: what is still buffered goes
    // to the script, then the record reports itself finished.
    void Complete();
    // The script refused the data or raised while taking it: the owner's
    // hook (its transfer stops here); the pump then finishes the record,
    // which hands nothing more over and lets a waiting producer go.
    virtual void Abort();

    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    uint64_t GetBufferedBytes() const { return m_Buffered.load(std::memory_order_acquire); }
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_relaxed); }

private:
    struct Block
    {
        std::atomic<Block*> next;
        std::atomic<uint32_t> written;
        uint8_t bytes[kBlockSize];
    };

    Block* NewBlock();
    void FreeBlock(Block* block);
    // Copies up to count bytes out of the head blocks; answers the bytes copied.
    uint32_t ReadChunk(uint8_t* destination, uint32_t count);
    void Finish();

    ScriptingGCHandle m_Receiver;
    ScriptingGCHandle m_Preallocated;
    const uint32_t m_Limit;
    std::atomic<bool> m_Finished{ false };
    std::atomic<bool> m_Completed{ false };
    std::atomic<uint32_t> m_PendingContentLength{ 0 };
    std::atomic<uint64_t> m_Buffered{ 0 };
    std::atomic<int> m_BlockCount{ 0 };
    Semaphore m_ProducerWake;

    Block* m_Tail;                        // the producer's
    Block* m_Head;                        // the main thread's
    std::atomic<uint32_t> m_ReadPosition; // within the head block
};
