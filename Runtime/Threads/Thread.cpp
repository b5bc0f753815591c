#include "Runtime/Threads/Thread.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

// Priorities on Linux
// -------------------
// Threads under the normal time-sharing policies (SCHED_OTHER, SCHED_BATCH,
// SCHED_IDLE) all have the static scheduling priority 0, and Linux has no
// quality-of-service classes. What Linux does offer per thread is the nice
// value (setpriority on the kernel thread id), so for these policies the
// "scheduling value" of a thread is its negated nice value: higher runs
// earlier, the minimum is -19 (nice 19) and the maximum is the lowest nice
// the process may take (-20 with privileges, else 20 - RLIMIT_NICE, never
// below the current value when the limit forbids raising). Threads under a
// real-time policy (SCHED_FIFO, SCHED_RR) use their static priority and the
// policy's own minimum and maximum.
//
// Start-up class (only for threads started with the default stack; an
// explicit stack size gets none): a nice offset from the creator's value,
// 0 -> +10 (background), 1 -> +5 (utility), 2 and 3 -> 0 (default),
// 4 -> -5 (user-initiated), 5 -> -10 (user-interactive). A raise the process
// may not make is left out, as a missing class would be.
//
// The value right after start is recorded. Setting a priority other than 2
// then applies: 4 and 5 -> the maximum; 2 -> the recorded value; 1 -> the
// minimum plus half the distance from the minimum to the recorded value;
// 0 and 3 -> the minimum.

namespace
{
const int kMinimumNice = -20;
const int kMaximumNice = 19;

int CurrentKernelThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

int StartClassNiceOffset(int priority)
{
    switch (priority)
    {
        case 0: return 10;
        case 1: return 5;
        case 4: return -5;
        case 5: return -10;
        default: return 0;
    }
}

bool ReadNice(int tid, int& nice)
{
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0)
        return false;
    nice = value;
    return true;
}

