#include "Runtime/Dynamics/VertexWelding.h"

#include <cstring>

namespace
{
uint32_t Bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap)
{
    const size_t n = positions.size();
    // A damaged mesh: an index outside the vertices would read past remap.
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] >= n)
            return false;

    size_t buckets = 1;
    while (buckets < n)
        buckets <<= 1;
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    int32_t* block = new int32_t[buckets + 1 + n];
    int32_t* heads = block;
    int32_t* links = block + buckets + 1;
    for (size_t b = 0; b < buckets + 1; ++b)
        heads[b] = -1;
    remap.resize_uninitialized(n);

    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        uint32_t h = Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z);
        h &= 0x7FFFFFFFu;
        const uint32_t bucket = (h ^ (h >> 12) ^ (h >> 22)) & mask;
        int32_t g = heads[bucket];
        while (g >= 0)
        {
            const Vector3f& q = positions[static_cast<size_t>(g)];
            if (q.x == p.x && q.y == p.y && q.z == p.z)
                break;
            g = links[g];
        }
        if (g >= 0)
        {
            remap[i] = static_cast<uint32_t>(g);
            continue;
        }
        remap[i] = static_cast<uint32_t>(kept);
        positions[kept] = p;
        links[kept] = heads[bucket];
        heads[bucket] = static_cast<int32_t>(kept);
        ++kept;
    }
    delete[] block;
    if (kept == n)
        return false;
    positions.resize_uninitialized(kept);
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = remap[indices[k]];
    return true;
}
