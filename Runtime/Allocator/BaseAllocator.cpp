/*
 * Numbers each allocator, zeroes its statistics and supplies a default ownership-checked free
 * built on the virtual Contains and Deallocate, along with the console output helper.
 */
#include "Runtime/Allocator/BaseAllocator.h"

static std::atomic<int32_t> s_AllocatorIdentifierCounter{0};

// fetch_add returns the value before the increment, so the first allocator constructed gets
// identifier 1.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_AllocatorIdentifierCounter.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_AllocationCount(0)
    , m_AllocatedBytes(0)
    , m_ReservedBytes(0)
    , m_PeakAllocatedBytes(0)
    , m_OverheadBytes(0)
{
}

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

#include <cstdarg>

#include "Runtime/Allocator/AllocatorConsole.h"
#include "Runtime/Logging/LogAssert.h"

void AllocatorConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintAtLevel(kConsolePrintLevel, format, args);
    va_end(args);
}
