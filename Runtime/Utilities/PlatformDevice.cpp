/*
 * Answers questions about the machine and wraps the engine's semaphore. The version text and the
 * device model come from the shell's callbacks first, and from the operating system when a
 * callback is missing or returns null. The parsed version, physical memory, processor count and
 * iPhone test are kept in function-local statics, so the first call fixes the answer and a shell
 * has to be installed before it.
 */
#include "Runtime/Utilities/PlatformDevice.h"

#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/Word.h"

const char* GetSystemVersion()
{
    // The shell's answer when one is installed, else the kernel release.
    const ShellInterface& shell = GetShellInterface();
    if (const char* version = shell.getSystemVersion ? shell.getSystemVersion() : nullptr)
        return version;
    // Zero-filled, so a failed uname leaves an empty string; static, so the returned pointer
    // outlives the call.
    static char release[sizeof(utsname().release)] = {};
    static bool read = [] {
        struct utsname u;
        if (uname(&u) == 0)
            snprintf(release, sizeof(release), "%s", u.release);
        return true;
    }();
    (void)read;
    return release;
}

int ParseOSVersionNumber(const char* text)
{
    int major = 0, minor = 0, patch = 0;
    // Text after the third number is ignored: "6.8.0-45" gives 6 * 10000 + 8 * 100 + 0 = 60800.
    // Empty text makes sscanf return EOF, which also ends in 0.
    if (text == nullptr || sscanf(text, "%d.%d.%d\n", &major, &minor, &patch) < 1)
        return 0;
    return major * 10000 + minor * 100 + patch;
}

int GetOSVersionNumber()
{
    static const int version = ParseOSVersionNumber(GetSystemVersion());
    return version;
}

namespace
{
int QueryPhysicalMemoryMB()
{
    struct sysinfo info;
    // totalram counts units of mem_unit bytes, so the product is taken in 64 bits before the
    // division.
    if (sysinfo(&info) == 0 && info.totalram > 0)
        return static_cast<int>(static_cast<uint64_t>(info.totalram) * info.mem_unit / 1048576u);
    // The page statistics as the fallback.
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<int>(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1048576u);
    return 0;
}
} // namespace

int GetPhysicalMemoryMB()
{
    static const int mb = QueryPhysicalMemoryMB();
    return mb;
}

int MemoryBudgetFromPhysicalMB(int physicalMB)
{
    if (physicalMB <= 0)
        return 0;
    // For 6000 MB p doubles up to 8192 and the budget is 2048; 8192 MB gives the same.
    uint64_t p = 1;
    while (p < static_cast<uint64_t>(physicalMB))
        p <<= 1;
    return static_cast<int>(p / 4);
}

int GetMemoryBudgetMB()
{
    return MemoryBudgetFromPhysicalMB(GetPhysicalMemoryMB());
}

int CountUsableProcessors()
{
    // The processors this process may run on: a process pinned to a few
    // (taskset, a container's cpuset) sizes its thread pools to those.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int usable = CPU_COUNT(&set);
        if (usable > 0)
            return usable;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int GetProcessorCount()
{
    static const int count = CountUsableProcessors();
    return count;
}

core::string GetDeviceModel()
{
    // The shell's hardware model when one is installed, else the machine's
    // product name.
    const ShellInterface& shell = GetShellInterface();
    if (const char* model = shell.getDeviceModel ? shell.getDeviceModel() : nullptr)
        return core::string(model);
    char text[256] = {};
    FILE* f = fopen("/sys/class/dmi/id/product_name", "rb");
    if (f == nullptr)
        return core::string();
    size_t n = fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    // fread was given one byte less than the buffer, so n is at most 255 and the terminator fits.
    text[n] = 0;
    return Trim(core::string(text), " \t\r\n");
}

bool IsDeviceIPhone()
{
    static const bool isPhone = BeginsWith(GetDeviceModel().c_str(), "iPhone");
    return isPhone;
}

void PlatformSemaphore::Create()
{
    if (!m_Handle)
        m_Handle = VELMO_NEW(Semaphore, kMemThread);
}

void PlatformSemaphore::Destroy()
{
    if (!m_Handle)
        return;
    VELMO_DELETE(m_Handle, kMemThread);
    m_Handle = nullptr;
}

void PlatformSemaphore::WaitForSignal()
{
    // Without a handle the wait logs and returns at once, so the caller runs on without having
    // been signalled.
    if (!m_Handle)
    {
        ErrorString("PlatformSemaphore::WaitForSignal on a semaphore that was not created");
        return;
    }
    m_Handle->WaitForSignal();
}

void PlatformSemaphore::Signal()
{
    if (m_Handle)
        m_Handle->Signal(1);
}

// Signals not yet consumed are lost with the old semaphore. No thread may be waiting on it, since
// Destroy deletes the object.
void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
