#pragma once
// Counts of what a benchmark's steady state takes from the heaps: the C
// heap calls of the whole process (the executable that links
// HeapCounter.cpp takes malloc's place) and the live allocations of the
// engine's own allocators.

#include <cstdint>

uint64_t HeapAllocationCalls();
int64_t EngineLiveAllocations();
