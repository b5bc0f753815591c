#pragma once
// Standard-container allocator that books the file system's maps to the
// "File" memory label.

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"

template<class T>
struct VfsAllocator
{
    typedef T value_type;

    VfsAllocator() = default;
    template<class U>
    VfsAllocator(const VfsAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(AllocateWithLabel(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemFile, 0, "", __LINE__)); }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemFile); }

    template<class U>
    bool operator==(const VfsAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const VfsAllocator<U>&) const { return false; }
};
