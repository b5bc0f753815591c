#pragma once
// A stream of variable-sized records from exactly one writer thread to
// exactly one reader thread through a ring buffer, without locks. Each side
// keeps a private position, publishes how far it has come, spins briefly
// when the other side is behind and only then sleeps on a semaphore.
//
// The same class serves as a growable single-threaded buffer (recording
// command lists, read back by the same thread) and as a reader over a fixed
// block of memory.
//
// Records: a record starts at a position aligned to its alignment when that
// is above 4 and occupies its size rounded up to a multiple of
// max(4, alignment); positions are always multiples of 4. A streamed payload
// is a 32-bit length record followed by the payload in chunks.
//
// Published positions are absolute byte counts kept as unsigned 32-bit
// values and compared through their signed difference, so they may wrap
// around after 4 GB of traffic.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0, // ring between two threads
        kModeReadOnly = 1, // reads a given block of memory
        kModeGrowable = 2  // one thread; grows instead of waiting
    };

    ThreadedStreamBuffer(Mode mode, size_t size, MemLabelId label);
    // Empty, read-only, no buffer.
    explicit ThreadedStreamBuffer(MemLabelId label);
    // Reads the given block (not owned: it is never freed by this object).
    ThreadedStreamBuffer(const void* memory, size_t size);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Sets every field to zero and the mode to read-only, releasing nothing.
    virtual void Forget();

    void Create(Mode mode, size_t size);

    Mode GetMode() const { return m_Mode; }

    // ------------------------------------------------------------ writer
    // Room for one record; null (logged) when it can never fit.
    void* GetWriteDataPointer(size_t size, size_t alignment)
    {
        int32_t position = AlignPosition(m_Writer.position, alignment);
        int64_t end = static_cast<int64_t>(position) + RoundedSize(size, alignment);
        if (end > m_Writer.end)
        {
            int32_t wrapped = position;
            if (!HandleWriteOverflow(wrapped, end))
                return nullptr;
            position = wrapped;
        }
        m_Writer.position = static_cast<int32_t>(end);
        return m_Writer.buffer + position;
    }

    template<class T>
    T* GetWritePointer()
    {
        return static_cast<T*>(GetWriteDataPointer(sizeof(T), alignof(T)));
    }

    template<class T>
    void WriteValueType(const T& value)
    {
        void* destination = GetWriteDataPointer(sizeof(T), alignof(T));
        if (destination)
            std::memcpy(destination, &value, sizeof(T));
    }

    // Makes everything written so far visible to the reader (and wakes it
    // when it sleeps).
    void WriteSubmitData()
    {
        // The release store orders the records before the position.
        m_PublishedWritePosition.store(m_Writer.wrapBase + static_cast<uint32_t>(m_Writer.position), std::memory_order_release);
        SubmitToFlagBarrier();
        if (m_Writer.readerWaiting.load(std::memory_order_relaxed) == 1)
        {
            int32_t expected = 1;
            if (m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
                WakeReader();
        }
    }

    // The 32-bit size, then the payload in pieces of at most chunkSize (0 =
    // GetMaxChunkSize), each submitted on its own so that payloads larger
    // than the ring pass while the reader consumes them.
    void WriteStreamingData(const void* data, size_t size, size_t alignment = 4, size_t chunkSize = 0);

    // Write position and published write position back to 0.
    void ResetWrite();

    // ------------------------------------------------------------ reader
    // The next record; null (logged) when it can never be read.
    const void* GetReadDataPointer(size_t size, size_t alignment)
    {
        int32_t position = AlignPosition(m_Reader.position, alignment);
        int64_t end = static_cast<int64_t>(position) + RoundedSize(size, alignment);
        if (end > m_Reader.end)
        {
            int32_t wrapped = position;
            if (!HandleReadOverflow(wrapped, end))
                return nullptr;
            position = wrapped;
        }
        m_Reader.position = static_cast<int32_t>(end);
        return m_Reader.buffer + position;
    }

    template<class T>
    const T* GetReadPointer()
    {
        return static_cast<const T*>(GetReadDataPointer(sizeof(T), alignof(T)));
    }

    // A zero value when the record cannot be read (logged).
    template<class T>
    T ReadValueType()
    {
        T value{};
        const void* source = GetReadDataPointer(sizeof(T), alignof(T));
        if (source)
            std::memcpy(&value, source, sizeof(T));
        return value;
    }

    // Hands the bytes read so far back to the writer (and wakes it when it
    // sleeps).
    void ReadReleaseData()
    {
        // The release store orders the reads of the records before the
        // position that lets the writer overwrite them.
        m_PublishedReadPosition.store(m_Reader.wrapBase + static_cast<uint32_t>(m_Reader.position), std::memory_order_release);
        SubmitToFlagBarrier();
        if (m_Reader.writerWaiting.load(std::memory_order_relaxed) == 1)
        {
            int32_t expected = 1;
            if (m_Reader.writerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
                WakeWriter();
        }
    }

    // The position up to which the reader has handed the bytes back (the
    // wrap base included), for tools that inspect the ring.
    uint32_t GetReleasedReadPosition() const { return m_PublishedReadPosition.load(std::memory_order_acquire); }

    // How often the reader and the writer went to sleep waiting for the
    // other side, and how often one side woke the other.
    uint64_t GetReaderSleeps() const { return m_ReaderSleeps.load(std::memory_order_relaxed); }
    uint64_t GetWriterSleeps() const { return m_WriterSleeps.load(std::memory_order_relaxed); }
    uint64_t GetWakeups() const { return m_Wakeups.load(std::memory_order_relaxed); }
    // Whether the reader has announced that it sleeps (or is about to).
    bool IsReaderWaiting() const { return m_Writer.readerWaiting.load(std::memory_order_acquire) == 1; }

    // Whether the writer has submitted bytes that this side has not read
    // yet: a read of the next record would not wait. Looks at the published
    // write position only when the readable limit known so far is used up.
    bool HasSubmittedData() const
    {
        if (m_Reader.position < m_Reader.end)
            return true;
        const uint32_t published = m_PublishedWritePosition.load(std::memory_order_acquire);
        return static_cast<int32_t>(published - (m_Reader.wrapBase + static_cast<uint32_t>(m_Reader.position))) > 0;
    }

    // Reads a payload written by WriteStreamingData with the same alignment
    // and chunk size, copying it into destination when that is not null
    // (at most size bytes).
    void ReadStreamingData(void* destination, size_t size, size_t alignment = 4, size_t chunkSize = 0);

    // ------------------------------------------------------------ both
    // Called with true just before a side sleeps waiting for the other and
    // with false when it has woken; spinning is not waiting. Null: none.
    typedef void (*WaitHook)(bool waiting);
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }

    void WakeReader();
    void WakeWriter();
    // Wakes the reader when it sleeps, publishing nothing: for another
    // thread that left the reader work outside the stream. The caller
    // orders its own stores before this with a full fence.
    void WakeReaderIfWaiting()
    {
        int32_t expected = 1;
        if (m_Writer.readerWaiting.load(std::memory_order_relaxed) == 1 &&
            m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            WakeReader();
    }

    const void* GetBuffer() const { return m_Reader.buffer; }
    // The write position when growable, else the capacity.
    size_t GetCurrentSize() const;
    // Half the capacity: the chunk size for streamed payloads.
    size_t GetMaxChunkSize() const { return static_cast<size_t>(m_Writer.capacity / 2); }

protected:
    // Called when a record reaches beyond the readable limit: wraps to the
    // buffer start when the record does not fit before its end, then waits
    // until the writer has submitted enough. False (logged) when the record
    // can never be read.
    virtual bool HandleReadOverflow(int32_t& position, int64_t& end);
    // Called when a record reaches beyond the writable limit: grows the
    // buffer (growable), or wraps and waits until the reader has released
    // enough. False (logged) when the record can never be written.
    virtual bool HandleWriteOverflow(int32_t& position, int64_t& end);

private:
    // Between publishing a position and reading the other side's waiting
    // flag a store must not pass the load, or a side about to sleep and the
    // side publishing could each miss the other. A side that goes to sleep
    // has just announced it and then re-reads the other's position; when the
    // process-wide barrier is there, that side runs it (it sleeps rarely),
    // which orders the publishing side's store and load as a full fence
    // would, so the publishing side, which runs once per record, needs no
    // fence of its own. Without the barrier both sides fence.
    static void SubmitToFlagBarrier()
    {
        if (s_SleeperOrdersBoth)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    // Run by a side that announced its sleep, before it re-reads the other
    // side's position.
    static void SleeperBarrier();
    static const bool s_SleeperOrdersBoth;

    static int32_t AlignPosition(int32_t position, size_t alignment)
    {
        if (alignment <= 4)
            return position;
        int64_t mask = static_cast<int64_t>(alignment) - 1;
        return static_cast<int32_t>((position + mask) & ~mask);
    }
    static int64_t RoundedSize(size_t size, size_t alignment)
    {
        int64_t unit = alignment > 4 ? static_cast<int64_t>(alignment) : 4;
        if (size > (size_t(1) << 40))
            return int64_t(1) << 40; // never fits; reported by the overflow handler
        return (static_cast<int64_t>(size) + unit - 1) / unit * unit;
    }

    void ComputeWriteEnd();
    void ComputeReadEnd();
    void ReleaseSemaphores();

    Mode m_Mode;
    char* m_Buffer;
    MemLabelId m_Label;
    bool m_OwnsBuffer;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    WaitHook m_WriterWaitHook = nullptr;
    WaitHook m_ReaderWaitHook = nullptr;

    alignas(64) std::atomic<uint32_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint32_t> m_PublishedWritePosition;

    struct alignas(64) ReaderState
    {
        char* buffer;
        int32_t position;
        int32_t end;
        int32_t size;
        uint32_t wrapBase;
        std::atomic<int32_t> writerWaiting;
        uint32_t lastSeenWrite;
    };
    struct alignas(64) WriterState
    {
        char* buffer;
        int32_t position;
        int32_t end;
        int32_t capacity;
        uint32_t wrapBase;
        std::atomic<int32_t> readerWaiting;
        uint32_t lastSeenRead;
    };
    ReaderState m_Reader;
    WriterState m_Writer;
    // Counted on the slow paths only, for measurements.
    alignas(64) std::atomic<uint64_t> m_ReaderSleeps{0};
    std::atomic<uint64_t> m_WriterSleeps{0};
    std::atomic<uint64_t> m_Wakeups{0};
};
