#pragma once
// Two-level segregated fit heap over one block of memory: O(1) allocation and
// free with bounded fragmentation. 32 second-level subdivisions per power of
// two, 25 first-level classes, 8-byte granule, an 8-byte header per block and
// the control structure at the start of the managed memory.

#include <cstddef>

namespace tlsf
{
typedef void* Control;
typedef void (*Walker)(void* ptr, size_t size, int used, void* user);

// Smallest memory block Create accepts (control structure, pool sentinels and
// one minimum block).
size_t MinimumPoolSize();

// Builds a heap inside [mem, mem + bytes); null (with a console message) when
// the block is too small or too large.
Control Create(void* mem, size_t bytes);
void* Memalign(Control control, size_t align, size_t size);
// Keeps ptr in place when it satisfies align and its block is large enough or
// can take in the following free block; otherwise allocates, copies the
// smaller of the old block size and size, and frees ptr. Null allocates;
// size 0 frees and answers null. Null on failure, ptr then stays valid.
void* ReallocAligned(Control control, void* ptr, size_t align, size_t size);
void Free(Control control, void* ptr);
size_t BlockSize(const void* ptr);
// 0 when the free lists and bitmaps agree, a negative count of faults otherwise.
int Check(Control control);
// Visits every block of the heap's memory in address order.
void WalkPool(Control control, Walker walker, void* user);
}
