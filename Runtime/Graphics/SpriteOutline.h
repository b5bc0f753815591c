#pragma once
// Pieces of a sprite's physics outline: the sprite's pixel rectangle inside
// its texture, and the boundary path of a sprite mesh.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

// The rectangle's pixel corners [x0, x1) x [y0, y1), clipped to the texture
// (written in any case). True when the rectangle is outside the texture:
// negative corners, more than a pixel past an edge, or an empty or negative
// size.
bool GetSpritePixelRect(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1);

// The boundary edges of a triangle mesh (edges used by one triangle only)
// chained into a path of their first vertices' positions. Only whole
// triangles are read, and triangles naming a vertex past vertexCount are
// skipped. positions points at the first vertex's x, y floats, stride bytes
// apart.
void GetMeshOutline(const uint16_t* indices, size_t indexCount, const uint8_t* positions, size_t stride,
                    size_t vertexCount, dynamic_array<Vector2f>& path);
