#pragma once
// A cache keyed by a spatial cell and a direction class: the particle
// collision code stores per-voxel plane data here. Cells are four times
// taller in y than in x and z.

#include <cstdint>

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector3.h"

// Keys that are already hashes: the bucket hash is the key's high 32 bits.
struct UInt64HighBitsHashFunc
{
    uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
};

// 64-bit keys of the type registry: the low 32 bits of key * 1419247029.
struct UInt64MultiplyHashFunc
{
    uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key * 1419247029ull); }
};
typedef HashMap<uint64_t, uint64_t, UInt64MultiplyHashFunc> UInt64ToUInt64Map;

class CellDirectionCache
{
public:
    explicit CellDirectionCache(MemLabelId label = kMemHashMap) : m_Map(label) {}

    // Inserts or overwrites the values of the cell and direction class.
    bool Store(const Vector3f& position, const Vector3f& direction, const Vector3f& a, const Vector3f& b, int32_t c,
               int32_t d, float cellSize);
    bool Lookup(const Vector3f& position, const Vector3f& direction, Vector3f& a, Vector3f& b, int32_t& c, int32_t& d,
                float cellSize) const;

    // CityHash64 of the three int32 cell indices, XOR the direction class
    // (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z by the largest component).
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize);
    static int DirectionClass(const Vector3f& direction);

    int32_t size() const { return m_Map.size(); }

private:
    struct Entry
    {
        Vector3f a;
        Vector3f b;
        int32_t c;
        int32_t d;
    };

    HashMap<uint64_t, Entry, UInt64HighBitsHashFunc> m_Map;
};
