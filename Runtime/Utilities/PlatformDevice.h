#pragma once
// Device queries answered from this machine: operating-system version,
// physical memory, memory budget, processor count and device kind.

#include <cstdint>

#include "Runtime/Containers/String.h"

// The operating system's version text (the kernel release).
const char* GetSystemVersion();
// The version text read as "%d.%d.%d": major * 10000 + minor * 100 + patch
// (missing parts count 0); computed once.
int GetOSVersionNumber();
int ParseOSVersionNumber(const char* text);

// Physical memory in MB (0 when it cannot be read); computed once.
int GetPhysicalMemoryMB();
// The physical memory rounded up to a power of two, divided by 4.
int GetMemoryBudgetMB();
int MemoryBudgetFromPhysicalMB(int physicalMB);

// Processors the process may run on (its affinity set, at least 1), read
// now; GetProcessorCount reads it once and keeps it.
int CountUsableProcessors();
int GetProcessorCount();

// The machine's model name ("" when unknown) and whether it names an iPhone.
core::string GetDeviceModel();
bool IsDeviceIPhone();

class Semaphore;

// The platform's semaphore for the engine's threads, a holder of the engine's
// Semaphore: Create makes one with count 0 (label "Thread"), Destroy releases
// it and clears the handle, Reset replaces it by a fresh one.
class PlatformSemaphore
{
public:
    PlatformSemaphore() : m_Handle(nullptr) {}
    ~PlatformSemaphore() { Destroy(); }

    void Create();
    void Destroy();
    void WaitForSignal();
    void Signal();
    void Reset();
    bool IsCreated() const { return m_Handle != nullptr; }

private:
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    Semaphore* m_Handle;
};
