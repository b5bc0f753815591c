#pragma once
// Large pages for big, long-lived blocks that are read at random (the
// instance-id map's buckets): with 4 KB pages nearly every lookup in a block
// of megabytes also misses the address-translation cache.

#include <cstddef>

// The large page size: advice covers the whole large pages inside a block.
constexpr size_t kHugePageBytes = 2 * 1024 * 1024;

// The smallest block that is given large pages: a smaller one gains little
// and would hold a large page of resident memory for a few pages of data.
constexpr size_t kHugePageAdviceMinBytes = 4 * 1024 * 1024;

// Asks the system to back the large-page-aligned interior of [p, p + size)
// with large pages. Only memory not touched yet is affected at once, so it
// is called right after the block is allocated and before it is written.
// Blocks smaller than kHugePageAdviceMinBytes, and systems without large
// pages, are left as they are; the block works the same either way.
void AdviseHugePages(void* p, size_t size);
