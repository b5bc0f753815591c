#include "Runtime/Allocator/BaseAllocator.h"

static std::atomic<int32_t> s_AllocatorIdentifierCounter{0};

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

void BaseAllocator::UpdatePeak()
{
    size_t allocated = m_AllocatedBytes.load(std::memory_order_relaxed);
    if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
        m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
}

void BaseAllocator::AddAllocation(size_t allocated, size_t overhead, size_t reserved)
{
    AddToStat(m_AllocatedBytes, ptrdiff_t(allocated));
    AddToStat(m_OverheadBytes, ptrdiff_t(overhead));
    AddToStat(m_ReservedBytes, ptrdiff_t(reserved));
    m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    UpdatePeak();
}

void BaseAllocator::RemoveAllocation(size_t allocated, size_t overhead, size_t reserved)
{
    AddToStat(m_AllocatedBytes, -ptrdiff_t(allocated));
    AddToStat(m_OverheadBytes, -ptrdiff_t(overhead));
    AddToStat(m_ReservedBytes, -ptrdiff_t(reserved));
    m_AllocationCount.store(m_AllocationCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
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
