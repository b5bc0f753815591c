/*
 * Turns triangle strips into lists for 16-bit and 32-bit indices, always writing 32-bit ones.
 * Counting and writing skip the same degenerate windows, so the count gives the exact room the
 * writer needs: three indices per triangle.
 */
#include "Runtime/Graphics/Mesh/MeshStrips.h"

namespace
{
template<class T>
uint32_t Count(const T* indices, uint32_t count)
{
    if (count < 3)
        return 0;
    uint32_t triangles = 0;
    for (uint32_t j = 0; j + 3 <= count; ++j)
        if (indices[j] != indices[j + 1] && indices[j + 1] != indices[j + 2] && indices[j] != indices[j + 2])
            ++triangles;
    return triangles;
}

// The caller provides the room. Winding follows the window's position, not the triangles written,
// so skipped windows still flip it: 0 1 2 2 3 4 gives 0 1 2 and 3 2 4.
template<class T>
void Destrip(const T* indices, uint32_t count, uint32_t* out)
{
    for (uint32_t j = 0; j + 3 <= count; ++j)
    {
        const uint32_t a = indices[j], b = indices[j + 1], c = indices[j + 2];
        if (a == b || b == c || a == c)
            continue;
        *out++ = (j & 1) ? b : a;
        *out++ = (j & 1) ? a : b;
        *out++ = c;
    }
}

template<class T>
void Append(const T* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    const size_t start = out.size();
    // Growing may move the storage, so the write pointer is taken afterwards, and the indices must
    // not point into the output array.
    out.resize_uninitialized(start + (size_t)Count(indices, count) * 3);
    Destrip(indices, count, out.data() + start);
}
} // namespace

uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count) { return Count(indices, count); }
uint32_t CountTrianglesInStrip(const uint32_t* indices, uint32_t count) { return Count(indices, count); }
void DestripInto(const uint16_t* indices, uint32_t count, uint32_t* out) { Destrip(indices, count, out); }
void DestripInto(const uint32_t* indices, uint32_t count, uint32_t* out) { Destrip(indices, count, out); }
void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    Append(indices, count, out);
}
void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    Append(indices, count, out);
}