bool WriteNice(int tid, int nice)
{
    if (nice < kMinimumNice) nice = kMinimumNice;
    if (nice > kMaximumNice) nice = kMaximumNice;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

// Lowest nice value this process may give a thread whose nice is current.
int LowestPermittedNice(int current)
{
    if (geteuid() == 0)
        return kMinimumNice;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return current;
    long lowest = kMinimumNice;
    if (limit.rlim_cur != RLIM_INFINITY)
        lowest = 20 - static_cast<long>(limit.rlim_cur);
    if (lowest < kMinimumNice)
        lowest = kMinimumNice;
    return lowest < current ? static_cast<int>(lowest) : current;
}

bool IsRealtimePolicy(int policy)
{
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Current scheduling value of a running thread and the range it may take.
struct SchedulingValue
{
    int policy;
    int value;
    int minimum;
    int maximum;
};

bool ReadSchedulingValue(pthread_t handle, int tid, SchedulingValue& out)
{
    sched_param param;
    if (pthread_getschedparam(handle, &out.policy, &param) != 0)
        return false;
    if (IsRealtimePolicy(out.policy))
    {
        out.value = param.sched_priority;
        out.minimum = sched_get_priority_min(out.policy);
        out.maximum = sched_get_priority_max(out.policy);
        return true;
    }
    int nice = 0;
    if (!ReadNice(tid, nice))
        return false;
    out.value = -nice;
    out.minimum = -kMaximumNice;
    out.maximum = -LowestPermittedNice(nice);
    return true;
}

bool WriteSchedulingValue(pthread_t handle, int tid, int policy, int value)
{
    if (IsRealtimePolicy(policy))
    {
        sched_param param;
        param.sched_priority = value;
        return pthread_setschedparam(handle, policy, &param) == 0;
    }
    return WriteNice(tid, -value);
}

// Every engine thread has its own temporary allocator while it runs.
void AttachThreadToMemoryManager(size_t tempAllocatorSize)
{
    MemoryManager::AttachThread(tempAllocatorSize);
}

void DetachThreadFromMemoryManager()
{
    MemoryManager::DetachThread();
}
} // namespace

void MakePlatformThreadName(const char* name, char* out)
{
    size_t length = name ? strlen(name) : 0;
    if (length > kMaxPlatformThreadNameLength)
    {
        length = kMaxPlatformThreadNameLength;
        // Do not split a multi-byte character: drop its leading part too.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length)
        memcpy(out, name, length);
    out[length] = 0;
}

Thread::Thread()
    : m_Handle()
    , m_HasHandle(false)
    , m_CreationPriority(0)
    , m_ApplyStartClass(false)
    , m_ProcessorMask(-1)
    , m_SystemThreadId(0)
    , m_SystemHandle()
    , m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_ExitCode(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_TempAllocatorSize(64 * 1024)
    , m_HasName(false)
{
    m_Name[0] = 0;
}

Thread::~Thread()
{
}

void Thread::SetName(const char* name)
{
    m_HasName = name != nullptr;
    if (!name)
    {
        m_Name[0] = 0;
        return;
    }
    snprintf(m_Name, sizeof(m_Name), "%s", name);
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processorMask)
{
    if (IsRunning())
    {
        ErrorString("Thread::Run called on a thread that is already running");
        return false;
    }
    if (entry == nullptr)
    {
        ErrorString("Thread::Run called without an entry function");
        return false;
    }

    // A previous run whose body has returned but that nobody joined: join it
    // now, or its handle would be lost with the thread's resources.
    if (m_HasHandle)
    {
        pthread_join(m_Handle, nullptr);
        m_HasHandle = false;
    }

    m_QuitRequested.store(false, std::memory_order_seq_cst);
    m_Entry = entry;
    m_UserData = userData;
    m_ExitCode = nullptr;
    m_ProcessorMask = processorMask;
    m_ApplyStartClass = stackSize == 0;
    m_Running.store(true, std::memory_order_seq_cst);
    // Set before the thread exists: its body may run, and look at the handle
    // (a body that joins its own thread), before pthread_create returns here.
    m_HasHandle = true;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int result = 0;
    if (stackSize != 0)
        result = pthread_attr_setstacksize(&attr, stackSize);
    if (result == 0)
        result = pthread_create(&m_Handle, &attr, &Thread::ThreadEntry, this);
    pthread_attr_destroy(&attr);

    if (result != 0)
    {
        char message[256];
        snprintf(message, sizeof(message), "Failed to create thread '%s' (stack size %zu): %s (%d)",
                 m_HasName ? m_Name : "", stackSize, strerror(result), result);
        ErrorString(message);
        m_HasHandle = false;
        m_Handle = pthread_t();
        m_Running.store(false, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void* Thread::ThreadEntry(void* selfPointer)
{
    Thread* self = static_cast<Thread*>(selfPointer);
    AttachThreadToMemoryManager(self->m_TempAllocatorSize);

    // The processor mask has no effect on this platform.
    if (self->m_HasName)
    {
        char platformName[kMaxPlatformThreadNameLength + 1];
        MakePlatformThreadName(self->m_Name, platformName);
        pthread_setname_np(pthread_self(), platformName);
    }

    {
        Mutex::AutoLock lock(self->m_PriorityMutex);
        int tid = CurrentKernelThreadId();
        self->m_SystemThreadId = tid;
        int nice = 0;
        if (self->m_ApplyStartClass && ReadNice(tid, nice))
        {
            int offset = StartClassNiceOffset(self->m_Priority);
            int target = nice + offset;
            if (offset < 0 && target < LowestPermittedNice(nice))
                target = LowestPermittedNice(nice);
            if (target != nice)
                WriteNice(tid, target);
        }
        SchedulingValue current;
        self->m_SystemHandle = pthread_self();
        if (ReadSchedulingValue(self->m_SystemHandle, tid, current))
            self->m_CreationPriority = current.value;
        if (self->m_Priority != kNormalPriority)
            self->ApplyPriority();
    }

    void* result = self->m_Entry(self->m_UserData);
    self->m_ExitCode = result;

    {
        Mutex::AutoLock lock(self->m_PriorityMutex);
        self->m_SystemThreadId = 0;
    }
    self->m_Running.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    DetachThreadFromMemoryManager();
    return result;
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();

    if (m_HasHandle)
    {
        if (pthread_equal(m_Handle, pthread_self()))
        {
            char message[128];
            snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", m_HasName ? m_Name : "");
            ErrorString(message);
        }
        int result = pthread_join(m_Handle, nullptr);
        if (result != 0)
        {
            char message[64];
            snprintf(message, sizeof(message), "Error joining threads: %d", result);
            ErrorString(message);
            // A thread that cannot be joined (itself) is left to run on its
            // own; its resources are returned when it ends.
            if (result == EDEADLK)
                pthread_detach(m_Handle);
        }
    }
    m_Handle = pthread_t();
    m_HasHandle = false;
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SetPriority(int priority)
{
    Mutex::AutoLock lock(m_PriorityMutex);
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    // Before the thread has started, ThreadEntry applies the stored value.
    if (IsRunning() && m_SystemThreadId != 0)
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    SchedulingValue current;
    if (!ReadSchedulingValue(m_SystemHandle, m_SystemThreadId, current))
        return;

    int value;
    switch (m_Priority)
    {
        case 4:
        case 5:
            value = current.maximum;
            break;
        case 2:
            value = m_CreationPriority;
            break;
        case 1:
            value = current.minimum + (m_CreationPriority - current.minimum) / 2;
            break;
        default:
            value = current.minimum;
            break;
    }
    if (value != current.value)
        WriteSchedulingValue(m_SystemHandle, m_SystemThreadId, current.policy, value);
}

void ThreadSleep(double seconds)
{
    if (!(seconds > 0.0))
        seconds = 0.0;
    double whole = std::floor(seconds);
    timespec request;
    request.tv_sec = whole > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<time_t>(whole);
    long micro = static_cast<long>((seconds - whole) * 1000000.0);
    request.tv_nsec = micro * 1000;
    // A zero sleep is the short yield callers spin with. The kernel pads
    // every timed sleep by the thread's timer slack (50 us by default), so
    // a zero nanosleep would park the thread that long, out of reach of the
    // wake-ups it spins for; a yield gives the processor away and comes
    // back at once when nothing else is runnable.
    if (request.tv_sec == 0 && request.tv_nsec == 0)
    {
        sched_yield();
        return;
    }
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

bool WakeCurrentThreadWithoutPreempting()
{
    // The batch policy: scheduled like any other thread at its nice value,
    // except that its wake-ups do not preempt.
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}

void CpuYield()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#else
    sched_yield();
#endif
}
