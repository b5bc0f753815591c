#pragma once
// Large pages for append-only per-frame buffers, all freed at once. Pages may
// be taken from several job threads at the same time.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class PageAllocator
{
public:
    enum
    {
        kMaxPages = 8192,
        kDefaultPageSize = 32 * 1024
    };

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void* AllocatePage(size_t size);
    void FreeAllPages();
    void Destroy() { FreeAllPages(); }
    int GetPageCount() const { return m_PageCount.load(std::memory_order_acquire); }

private:
    MemLabelId PageLabel() const;

    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};

struct LinearPageBuffer
{
    char* page;
    int32_t usedBytes;
    int32_t pageSize;
    PageAllocator* allocator;

    LinearPageBuffer() : page(nullptr), usedBytes(0), pageSize(0), allocator(nullptr) {}
    // Takes a first page of 32 KB at once.
    explicit LinearPageBuffer(PageAllocator& pageAllocator);
    void Init(PageAllocator& pageAllocator);
    // A new current page of the given size; the old one lives until the
    // allocator frees all pages.
    void StartNewPage(size_t size);
    // Appends size bytes (16-byte aligned), starting a page of
    // max(32 KB, size) when the current one is full; null when no page.
    void* Append(size_t size);
};
