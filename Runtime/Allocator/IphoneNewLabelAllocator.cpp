/*
 * Passes requests to the system heap and keeps each live address in a bitmap, which decides
 * ownership. A block is recorded after it is obtained and removed before it is released, and a
 * pointer that isn't recorded is never handed to free or realloc.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

bool IphoneNewLabelAllocator::Record(void* p)
{
    AllocationBitmap::Held h = m_Bitmap.LockStripe(p);
    bool ok = m_Bitmap.InsertLocked(*h.stripe, p);
    AllocationBitmap::UnlockStripe(h);
    return ok;
}

bool IphoneNewLabelAllocator::Unrecord(void* p)
{
    AllocationBitmap::Held h = m_Bitmap.LockStripe(p);
    bool owned = m_Bitmap.RemoveLocked(*h.stripe, p);
    AllocationBitmap::UnlockStripe(h);
    return owned;
}

// malloc already aligns to max_align_t (16 bytes on 64-bit glibc); only
// larger alignments need posix_memalign, which costs far more.
static void* SystemAllocate(size_t size, int align)
{
    if (size_t(align) > alignof(std::max_align_t))
    {
        void* p = nullptr;
        return posix_memalign(&p, size_t(align), size) == 0 ? p : nullptr;
    }
    return malloc(size);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    void* p = SystemAllocate(size, align);
    // An unrecorded block could never be freed through this allocator, so a failed record fails
    // the allocation.
    if (p && !Record(p))
    {
        free(p);
        return nullptr;
    }
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    // Removal comes before realloc: once the old block is released, another thread may receive and
    // record the same address, and a late removal would erase that entry.
    if (!Unrecord(p))
        return nullptr;
    void* n;
    if (size != 0 && size_t(align) > alignof(std::max_align_t))
    {
        n = SystemAllocate(size, align);
        if (n)
        {
            // realloc can't keep a larger alignment, so the block is moved by hand. The usable
            // size can exceed the original request, hence the limit to the new size.
            size_t old = malloc_usable_size(p);
            memcpy(n, p, old < size ? old : size);
            free(p);
        }
    }
    else
    {
        n = realloc(p, size);
        if (size == 0)
            return nullptr; // the block is gone either way
    }
    if (!n)
    {
        Record(p); // the old block stays valid
        return nullptr;
    }
    if (!Record(n))
    {
        free(n);
        return nullptr;
    }
    return n;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    // Of two attempts to free the same live block, only the one that removes the record goes on to
    // free.
    if (!Unrecord(p))
        return false;
    free(p);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    return p && m_Bitmap.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    // The usable size is only asked for blocks this allocator handed out.
    return Contains(p) ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
