#pragma once
// A 2D shape of one or more implicitly closed paths of points. All of the
// polygon's storage is booked to one memory label, given to every path it
// creates or replaces.

#include <cstddef>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;
    typedef dynamic_array<Path> Paths;

    explicit Polygon2D(MemLabelId label = kMemDynamicArray) : m_Paths(label) {}

    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    size_t GetTotalPointCount() const;
    const Paths& GetPaths() const { return m_Paths; }
    MemLabelId GetMemoryLabel() const { return m_Paths.get_memory_label(); }

    void Clear() { m_Paths.clear(); }
    // New paths are empty; surplus paths are destroyed.
    void SetPathCount(size_t count);
    // Replaces a path by a copy of the points. Index 0 on a polygon without
    // paths first creates the path; any other index outside the paths is
    // refused with a logged error.
    bool SetPath(int index, const Path& points);
    void SetPoints(const Vector2f* points, size_t count);
    void SetUnitBox();
    // n points on an ellipse, from the top and counter-clockwise.
    void SetRegularPolygon(int sides, const Vector2f& radius, const Vector2f& center);
    void ZeroNonFinitePoints();

    // Replaces the paths by copies of the given ones and adds the offset to
    // every point (when it is not zero). The sprite code supplies the paths:
    // its physics shapes, or the outline generated from its pixels.
    void SetPathsWithOffset(const Path* paths, size_t count, const Vector2f& offset);

    // Fills the polygon from a sprite: its physics shapes when it has any,
    // otherwise its outline generated from the pixels. SpriteT supplies
    // GetPhysicsShape() (a list of paths) and GenerateOutline(alpha tolerance,
    // hole detection, out paths, extrude, detail).
    template<class SpriteT>
    void GenerateFromSprite(SpriteT& sprite, const Vector2f& offset, int alphaTolerance, int holeDetection, float detail)
    {
        Clear();
        const auto& shapes = sprite.GetPhysicsShape();
        if (!shapes.empty())
        {
            SetPathsWithOffset(shapes.data(), shapes.size(), offset);
            return;
        }
        Paths outline(GetMemoryLabel());
        sprite.GenerateOutline(alphaTolerance, holeDetection, outline, -1, detail);
        SetPathsWithOffset(outline.data(), outline.size(), offset);
    }

private:
    Path MakePath() const { return Path(m_Paths.get_memory_label()); }

    Paths m_Paths;
};
