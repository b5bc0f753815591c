/*
 * Carries a byte stream from one writer to one reader, through a ring shared by two threads, a
 * block that grows as it is written, or a borrowed block that is only read. Each side works with
 * its own offset and end inside the block; HandleWriteOverflow and HandleReadOverflow deal with a
 * record that passes that end, by growing, starting a new lap or waiting for the other side. The
 * published positions run on across laps modulo 2^32, and each side subtracts its wrapBase to turn
 * them into offsets. Before sleeping on its semaphore, a side raises a waiting flag that the other
 * side can clear. Create must be finished before a second thread uses the buffer.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kSpinsBeforeSleep = 10000;
const int64_t kMinimumGrowableSize = 4096;
const size_t kMaxBufferSize = 0x40000000; // positions are 32-bit

inline int32_t ClampedLimit(int64_t available, int32_t size)
{
    // Negative when the caller has started a new lap that the other side has not reached yet:
    // nothing is available then.
    if (available < 0)
        return 0;
    return available < size ? static_cast<int32_t>(available) : size;
}
} // namespace

namespace
{
// The kernel refuses the private expedited barrier to a process that has not registered for it.
// False means the barrier is not available, and SleeperBarrier falls back to its local fence
// alone.
bool RegisterProcessBarrier()
{
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}
} // namespace

// Settled while the program starts, before any second thread exists, and
// never changed: both sides of every buffer agree on who fences.
const bool ThreadedStreamBuffer::s_SleeperOrdersBoth = RegisterProcessBarrier();

// Orders raising the waiting flag before the second look at the published position. Without it a
// sleeper could miss a new position while the other side misses the flag, and nobody would signal.
// The system call forces the same ordering on the other running threads of the process.
void ThreadedStreamBuffer::SleeperBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (s_SleeperOrdersBoth)
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size, MemLabelId label) : ThreadedStreamBuffer(label)
{
    Create(mode, size);
}

// Leaves an empty read-only buffer: both sizes are 0 and no block is allocated until Create or
// another constructor supplies one.
ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Mode(kModeReadOnly), m_Buffer(nullptr), m_Label(label), m_OwnsBuffer(true), m_WriterSemaphore(nullptr),
      m_ReaderSemaphore(nullptr), m_PublishedReadPosition(0), m_PublishedWritePosition(0)
{
    m_Reader.buffer = nullptr;
    m_Reader.position = 0;
    m_Reader.end = 0;
    m_Reader.size = 0;
    m_Reader.wrapBase = 0;
    m_Reader.writerWaiting.store(0, std::memory_order_relaxed);
    m_Reader.lastSeenWrite = 0;
    m_Writer.buffer = nullptr;
    m_Writer.position = 0;
    m_Writer.end = 0;
    m_Writer.capacity = 0;
    m_Writer.wrapBase = 0;
    m_Writer.readerWaiting.store(0, std::memory_order_relaxed);
    m_Writer.lastSeenRead = 0;
}

// Borrows the memory, which must outlive this object and is not freed by it. The writer's side
// keeps its null buffer and zero capacity.
ThreadedStreamBuffer::ThreadedStreamBuffer(const void* memory, size_t size) : ThreadedStreamBuffer(kMemDefault)
{
    if (size > kMaxBufferSize || (!memory && size != 0))
    {
        ErrorString("ThreadedStreamBuffer: the block to read is missing or too large");
        size = 0;
        memory = nullptr;
    }
    m_OwnsBuffer = false;
    m_Buffer = static_cast<char*>(const_cast<void*>(memory));
    m_Reader.buffer = m_Buffer;
    m_Reader.size = static_cast<int32_t>(size);
    m_Reader.end = static_cast<int32_t>(size);
    // ComputeReadEnd derives the end from this position, so it must agree with the end set above.
    m_PublishedWritePosition.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    if (m_OwnsBuffer && m_Buffer)
        VELMO_FREE(m_Label, m_Buffer);
    m_Buffer = nullptr;
    ReleaseSemaphores();
}

void ThreadedStreamBuffer::ReleaseSemaphores()
{
    VELMO_DELETE(m_WriterSemaphore, kMemThread);
    VELMO_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

// Lets go of the block and the semaphores without freeing them, so they must be disposed of
// elsewhere. The destructor then finds no block to free.
void ThreadedStreamBuffer::Forget()
{
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_Label = MemLabelId{0};
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderWaitHook = nullptr;
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    m_Reader.buffer = nullptr;
    m_Reader.position = m_Reader.end = m_Reader.size = 0;
    m_Reader.wrapBase = 0;
    m_Reader.writerWaiting.store(0, std::memory_order_relaxed);
    m_Reader.lastSeenWrite = 0;
    m_Writer.buffer = nullptr;
    m_Writer.position = m_Writer.end = m_Writer.capacity = 0;
    m_Writer.wrapBase = 0;
    m_Writer.readerWaiting.store(0, std::memory_order_relaxed);
    m_Writer.lastSeenRead = 0;
}

// Starts an empty stream, reusing an owned block through reallocation. The positions are stored
// without ordering and the waiting flags are left as they are, so no other thread may be using the
// buffer meanwhile.
void ThreadedStreamBuffer::Create(Mode mode, size_t size)
{
    if (size > kMaxBufferSize)
    {
        ErrorString("ThreadedStreamBuffer: buffer size too large");
        size = 0;
    }
    m_Mode = mode;
    m_Reader.position = m_Reader.end = 0;
    m_Reader.wrapBase = 0;
    m_Reader.lastSeenWrite = 0;
    m_Writer.position = 0;
    m_Writer.wrapBase = 0;
    m_Writer.lastSeenRead = 0;
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    if (size != 0)
    {
        // A borrowed block did not come from this allocator and must not be handed to it, so a new
        // one is allocated instead.
        char* buffer = static_cast<char*>(VELMO_REALLOC_ALIGNED(m_Label, m_OwnsBuffer ? m_Buffer : nullptr, size, 64));
        if (!buffer)
            size = 0;
        m_Buffer = buffer;
        m_OwnsBuffer = true;
    }
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    // The writer starts with the whole block free, while the reader's end stays 0 until something
    // is published.
    m_Reader.size = m_Writer.capacity = m_Writer.end = static_cast<int32_t>(size);
    if (mode == kModeThreaded)
    {
        if (!m_WriterSemaphore)
            m_WriterSemaphore = VELMO_NEW(Semaphore, kMemThread);
        if (!m_ReaderSemaphore)
            m_ReaderSemaphore = VELMO_NEW(Semaphore, kMemThread);
    }
}

// Called here only after winning the exchange of readerWaiting from 1 to 0, which keeps signals
// and sleeps paired one to one.
void ThreadedStreamBuffer::WakeReader()
{
    m_Wakeups.fetch_add(1, std::memory_order_relaxed);
    if (m_ReaderSemaphore)
        m_ReaderSemaphore->Signal(1);
}

void ThreadedStreamBuffer::WakeWriter()
{
    m_Wakeups.fetch_add(1, std::memory_order_relaxed);
    if (m_WriterSemaphore)
        m_WriterSemaphore->Signal(1);
}

// Publishing 0 matches offset 0 only while wrapBase is 0, as in a growable buffer, which never
// starts a new lap. The reader's own position is not touched.
void ThreadedStreamBuffer::ResetWrite()
{
    m_Writer.position = 0;
    m_PublishedWritePosition.store(0, std::memory_order_release);
}

size_t ThreadedStreamBuffer::GetCurrentSize() const
{
    // The capacity of a growable buffer includes room not yet used, so the bytes written are the
    // useful answer.
    if (m_Mode == kModeGrowable)
        return static_cast<size_t>(m_Writer.position);
    return static_cast<size_t>(m_Writer.capacity);
}

void ThreadedStreamBuffer::ComputeWriteEnd()
{
    uint32_t published = m_PublishedReadPosition.load(std::memory_order_acquire);
    m_Writer.lastSeenRead = published;
    // The writer may go one full capacity beyond what the reader has released. With capacity 1024
    // and wrapBase 1024, a published read position of 1324 gives 1324, cut to 1024, while 700
    // gives 700: the bytes from there on are still unread. The unsigned sum may wrap round; the
    // signed cast recovers the distance.
    int64_t available = static_cast<int64_t>(static_cast<int32_t>(published + static_cast<uint32_t>(m_Writer.capacity) - m_Writer.wrapBase));
    m_Writer.end = ClampedLimit(available, m_Writer.capacity);
}

void ThreadedStreamBuffer::ComputeReadEnd()
{
    uint32_t published = m_PublishedWritePosition.load(std::memory_order_acquire);
    m_Reader.lastSeenWrite = published;
    // With size 1024 and wrapBase 1024, a published write position of 1000 gives -24, so 0 bytes
    // can be read in this lap; 1124 gives 100.
    int64_t available = static_cast<int64_t>(static_cast<int32_t>(published - m_Reader.wrapBase));
    m_Reader.end = ClampedLimit(available, m_Reader.size);
}

// Makes room for the bytes from position to end. In a ring both arguments may be rewritten to the
// start of the block, so the caller must use the values it gets back. False means no room was
// made.
bool ThreadedStreamBuffer::HandleWriteOverflow(int32_t& position, int64_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        // Takes the largest of double the capacity, the end needed and 4096. An empty buffer asked
        // for 100 bytes gets 4096; one of 4096 asked for 10000 gets 10000, since doubling gives
        // only 8192.
        int64_t grown = 2 * static_cast<int64_t>(m_Writer.capacity);
        int64_t needed = end > kMinimumGrowableSize ? end : kMinimumGrowableSize;
        if (needed > grown)
            grown = needed;
        if (grown > static_cast<int64_t>(kMaxBufferSize))
        {
            ErrorString("ThreadedStreamBuffer: the growable buffer cannot grow that far");
            return false;
        }
        char* buffer = static_cast<char*>(VELMO_REALLOC_ALIGNED(m_Label, m_Buffer, static_cast<size_t>(grown), 64));
        if (!buffer)
            return false;
        m_Buffer = buffer;
        // Reallocation may move the block, so both sides need the new address, and pointers into
        // the old block are no longer valid.
        m_Reader.buffer = m_Writer.buffer = buffer;
        m_Reader.size = m_Writer.capacity = m_Writer.end = static_cast<int32_t>(grown);
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        ErrorString("ThreadedStreamBuffer: cannot write to a read-only buffer");
        return false;
    }
    // Such a record would not fit even in an empty ring, and waiting for it would never end.
    if (end - position > m_Writer.capacity)
    {
        ErrorString("ThreadedStreamBuffer: record larger than the ring buffer");
        return false;
    }
    // What was written and not yet submitted must reach the reader before
    // this side waits for it, or both would wait for ever.
    WriteSubmitData();

    // With capacity 1024, position 1000 and end 1100, the record moves to 0 to 100, the last 24
    // bytes are skipped and wrapBase rises by 1024.
    if (end > m_Writer.capacity)
    {
        // The record does not fit before the end: it starts again at 0 and
        // the bytes skipped at the end are never read.
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.wrapBase += static_cast<uint32_t>(m_Writer.capacity);
    }
    ComputeWriteEnd();
    for (int spin = 0; spin < kSpinsBeforeSleep && m_Writer.end < end; ++spin)
    {
        CpuYield();
        ComputeWriteEnd();
    }
    while (m_Writer.end < end)
    {
        // Announce the sleep, then look once more: whoever changes the flag
        // from 1 to 0 signals, so every sleep gets exactly one wake-up.
        uint32_t seen = m_Writer.lastSeenRead;
        m_Reader.writerWaiting.fetch_add(1, std::memory_order_acq_rel);
        SleeperBarrier();
        int32_t expected = 1;
        // A position other than seen means the reader released something after the end was
        // computed. Winning the exchange lets this side signal itself, so the wait below passes at
        // once; losing it means the reader cleared the flag and sends that signal.
        if (m_PublishedReadPosition.load(std::memory_order_acquire) != seen &&
            m_Reader.writerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            WakeWriter();
        expected = 1;
        // A reader still flagged as waiting is woken before this side sleeps, since two sleeping
        // sides could not wake each other.
        if (m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            WakeReader();
        m_WriterSleeps.fetch_add(1, std::memory_order_relaxed);
        if (m_WriterWaitHook)
            m_WriterWaitHook(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitHook)
            m_WriterWaitHook(false);
        // The reader may have released less than the record needs, so the loop checks again and
        // may sleep several times.
        ComputeWriteEnd();
    }
    return true;
}

// Waits until the bytes from position to end are published, moving both to the start of the ring
// when the writer did so. Outside threaded mode it never waits.
bool ThreadedStreamBuffer::HandleReadOverflow(int32_t& position, int64_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Everything there is to read is there already.
        ComputeReadEnd();
        if (end <= m_Reader.end)
            return true;
        ErrorString("ThreadedStreamBuffer: read beyond the end of the data");
        return false;
    }
    if (end - position > m_Reader.size)
    {
        ErrorString("ThreadedStreamBuffer: record larger than the ring buffer");
        return false;
    }

    // The same test on the same size as the writer's, so both sides skip the same bytes at the end
    // and stay in step.
    if (end > m_Reader.size)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.wrapBase += static_cast<uint32_t>(m_Reader.size);
    }
    ComputeReadEnd();
    while (m_Reader.end < end)
    {
        // Unlike the writer, which spins only before its first sleep, the reader spins again after
        // each wake-up that did not bring enough data.
        for (int spin = 0; spin < kSpinsBeforeSleep && m_Reader.end < end; ++spin)
        {
            CpuYield();
            ComputeReadEnd();
        }
        if (m_Reader.end >= end)
            break;
        uint32_t seen = m_Reader.lastSeenWrite;
        m_Writer.readerWaiting.fetch_add(1, std::memory_order_acq_rel);
        SleeperBarrier();
        int32_t expected = 1;
        // The same protocol as the writer's sleep with the roles exchanged: seen is the write
        // position the last end was computed from.
        if (m_PublishedWritePosition.load(std::memory_order_acquire) != seen &&
            m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            WakeReader();
        expected = 1;
        if (m_Reader.writerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            WakeWriter();
        m_ReaderSleeps.fetch_add(1, std::memory_order_relaxed);
        if (m_ReaderWaitHook)
            m_ReaderWaitHook(true);
        m_ReaderSemaphore->WaitForSignal();
        if (m_ReaderWaitHook)
            m_ReaderWaitHook(false);
        ComputeReadEnd();
    }
    return true;
}

// Writes the size, then the payload as separately aligned pieces, so it can be larger than the
// ring. For example, 10000 bytes in chunks of 4096 go out as 4096, 4096 and 1808. The reader must
// use the same alignment and chunk size to find the pieces.
void ThreadedStreamBuffer::WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    if (size > 0xFFFFFFFFu || (!data && size != 0))
    {
        ErrorString("ThreadedStreamBuffer::WriteStreamingData: no data or a payload too large");
        // The size is still written, as 0, so the reader finds a valid empty payload.
        size = 0;
    }
    if (chunkSize == 0)
        chunkSize = GetMaxChunkSize();
    if (chunkSize == 0)
        chunkSize = 4096; // growable buffers start empty
    WriteValueType<uint32_t>(static_cast<uint32_t>(size));
    const char* source = static_cast<const char*>(data);
    for (size_t offset = 0; offset < size; offset += chunkSize)
    {
        size_t piece = size - offset < chunkSize ? size - offset : chunkSize;
        void* destination = GetWriteDataPointer(piece, alignment);
        if (!destination)
            return;
        std::memcpy(destination, source + offset, piece);
        // Publishing each piece lets the reader consume it and free room for the next.
        WriteSubmitData();
    }
    // An empty payload never enters the loop, and its size would otherwise stay unpublished.
    WriteSubmitData();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    const uint32_t* recorded = GetReadPointer<uint32_t>();
    if (!recorded)
        return;
    // Copied out of the ring now, because the writer may reuse those bytes after the first release
    // below.
    size_t streamed = *recorded;
    if (streamed != size)
    {
        // Follow the stream, so that the records after the payload stay in
        // step; copy no more than the destination holds.
        ErrorString("ThreadedStreamBuffer::ReadStreamingData: the streamed size differs from the expected size");
    }
    if (chunkSize == 0)
        chunkSize = GetMaxChunkSize();
    if (chunkSize == 0)
        chunkSize = 4096;
    char* target = static_cast<char*>(destination);
    for (size_t offset = 0; offset < streamed; offset += chunkSize)
    {
        size_t piece = streamed - offset < chunkSize ? streamed - offset : chunkSize;
        const void* source = GetReadDataPointer(piece, alignment);
        if (!source)
            return;
        // With 10000 bytes streamed, a destination of 6000 and chunks of 4096, the copies are
        // 4096, 1904 and none. A null destination just skips the payload.
        if (target && offset < size)
            std::memcpy(target + offset, source, (size - offset) < piece ? size - offset : piece);
        // Must follow the copy, since the writer may overwrite the piece once it is released.
        ReadReleaseData();
    }
}
