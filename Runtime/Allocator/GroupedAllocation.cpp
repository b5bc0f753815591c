/*
 * Works in two passes: AddArray only records offsets and running totals in the builder, then
 * AllocateAll makes the block and stores each array's address in its receiving pointer. Init has
 * to come first, as it resets the totals.
 */
#include "Runtime/Allocator/GroupedAllocation.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace GroupedAllocation
{
static size_t AlignUp(size_t x, size_t a) { return (x + a - 1) & ~(a - 1); }

void Init(Builder& builder)
{
    builder.totalSize = 0;
    builder.entryCount = 0;
    builder.alignment = 4;
}

int AddArray(Builder& builder, void* target, int parent, size_t elementSize, size_t count, size_t alignment, size_t copyLength)
{
    if (builder.entryCount >= kMaxEntries || parent >= builder.entryCount || parent < -1)
    {
        ErrorString("GroupedAllocation: too many arrays or a parent that is not an earlier array.");
        return -1;
    }
    if (alignment == 0 || (alignment & (alignment - 1)))
        alignment = 4;
    Entry& e = builder.entries[builder.entryCount];
    e.target = reinterpret_cast<uintptr_t>(target);
    e.parent = parent;
    e.copyLength = copyLength;
    // With 10 bytes used and alignment 8, the array starts at 16; three 12-byte elements bring the
    // total to 52.
    e.offset = AlignUp(builder.totalSize, alignment);
    builder.totalSize = e.offset + elementSize * count;
    // For powers of two this gives the larger one: 4 and 16 yield (3 | 15) + 1 = 16.
    builder.alignment = ((builder.alignment - 1) | (alignment - 1)) + 1;
    return builder.entryCount++;
}

void AlignNextTo64(Builder& builder)
{
    builder.totalSize = AlignUp(builder.totalSize, 64);
    if (builder.alignment < 64)
        builder.alignment = 64;
}

void* AllocateAll(Builder& builder, MemLabelId label)
{
    char* block = static_cast<char*>(AllocateWithLabel(builder.totalSize, builder.alignment, label, kAllocateOptionNone, "", __LINE__));
    if (!block)
        return nullptr;
    // Parents come before children, so a parent's contents are already copied when a child's slot
    // inside it is read. A child with a copy length needs such a copied parent, or its slot holds
    // no valid old pointer.
    for (int i = 0; i < builder.entryCount; ++i)
    {
        const Entry& e = builder.entries[i];
        void** slot = e.parent < 0 ? reinterpret_cast<void**>(e.target)
                                   : reinterpret_cast<void**>(block + builder.entries[e.parent].offset + e.target);
        char* array = block + e.offset;
        if (e.copyLength && *slot)
            memcpy(array, *slot, e.copyLength);
        *slot = array;
    }
    return block;
}
} // namespace GroupedAllocation
