/*
 * Fills, resizes and cleans the path list of a 2D polygon. The setters for a whole shape first
 * bring the list to the wanted number of paths through SetPathCount, then write the points, so new
 * paths are created in one place.
 */
#include "Runtime/Geometry/Polygon2D.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
bool IsFiniteBits(float f)
{
    // The exponent bits are all ones just for infinities and NaN, and an integer test holds even
    // when the compiler may assume finite math.
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t n = 0;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        n += m_Paths[i].size();
    return n;
}

void Polygon2D::SetPathCount(size_t count)
{
    if (count <= m_Paths.size())
    {
        m_Paths.resize_initialized(count);
        return;
    }
    m_Paths.reserve(count);
    while (m_Paths.size() < count)
        m_Paths.push_back(MakePath());
}

bool Polygon2D::SetPath(int index, const Path& points)
{
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return false;
    }
    // The copy is complete before the swap, so the points may be the very path being replaced.
    Path copy(m_Paths.get_memory_label());
    copy.assign(points.begin(), points.end());
    m_Paths[index].swap(copy);
    return true;
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    SetPathCount(1);
    Path& path = m_Paths[0];
    // The old storage is released before the path changes its label.
    path.clear_dealloc();
    path.set_memory_label(m_Paths.get_memory_label());
    if (points != nullptr)
        path.assign(points, points + count);
}

void Polygon2D::SetUnitBox()
{
    SetPathCount(1);
    Path& path = m_Paths[0];
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::SetRegularPolygon(int sides, const Vector2f& radius, const Vector2f& center)
{
    Clear();
    SetPathCount(1);
    if (sides < 0)
    {
        ErrorString("A regular polygon needs a side count of zero or more.");
        return;
    }
    Path& path = m_Paths[0];
    path.reserve(static_cast<size_t>(sides));
    const float step = 6.2831855f / static_cast<float>(sides);
    float angle = 0.0f;
    // With 4 sides, radius (1, 1) and center (0, 0) the points are about (0, 1), (-1, 0), (0, -1),
    // (1, 0). Zero sides leave one empty path.
    for (int i = 0; i < sides; ++i)
    {
        path.push_back(Vector2f(center.x - radius.x * std::sin(angle), center.y + radius.y * std::cos(angle)));
        angle += step;
    }
}

void Polygon2D::ZeroNonFinitePoints()
{
    for (size_t p = 0; p < m_Paths.size(); ++p)
        for (size_t i = 0; i < m_Paths[p].size(); ++i)
        {
            Vector2f& v = m_Paths[p][i];
            // One bad coordinate zeroes the whole point, which keeps its place in the path.
            if (!IsFiniteBits(v.x) || !IsFiniteBits(v.y))
                v = Vector2f(0.0f, 0.0f);
        }
}

void Polygon2D::SetPathsWithOffset(const Path* paths, size_t count, const Vector2f& offset)
{
    // The old paths go before the new ones are read, so the source must not lie inside this
    // polygon.
    Clear();
    SetPathCount(count);
    for (size_t p = 0; p < count; ++p)
        m_Paths[p].assign(paths[p].begin(), paths[p].end());
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (size_t p = 0; p < m_Paths.size(); ++p)
        for (size_t i = 0; i < m_Paths[p].size(); ++i)
            m_Paths[p][i] += offset;
}
