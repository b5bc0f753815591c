#pragma once
// Triangle strips as triangle lists: windows of three indices, the odd ones
// with their first two swapped, degenerate windows (a repeated index) left out.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count);
uint32_t CountTrianglesInStrip(const uint32_t* indices, uint32_t count);
void DestripInto(const uint16_t* indices, uint32_t count, uint32_t* out);
void DestripInto(const uint32_t* indices, uint32_t count, uint32_t* out);
void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
