/*
 * Turns a sprite's float rectangle into whole texture pixels, and a triangle mesh into a path of
 * boundary points. The two functions are independent and hand their results back through the
 * caller's references. The rectangle is rounded outwards and then clipped, while the path comes
 * from counting the triangles that share an edge and sorting the edges counted once end to start.
 */
#include "Runtime/Graphics/SpriteOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// A stored coordinate as an int: beyond +-2^30 (past any texture) it
// saturates there, and not-a-number reads as 0, so that it converts without
// an overflow; such a rectangle is outside in any case.
int PixelCoordinate(double value)
{
    const double kLimit = 1073741824.0;
    return value == value ? (int)std::clamp(value, -kLimit, kLimit) : 0;
}
}

bool GetSpritePixelRect(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1)
{
    x0 = PixelCoordinate(std::floor(rect.x));
    y0 = PixelCoordinate(std::floor(rect.y));
    const int right = PixelCoordinate(std::ceil((double)rect.x + rect.width));
    const int top = PixelCoordinate(std::ceil((double)rect.y + rect.height));
    x1 = right < textureWidth ? right : textureWidth;
    y1 = top < textureHeight ? top : textureHeight;
    // A negative or empty size would give a negative pixel count downstream.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f) || !std::isfinite(rect.x) || !std::isfinite(rect.y) ||
        !std::isfinite(rect.width) || !std::isfinite(rect.height) || x1 <= x0 || y1 <= y0)
        return true;
    // Tests the unclipped right and top, since x1 and y1 are already cut to the texture. One pixel
    // of excess is tolerated: with a width of 64, a right edge of 65 passes and x1 becomes 64,
    // while 66 counts as outside.
    return x0 < 0 || y0 < 0 || right > textureWidth + 1 || top > textureHeight + 1;
}

namespace
{
uint32_t EdgeKey(uint16_t a, uint16_t b)
{
    return a < b ? ((uint32_t)a << 16 | b) : ((uint32_t)b << 16 | a);
}

struct EdgeCount
{
    uint16_t first, second;
    int count;
};
}

void GetMeshOutline(const uint16_t* indices, size_t indexCount, const uint8_t* positions, size_t stride,
                    size_t vertexCount, dynamic_array<Vector2f>& path)
{
    path.clear();
    if (!indices || !positions)
        return;
    // Edges in the order they were first met, counted by unordered pair.
    std::vector<EdgeCount> edges;
    std::unordered_map<uint32_t, size_t> byKey;
    const size_t whole = indexCount - indexCount % 3;
    for (size_t i = 0; i < whole; i += 3)
    {
        const uint16_t v[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
            continue;
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = v[e], b = v[(e + 1) % 3];
            // The map holds an edge's position in edges, so a second triangle raises the count of
            // the existing entry and the direction of the first use is kept.
            auto found = byKey.emplace(EdgeKey(a, b), edges.size());
            if (found.second)
                edges.push_back({a, b, 1});
            else
                ++edges[found.first->second].count;
        }
    }
    std::vector<std::pair<uint16_t, uint16_t> > boundary;
    for (const EdgeCount& edge : edges)
        if (edge.count == 1)
            boundary.emplace_back(edge.first, edge.second);
    // Moves the edge that starts where the previous one ends into place i. Triangles 0,1,3 and
    // 1,2,3 leave 0-1, 3-0, 1-2, 2-3, which become 0-1, 1-2, 2-3, 3-0. If nothing continues the
    // chain, the edge already at i starts a new run.
    for (size_t i = 1; i < boundary.size(); ++i)
        for (size_t j = i; j < boundary.size(); ++j)
            if (boundary[j].first == boundary[i - 1].second)
            {
                std::swap(boundary[i], boundary[j]);
                break;
            }
    path.resize_uninitialized(boundary.size());
    for (size_t i = 0; i < boundary.size(); ++i)
    {
        float xy[2];
        std::memcpy(xy, positions + (size_t)boundary[i].first * stride, sizeof(xy));
        path[i] = Vector2f(xy[0], xy[1]);
    }
}
