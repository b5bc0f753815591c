#pragma once
// The worker of the threaded client: reads the command stream on the
// "VelmoGfxDeviceWorker" thread (or, without a thread, replays display lists
// on the calling thread) and calls the same operations on the backend
// device.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class GfxDevice;
class GpuProgram;
class Thread;
class ThreadedDisplayList;
class ThreadedStreamBuffer;
struct CreateGpuProgramOutput;

// The time one side of the command ring has spent asleep waiting for the
// other (the main thread for space, the worker for commands), taken out of
// that side's frame statistics time. Each is written and cleared only by its
// own thread, through its ring wait hook and its frame statistics.
struct RingWaitTime
{
    uint64_t totalTicks = 0;
    uint64_t startTicks = 0;

    void Track(bool waiting);
    double GetSeconds() const;
};
RingWaitTime& GetMainThreadRingWaitTime();
RingWaitTime& GetWorkerRingWaitTime();

// Program work asked for by a thread other than the render thread: a
// creation from the bytes, or, from a thread that may not write the ring,
// naming or destroying a program. The requester waits on done.
struct GpuProgramRequest
{
    enum Kind
    {
        kCreate,
        kName,
        kDestroy
    };
    Kind kind = kCreate;
    int32_t programType = 0;
    dynamic_array<uint8_t> bytes{kMemTempJobAlloc};
    CreateGpuProgramOutput* output = nullptr;
    GpuProgram** result = nullptr;
    GpuProgram* program = nullptr;
    const char* name = nullptr;
    Semaphore done;
    GpuProgramRequest* next = nullptr;
};

class GfxDeviceWorker
{
public:
    // The worker reading the given ring (null in pass-through).
    static GfxDeviceWorker* Create(ThreadedStreamBuffer* ring);
    explicit GfxDeviceWorker(ThreadedStreamBuffer* ring);
    // Joins the thread, destroys the backend device and records the calling
    // thread as the render thread.
    virtual ~GfxDeviceWorker();
    // Executes commands until one ends the loop (quit, end of a list),
    // releasing the consumed space every 64 commands.
    virtual void Run(ThreadedStreamBuffer& stream);
    // Logs an id outside the handled set; reads no payload.
    virtual void CommandNotHandled(uint32_t id, ThreadedStreamBuffer& stream);
    virtual int GetThreadProcessor() const { return -1; }
    virtual int GetThreadPriority() const { return 5; }

    void SetDevice(GfxDevice* device) { m_Device.store(device, std::memory_order_release); }
    GfxDevice* GetDevice() const { return m_Device.load(std::memory_order_acquire); }
    // Gives the backend's context up on this thread and starts the worker
    // thread, which takes it.
    void StartThread();
    bool HasThread() const { return m_Thread != nullptr; }

    // Reads and replays one command; true when it ends the reading loop.
    bool ExecuteCommand(ThreadedStreamBuffer& stream);
    // The reader of GfxDeviceClient::WriteBufferData.
    const void* ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer);
    // Gives a data block's space back to the writer and frees the temp data.
    void ReleaseBufferData(ThreadedStreamBuffer& stream);

    // Replays a recorded list on this worker's backend.
    void ExecuteDisplayList(ThreadedDisplayList& list);

    // Program work for other threads: queued, then served on 10189, which
    // only the thread driving the client writes. Any other thread must not
    // write the ring: it wakes the worker instead, which serves the queue
    // each time it is about to sleep or wakes, every 64 commands and when
    // it takes the backend's context back, whenever it holds the context.
    void QueueGpuProgramRequest(GpuProgramRequest* request);
    void WakeForGpuProgramRequests();
    void RunGpuProgramRequests();

    Semaphore& GetPresentDoneSemaphore() { return m_PresentDone; }
    Semaphore& GetFenceSemaphore() { return m_FenceSemaphore; }
    Semaphore& GetAcknowledgeSemaphore() { return m_Acknowledge; }
    int32_t GetFenceCount() const { return m_FenceCount.load(std::memory_order_acquire); }
    void SetFenceCount(int32_t count) { m_FenceCount.store(count, std::memory_order_release); }
    uint32_t GetPresentedCount() const { return m_PresentedCount.load(std::memory_order_acquire); }
    int32_t GetLastCommand() const { return m_LastCommand; }
    // Whether the worker thread holds the backend's context (the ownership
    // commands move it to the client and back).
    bool OwnsDevice() const { return m_OwnsDevice.load(std::memory_order_acquire); }
    // The backend's statistics as the worker last saw them.
    void CopyStatisticsSnapshot(GfxDeviceStats& out);

private:
    static void* ThreadEntry(void* self);
    // Signals a waiting client, for commands read from the ring only (a
    // replayed list has nobody waiting).
    void Acknowledge(ThreadedStreamBuffer& stream);
    void RunThread();
    // The queue's requests, when this thread holds the backend's context.
    void ServeGpuProgramRequests();
    static void WaitHook(bool waiting);
    bool ExecuteStateCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device);
    bool ExecuteResourceCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device);
    bool ExecuteFrameCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device, bool& endsLoop);
    // Geometry jobs, skinning, batching and releases (GfxDeviceWorkerJobs.cpp).
    bool ExecuteJobCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device);
    // Compute programs, buffers and dispatches (GfxDeviceWorkerCompute.cpp).
    bool ExecuteComputeCommand(uint32_t id, ThreadedStreamBuffer& stream, GfxDevice& device);

    ThreadedStreamBuffer* m_Stream;
    std::atomic<bool> m_OwnsDevice{false};
    std::atomic<GfxDevice*> m_Device;
    Thread* m_Thread;
    dynamic_array<uint8_t> m_TempData;
    Semaphore m_PresentDone;
    Semaphore m_FenceSemaphore;
    Semaphore m_Acknowledge;
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;
    int32_t m_LastCommand;
    std::atomic<int32_t> m_FenceCount;
    std::atomic<uint32_t> m_PresentedCount;
    // Program requests, oldest first (rare: one lock per request).
    Mutex m_RequestMutex;
    GpuProgramRequest* m_RequestHead;
    GpuProgramRequest* m_RequestTail;
    std::atomic<int32_t> m_PendingRequests{0};
};
