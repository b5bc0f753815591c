#pragma once
// Lays out several arrays (and headers linked to each other) in one
// allocation, so that a job's input is a single block with one label and one
// free.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

namespace GroupedAllocation
{
enum { kMaxEntries = 32 };

struct Entry
{
    uintptr_t target;  // address of the receiving pointer, or its offset inside the parent's array
    int32_t parent;    // -1: target is an absolute address
    size_t copyLength; // bytes of old contents to copy into the array, 0 = none
    size_t offset;     // of the array inside the block
};

struct Builder
{
    size_t totalSize;
    int entryCount;
    size_t alignment;
    Entry entries[kMaxEntries];
};

void Init(Builder& builder);
// Adds an array of count elements; its address goes to *target (parent -1)
// or to the pointer at byte offset target inside array number parent. A
// non-zero copy length copies that many bytes from the pointer's old value.
// Answers the entry index, or -1 (logged) when the builder is full or the
// parent is not an earlier entry.
int AddArray(Builder& builder, void* target, int parent, size_t elementSize, size_t count, size_t alignment, size_t copyLength = 0);
// The next array starts on a new 64-byte line.
void AlignNextTo64(Builder& builder);
// One allocation for everything; the caller frees it with the same label.
void* AllocateAll(Builder& builder, MemLabelId label);
}
