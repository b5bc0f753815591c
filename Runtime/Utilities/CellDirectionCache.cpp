/*
 * Caches values under a 64-bit key computed from the cell that holds a position and the dominant
 * axis of a direction. Store and Lookup build the key the same way, so they must be given the same
 * cell size to meet.
 */
#include "Runtime/Utilities/CellDirectionCache.h"

#include <cmath>

#include "Runtime/Utilities/CityHash.h"

namespace
{
// Floor to int32 with out-of-range and NaN inputs pinned, so that far-away
// or invalid positions still give a defined cell.
int32_t CellIndex(float v)
{
    float f = std::floor(v);
    if (!(f == f))
        return 0;
    // This is the largest float below 2^31; clamping first matters because casting an out-of-range
    // float is undefined.
    if (f >= 2147483520.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}
} // namespace

int CellDirectionCache::DirectionClass(const Vector3f& dir)
{
    float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
    // Ties prefer x, then y; a zero vector therefore lands in class 1.
    if (ax >= ay && ax >= az)
        return dir.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return dir.y > 0.0f ? 2 : 3;
    return dir.z > 0.0f ? 4 : 5;
}

uint64_t CellDirectionCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // With cell size 1, position (2.5, 9, -0.5) gives cell (2, 2, -1).
    int32_t cell[3] = {CellIndex(position.x / cellSize), CellIndex(position.y / (4.0f * cellSize)),
                       CellIndex(position.z / cellSize)};
    return CityHash64(cell, sizeof(cell)) ^ static_cast<uint64_t>(DirectionClass(direction));
}

bool CellDirectionCache::Store(const Vector3f& position, const Vector3f& direction, const Vector3f& a,
                               const Vector3f& b, int32_t c, int32_t d, float cellSize)
{
    Entry& e = m_Map[ComputeKey(position, direction, cellSize)];
    e.a = a;
    e.b = b;
    e.c = c;
    e.d = d;
    return true;
}

bool CellDirectionCache::Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& a, Vector3f& b,
                                int32_t& c, int32_t& d, float cellSize) const
{
    auto it = m_Map.find(ComputeKey(position, direction, cellSize));
    // On a miss the output arguments keep their previous contents.
    if (it == m_Map.end())
        return false;
    a = it->value.a;
    b = it->value.b;
    c = it->value.c;
    d = it->value.d;
    return true;
}
