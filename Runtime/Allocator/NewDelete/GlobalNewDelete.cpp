// Global operator new and delete: label "NewDelete", 16-byte alignment.
//
// Kept apart from the memory manager so that a build of the engine as
// shared objects can link these into each executable, where they replace
// the library's and the sanitizer runtime's own for the whole process.
#include "Runtime/Allocator/MemoryMacros.h"

#include <new>

static void* NewWithLabel(size_t size, size_t align, const char* site)
{
    void* p = AllocateWithLabel(size, align, kMemNewDelete, kAllocateOptionNone, site, 0);
    if (!p)
        throw std::bad_alloc(); // the failure is already reported; new never answers null
    return p;
}

static void* NewNoThrow(size_t size, size_t align, const char* site) noexcept
{
    return AllocateWithLabel(size, align, kMemNewDelete, kAllocateOptionNone, site, 0);
}

void* operator new(size_t size) { return NewWithLabel(size ? size : 4, 16, "Overloaded New"); }
void* operator new[](size_t size) { return NewWithLabel(size ? size : 4, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewNoThrow(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t a) { return NewWithLabel(size ? size : 4, size_t(a), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t a) { return NewWithLabel(size ? size : 4, size_t(a), "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return NewNoThrow(size, size_t(a), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return NewNoThrow(size, size_t(a), "Overloaded New[]"); }

void operator delete(void* p) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabelNoThrow(p, kMemNewDelete); }
