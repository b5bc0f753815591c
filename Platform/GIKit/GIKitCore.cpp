/*
 * Implements the kit's allocation and log entry points over two process-wide atomic pointers, the
 * installed allocator and the log handler, each with a fallback when null. ReadAll builds on them
 * to collect the rest of a stream in one kit allocation.
 */
#include "Platform/GIKit/GIKitCore.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace Geo
{
namespace
{
AnsiAllocator s_Default;
std::atomic<IGeoAllocator*> s_Allocator{nullptr};
std::atomic<KitLogHandler> s_Log{nullptr};
}

// The caller releases the result with KitFree. An empty stream gives a non-null block and length
// 0; null means an allocation failed, and *length is then not written.
void* IGeoInputStream::ReadAll(size_t* length)
{
    // Reads in pieces into a growing allocation until a read comes back short.
    size_t size = 0, capacity = 0;
    uint8_t* data = nullptr;
    for (;;)
    {
        if (size == capacity)
        {
            const size_t grown = capacity ? capacity * 2 : 4096;
            uint8_t* bigger = static_cast<uint8_t*>(KitAlloc(grown, 16, "ReadAll"));
            if (bigger == nullptr)
            {
                KitFree(data, "ReadAll");
                return nullptr;
            }
            for (size_t i = 0; i < size; ++i)
                bigger[i] = data[i];
            KitFree(data, "ReadAll");
            data = bigger;
            capacity = grown;
        }
        if (Read(data + size, 1, 1) != 1)
            break;
        ++size;
    }
    if (length)
        *length = size;
    return data;
}

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    // posix_memalign may answer null for size 0, which callers would take for a failure.
    if (size == 0)
        size = 1;
    // posix_memalign demands at least pointer alignment, so a request for 4 is raised.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void AnsiAllocator::Free(void* pointer, const char*)
{
    std::free(pointer);
}

// KitFree uses the allocator installed at that moment, so switch only while no kit allocations are
// live.
void SetGlobalAllocator(IGeoAllocator* allocator)
{
    s_Allocator.store(allocator);
}

IGeoAllocator* GetGlobalAllocator()
{
    IGeoAllocator* a = s_Allocator.load();
    return a ? a : &s_Default;
}

void* KitAlloc(size_t size, size_t alignment, const char* note)
{
    return GetGlobalAllocator()->Allocate(size, alignment, note);
}

void KitFree(void* pointer, const char* note)
{
    if (pointer)
        GetGlobalAllocator()->Free(pointer, note);
}

void SetLogHandler(KitLogHandler handler)
{
    s_Log.store(handler);
}

void KitLog(int type, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (KitLogHandler h = s_Log.load())
        h(type, buffer);
    else
        fprintf(stderr, "%s\n", buffer);
}
}
