#include "Runtime/Allocator/PageAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_Label(label)
    , m_Name(name)
    , m_Pages()
    , m_PageCount(0)
{
}

// Pages are taken on job threads and all freed on another thread: a
// thread's own temporary stack ("TempAlloc") cannot take back a page another
// thread's stack handed out, so such pages come from the temporary
// allocator every thread may free into.
MemLabelId PageAllocator::PageLabel() const
{
    return MemoryManager::GetCrossThreadLabel(m_Label);
}

PageAllocator::~PageAllocator()
{
    FreeAllPages();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // A number is only taken while one is free, so the count never passes
    // the table size, even under refused requests from many threads.
    int32_t index = m_PageCount.load(std::memory_order_relaxed);
    do
    {
        if (index >= kMaxPages)
        {
            core::string maximum = FormatBytes(int64_t(kMaxPages) * kDefaultPageSize);
            core::string message = FormatString("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name ? m_Name : "", maximum.c_str());
            LogMessage(message.c_str(), 0, "", __LINE__, kLogModeFatal, 0, 0, nullptr);
            return nullptr;
        }
    } while (!m_PageCount.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    void* page = AllocateWithLabel(size, 64, PageLabel(), kAllocateOptionNone, "", __LINE__);
    m_Pages[index] = page;
    return page;
}

void PageAllocator::FreeAllPages()
{
    int32_t count = m_PageCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
    {
        FreeWithLabel(m_Pages[i], PageLabel());
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_release);
}

LinearPageBuffer::LinearPageBuffer(PageAllocator& pageAllocator)
    : LinearPageBuffer()
{
    Init(pageAllocator);
}

void LinearPageBuffer::Init(PageAllocator& pageAllocator)
{
    page = nullptr;
    usedBytes = 0;
    pageSize = 0;
    allocator = &pageAllocator;
    StartNewPage(PageAllocator::kDefaultPageSize);
}

void LinearPageBuffer::StartNewPage(size_t size)
{
    usedBytes = 0;
    page = allocator ? static_cast<char*>(allocator->AllocatePage(size)) : nullptr;
    pageSize = page ? int32_t(size) : 0;
}

void* LinearPageBuffer::Append(size_t size)
{
    size_t start = (size_t(usedBytes) + 15) & ~size_t(15);
    if (!page || start + size > size_t(pageSize))
    {
        StartNewPage(size > PageAllocator::kDefaultPageSize ? size : size_t(PageAllocator::kDefaultPageSize));
        if (!page)
            return nullptr;
        start = 0;
    }
    usedBytes = int32_t(start + size);
    return page + start;
}
