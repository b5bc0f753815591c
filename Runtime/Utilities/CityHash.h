#pragma once
// CityHash version 1.1, the unseeded 64-bit function, for 64-bit keys of
// small records.

#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t length);
