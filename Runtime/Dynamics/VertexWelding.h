#pragma once
// Removes duplicate vertex positions from a position array in place and
// rewrites a triangle index array to match, before a concave collision mesh
// is cooked.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

// True when at least one duplicate was removed (positions shrunk, indices
// rewritten); false when all positions were distinct (remap then maps each
// vertex to itself) and also when an index is not below the vertex count, in
// which case every array is left as it was.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap);
