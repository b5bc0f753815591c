#pragma once
// Triangulation of 2D contours with the non-zero (default) or odd winding
// rule: contours are added one by one, then Tessellate produces a vertex
// list (the input points and any intersection points) and triangles as index
// triples, which MergeConvexPolygons can join into convex polygons.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

enum TessellatorWindingRule
{
    kTessWindingNonZero = 0,
    kTessWindingOdd = 1
};

class Tessellator
{
public:
    // Unused vertex slots of a merged polygon.
    static constexpr uint32_t kUndefinedIndex = 0xFFFFFFFFu;
    static constexpr int kMaxMergedVertices = 16;

    explicit Tessellator(MemLabelId label = kMemDynamicArray);
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // `count` points of two floats each (x, y), `stride` bytes apart.
    void AddContour(const void* points, size_t stride, size_t count);
    // False (with a logged error) when the contours cannot be triangulated.
    bool Tessellate();
    void SetWindingRule(TessellatorWindingRule rule) { m_WindingRule = rule; }

    // Joins adjacent triangles of the last Tessellate greedily into convex
    // polygons (counter-clockwise) of at most maxVertices (3 to 16) vertices.
    // Writes maxVertices indices per polygon, unused ones kUndefinedIndex,
    // and returns the polygon count.
    size_t MergeConvexPolygons(int maxVertices, dynamic_array<uint32_t>& out) const;

    const dynamic_array<Vector2f>& GetVertices() const { return m_Vertices; }
    // Three vertex indices per triangle.
    const dynamic_array<uint32_t>& GetTriangleIndices() const { return m_Triangles; }
    size_t GetTriangleCount() const { return m_Triangles.size() / 3; }

    // Callback sinks of the underlying tessellator.
    void OnVertex(uint32_t index) { m_Triangles.push_back(index); }
    uint32_t OnCombine(const double coords[3]);
    void OnError(unsigned int code);

private:
    struct Contour
    {
        size_t first;
        size_t count;
    };

    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<Contour> m_Contours;
    dynamic_array<uint32_t> m_Triangles;
    bool m_Failed;
    unsigned int m_ErrorCode;
    TessellatorWindingRule m_WindingRule;
};
