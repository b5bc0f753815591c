#include "Runtime/Dynamics/PhysicsKitServices.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

void* PhysicsAllocator::Allocate(size_t size, const char*, const char*, int)
{
    return AllocateWithLabel(size, 16, kMemPhysics, kAllocateOptionNone, "", __LINE__);
}

void PhysicsAllocator::Free(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}

void PhysicsErrorCallback::Report(int code, const char* message, const char* file, int line)
{
    // The foundation is told not to report these; any that still come are dropped.
    if (code == physkit::kKitDebugWarning || code == physkit::kKitPerfWarning)
        return;
    char text[10240];
    snprintf(text, sizeof(text), "[Physics.PhysX] %s", message ? message : "");
    if (code == physkit::kKitDebugInfo)
        LogMessage(text, 0, "", 0, kLogModeLog, 0, 0, nullptr);
    else
        LogMessage(text, 0, file ? file : "", line, kLogModeError, 0, 0, nullptr);
}

namespace
{
void RunKitTask(void* userData)
{
    physkit::KitTask* task = static_cast<physkit::KitTask*>(userData);
    task->run();
    task->release();
}
}

void PhysicsJobDispatcher::Submit(physkit::KitTask& task)
{
    if (!GetJobQueue())
    {
        RunKitTask(&task);
        return;
    }
    // Nobody waits on the fence: completion is signalled by the tasks. The
    // thread that submits a step waits for it at once and runs it while it
    // waits, so no worker is woken for it: a worker would take the step's
    // data to another processor and back, and where the two threads share
    // one it would cost two switches a step.
    JobFence fence;
    ScheduleJob(fence, RunKitTask, &task, kJobFlagImmediate | kJobFlagWaiterRuns);
    ClearJobFence(fence);
}

uint32_t PhysicsJobDispatcher::WorkerCount() const
{
    // The calling thread runs tasks too while it waits for the step.
    const int count = GetJobQueue() ? GetJobWorkerCount() : 0;
    return (count > 0 ? static_cast<uint32_t>(count) : 0u) + 1;
}

void CompletionTask::run()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Done.store(true);
    m_Ran.notify_all();
}

void CompletionTask::Wait()
{
    // A short spin catches a step about to end; past it the step runs on
    // another thread (the queue had nothing left to help with) and this one
    // sleeps until the completion runs. The worker that ran the step is free
    // for the completion, so the timeout is only a safety net (each wake
    // takes the processor from the step where the two threads share one).
    const int kSpins = 64;
    int idle = 0;
    while (!IsDone())
    {
        if (HelpJobQueueOnce())
        {
            idle = 0;
            continue;
        }
        if (++idle < kSpins)
        {
            __builtin_ia32_pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ran.wait_for(lock, std::chrono::milliseconds(10), [this] { return IsDone(); });
        idle = 0;
    }
}

MemoryStream::MemoryStream(const uint8_t* data, uint32_t size)
{
    m_Data.resize_uninitialized(size);
    if (size)
        memcpy(m_Data.data(), data, size);
    m_Size = size;
}

uint32_t MemoryStream::write(const void* data, uint32_t count)
{
    const uint64_t needed = static_cast<uint64_t>(m_Size) + count;
    if (needed > 0xFFFFFFFFull)
        return 0;
    if (needed >= m_Data.size())
    {
        // Small writes grow by a page, large ones by twice their size.
        const uint64_t grown = m_Data.size() + (count <= 4096 ? 4096ull : 2ull * count);
        m_Data.resize_uninitialized(static_cast<size_t>(grown > 0xFFFFFFFFull ? needed : grown));
    }
    memcpy(m_Data.data() + m_Size, data, count);
    m_Size = static_cast<uint32_t>(needed);
    return count;
}

uint32_t MemoryStream::read(void* dest, uint32_t count)
{
    const uint32_t available = m_Size - m_Position;
    const uint32_t n = count < available ? count : available;
    if (n)
        memcpy(dest, m_Data.data() + m_Position, n);
    m_Position += n;
    return n;
}

PhysicsAllocator& GetPhysicsAllocator()
{
    static PhysicsAllocator s_Allocator;
    return s_Allocator;
}

PhysicsErrorCallback& GetPhysicsErrorCallback()
{
    static PhysicsErrorCallback s_Errors;
    return s_Errors;
}

PhysicsJobDispatcher& GetPhysicsJobDispatcher()
{
    static PhysicsJobDispatcher s_Dispatcher;
    return s_Dispatcher;
}

CompletionTask& GetPhysicsCompletionTask()
{
    static CompletionTask s_Task;
    return s_Task;
}
