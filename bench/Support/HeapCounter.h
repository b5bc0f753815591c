#pragma once
// The C heap calls of the whole process, for benchmarks that claim a steady
// state without allocations: the executable that links HeapCounter.cpp
// takes malloc's place (the engine's allocators take their blocks there
// too).

#include <cstdint>

uint64_t HeapAllocationCalls();
