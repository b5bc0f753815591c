/*
 * Runs real threads to check how Thread starts, joins, names and prioritises them, and how
 * Semaphore and ThreadSleep behave. The bodies are plain functions that take a void pointer and
 * hand back what they saw through it or through the exit code. A test reads that only after a
 * join, a semaphore answer or a poll that saw the running flag drop. Expected error messages are
 * caught by a console hook that appends to one shared string.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::string s_Console;

// Formats into 512 bytes, so a longer message is kept only up to its first 511 characters.
// Messages pile up in s_Console, which lets a test search for several of them at once.
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console += buffer;
    return false;
}

// Hooks the console for the length of a scope. The destructor sets the hook to null rather than
// putting back an earlier one, so scopes must not be nested: the end of the inner one would stop
// the capture of the outer one.
struct ConsoleScope
{
    ConsoleScope()
    {
        s_Console.clear();
        SetConsoleHook(&CaptureConsole);
    }
    ~ConsoleScope() { SetConsoleHook(nullptr); }
};

void* ReturnUserData(void* data)
{
    return data;
}

// Takes its own Thread as user data. It returns only after the quit flag is set, so the thread is
// certain to be running until a test signals it.
void* SpinUntilQuit(void* data)
{
    Thread* self = static_cast<Thread*>(data);
    while (!self->IsQuitSignaled())
        CpuYield();
    return reinterpret_cast<void*>(intptr_t(7));
}

struct NameProbe
{
    // Linux thread names take up to 16 bytes with the terminator, and pthread_getname_np fails on
    // a smaller buffer.
    char name[32];
};

void* ReadOwnName(void* data)
{
    NameProbe* probe = static_cast<NameProbe*>(data);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    return nullptr;
}

// On Linux the id 0 stands for the calling thread, not the whole process, so a thread's nice value
// has to be read by that thread itself. -1 is a valid nice value, which is why errno is cleared
// before the call.
int CurrentNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}

void* ReadOwnNice(void* data)
{
    *static_cast<int*>(data) = CurrentNice();
    return nullptr;
}
} // namespace

TEST(Thread, RunsEntryWithUserDataAndCanRunAgainAfterJoin)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    EXPECT_EQ(thread.GetTempAllocatorSize(), 64u * 1024u);
    EXPECT_EQ(thread.GetName(), nullptr);

    int value = 0;
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(thread.Run(&ReturnUserData, &value, 0, -1));
        thread.WaitForExit(false);
        EXPECT_FALSE(thread.IsRunning());
        // The exit code is the user data pointer, and it stays readable after the join.
        EXPECT_EQ(thread.GetExitCode(), &value);
    }

    // A body that returned without a join is joined by the next run.
    int other = 0;
    ASSERT_TRUE(thread.Run(&ReturnUserData, &value, 0, -1));
    while (thread.IsRunning())
        ThreadSleep(0.0005);
    ASSERT_TRUE(thread.Run(&ReturnUserData, &other, 0, -1));
    thread.WaitForExit(false);
    // Getting &other rather than &value shows that the exit code belongs to the second run.
    EXPECT_EQ(thread.GetExitCode(), &other);
}

TEST(Thread, WaitForExitSignalsQuitToThePollingBody)
{
    Thread thread;
    ASSERT_TRUE(thread.Run(&SpinUntilQuit, &thread, 0, -1));
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    // The quit flag outlives the join; only the next run clears it.
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), reinterpret_cast<void*>(intptr_t(7)));

    // A new run clears the quit flag.
    ASSERT_TRUE(thread.Run(&SpinUntilQuit, &thread, 0, -1));
    EXPECT_FALSE(thread.IsQuitSignaled());
    // The quit has to come before the join here, since the body spins until it sees the flag.
    thread.SignalQuit();
    thread.WaitForExit(false);
}

TEST(Thread, WaitForExitOnANeverRunThreadOnlyClearsFlags)
{
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // Although true was passed, the flag ends up clear, unlike after the join of a thread that
    // ran.
    EXPECT_FALSE(thread.IsQuitSignaled());
}

TEST(Thread, FailedCreationReportsFailureAndLeavesThreadStopped)
{
    Thread thread;
    thread.SetName("Unstartable");
    int value = 0;
    {
        ConsoleScope console;
        // No system can map a stack this large.
        EXPECT_FALSE(thread.Run(&ReturnUserData, &value, size_t(1) << 62, -1));
        EXPECT_NE(s_Console.find("Failed to create thread 'Unstartable'"), std::string::npos) << s_Console;
    }
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForExit(true); // nothing to join
    EXPECT_FALSE(thread.IsRunning());

    // The object stays usable.
    ASSERT_TRUE(thread.Run(&ReturnUserData, &value, 0, -1));
    thread.WaitForExit(false);
    EXPECT_EQ(thread.GetExitCode(), &value);
}

namespace
{
// Gets its own Thread as user data and joins it from inside, which pthread_join refuses with
// EDEADLK.
void* JoinSelf(void* data)
{
    static_cast<Thread*>(data)->WaitForExit(false);
    return nullptr;
}
} // namespace

TEST(Thread, JoiningItselfIsLoggedAndFails)
{
    ConsoleScope console;
    // The body still runs its last steps after the failed join has cleared
    // the running flag, so the object outlives the test.
    static Thread thread;
    thread.SetName("Selfish");
    ASSERT_TRUE(thread.Run(&JoinSelf, &thread, 0, -1));
    while (thread.IsRunning())
        ThreadSleep(0.001);
    // Line numbers are the logging call sites; compare without them.
    EXPECT_NE(s_Console.find("***Thread 'Selfish' tried to join itself!*** (Filename:  Line: "), std::string::npos) << s_Console;
    // The number is built from EDEADLK because its value differs between platforms.
    char joinError[64];
    snprintf(joinError, sizeof(joinError), "Error joining threads: %d (Filename:  Line: ", EDEADLK);
    EXPECT_NE(s_Console.find(joinError), std::string::npos) << s_Console;
}

TEST(Thread, PlatformNamesAreCutToFifteenCharacters)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // "AsyncReadManager" has 16 characters and loses its last one. In the last case 14 bytes come
    // before a two-byte character that would fill bytes 15 and 16; a cut after 15 would split it,
    // so the result stops at 14.
    const Case cases[] = {
        {"AsyncReadManager", "AsyncReadManage"},
        {"Worker", "Worker"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"", ""},
        {nullptr, ""},
        // A two-byte character across the limit is dropped whole.
        {"FourteenChars_\xC3\xA9x", "FourteenChars_"},
    };
    for (const Case& c : cases)
    {
        char out[kMaxPlatformThreadNameLength + 1];
        MakePlatformThreadName(c.name, out);
        EXPECT_STREQ(out, c.expected) << (c.name ? c.name : "(null)");
    }

    Thread thread;
    thread.SetName("AsyncReadManager");
    // The object keeps the full name; only the one given to the platform is cut.
    EXPECT_STREQ(thread.GetName(), "AsyncReadManager");
    NameProbe probe = {};
    ASSERT_TRUE(thread.Run(&ReadOwnName, &probe, 0, -1));
    thread.WaitForExit(false);
    EXPECT_STREQ(probe.name, "AsyncReadManage");
}

TEST(Thread, StartPriorityFollowsClassAndStack)
{
    const int base = CurrentNice();
    if (base > 0)
        GTEST_SKIP() << "test process already runs niced";
    // Scheduling values are negated nice values; the minimum is -19.
    struct Case
    {
        int priority;
        size_t stackSize;
        int expectedNice;
    };
    // With a base of 0 and integer division, priority 1 gives 19 - (19 - 5) / 2 = 12 on the
    // default stack and 19 - 19 / 2 = 10 on an explicit one.
    const Case cases[] = {
        {2, 0, base},
        {2, 256 * 1024, base},
        // Start class +5, then halfway from the minimum to the start value.
        {1, 0, 19 - (19 - (base + 5)) / 2},
        // An explicit stack gets no start class.
        {1, 256 * 1024, 19 - (19 - base) / 2},
        {0, 0, 19},
        // 3 starts like 2 but applies as the minimum.
        {3, 0, 19},
        {3, 256 * 1024, 19},
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetPriority(c.priority);
        // Lies outside the nice range of -20 to 19, so a body that never wrote its result cannot
        // pass.
        int nice = -100;
        ASSERT_TRUE(thread.Run(&ReadOwnNice, &nice, c.stackSize, -1));
        thread.WaitForExit(false);
        EXPECT_EQ(nice, c.expectedNice) << "priority " << c.priority << " stack " << c.stackSize;
    }
}

namespace
{
// A question and answer channel to a running thread. Each request signal gets one answered signal,
// and nice is stored before that signal, so the asker reads a fresh value.
struct PriorityProbe
{
    Semaphore request;
    Semaphore answered;
    std::atomic<int> nice{-100};
    std::atomic<bool> stop{false};
};

void* AnswerNiceOnRequest(void* data)
{
    PriorityProbe* probe = static_cast<PriorityProbe*>(data);
    for (;;)
    {
        probe->request.WaitForSignal();
        // Looked at only after a wake-up, so stopping takes both the flag and one more request
        // signal. No answer is given on this path.
        if (probe->stop.load())
            return nullptr;
        probe->nice.store(CurrentNice());
        probe->answered.Signal();
    }
}

// Blocks until the probed thread has answered, so it must not be called once that thread was told
// to stop.
int AskNice(PriorityProbe& probe)
{
    probe.request.Signal();
    probe.answered.WaitForSignal();
    return probe.nice.load();
}
} // namespace

TEST(Thread, SetPriorityWhileRunningAppliesAtOnce)
{
    const int base = CurrentNice();
    if (base > 0)
        GTEST_SKIP() << "test process already runs niced";
    PriorityProbe probe;
    Thread thread;
    ASSERT_TRUE(thread.Run(&AnswerNiceOnRequest, &probe, 0, -1));
    EXPECT_EQ(AskNice(probe), base);
    // Lowering needs no privilege; raising again does.
    thread.SetPriority(1);
    // For a base of 0 this is 10: a running thread gets no start class, as with an explicit stack.
    EXPECT_EQ(AskNice(probe), 19 - (19 - base) / 2);
    thread.SetPriority(0);
    EXPECT_EQ(AskNice(probe), 19);
    if (geteuid() == 0)
    {
        thread.SetPriority(2);
        EXPECT_EQ(AskNice(probe), base);
        thread.SetPriority(4);
        EXPECT_EQ(AskNice(probe), -20);
    }
    // Set before the signal: otherwise the body could wake, see false, answer and wait again, and
    // the join would never end.
    probe.stop.store(true);
    probe.request.Signal();
    thread.WaitForExit(true);
}

TEST(Semaphore, CountsSignalsAndResets)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());

    semaphore.Signal();
    semaphore.Signal(2);
    semaphore.Reset();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

namespace
{
// The count of rounds needs no atomic: the ponger changes it between its wait for ping and its
// signal of pong, and the test reads it only after the wait for pong.
struct PingPong
{
    Semaphore ping;
    Semaphore pong;
    int rounds = 0;
};

void* Ponger(void* data)
{
    PingPong* p = static_cast<PingPong*>(data);
    // Must match the number of rounds in the test, or one side would wait for a signal that never
    // comes.
    for (int i = 0; i < 1000; ++i)
    {
        p->ping.WaitForSignal();
        ++p->rounds;
        p->pong.Signal();
    }
    return nullptr;
}
} // namespace

TEST(Semaphore, WakesAWaiterOnAnotherThread)
{
    PingPong p;
    Thread thread;
    ASSERT_TRUE(thread.Run(&Ponger, &p, 0, -1));
    for (int i = 0; i < 1000; ++i)
    {
        p.ping.Signal();
        p.pong.WaitForSignal();
        ASSERT_EQ(p.rounds, i + 1);
    }
    thread.WaitForExit(false);
}

// A zero sleep yields instead of sleeping: it never blocks, so the
// thread's voluntary context switches stay put (a timed sleep of zero is
// padded by the timer slack and counts one each).
TEST(ThreadSleep, ZeroYieldsWithoutSleeping)
{
    rusage before{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &before), 0);
    const int kCalls = 50;
    for (int i = 0; i < kCalls; ++i)
        ThreadSleep(0.0);
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_THREAD, &after), 0);
    // Up to 24 switches from other causes are tolerated; 50 real sleeps would exceed that.
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, kCalls / 2);
}

TEST(ThreadSleep, SleepsAtLeastTheFractionAsked)
{
    ThreadSleep(0.0);
    ThreadSleep(-1.0);
    auto start = std::chrono::steady_clock::now();
    ThreadSleep(0.02);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Allows a tenth of a millisecond below the 20 ms asked for.
    EXPECT_GE(elapsed, 0.0199);
}
