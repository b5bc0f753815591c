#pragma once
// Turns the pixels of a sprite's texture rectangle into closed outline paths
// around its opaque areas. Works on the grid of pixel corners: marks the
// corners of every opaque pixel, traces each marked region's boundary with a
// Moore-neighbour walk, removes the region with an even-odd scan-line fill
// (turning the holes inside it into regions of their own), straightens and
// pushes each contour outward, then simplifies it to the requested detail
// in a way that grows the outline rather than cutting into opaque pixels.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class OutlineMask
{
public:
    OutlineMask() : m_Width(0), m_Height(0), m_Bits(kMemDynamicArray) {}

    void Resize(int width, int height);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

    // Coordinates outside the mask read as unmarked and are ignored.
    bool Test(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        const uint32_t i = static_cast<uint32_t>(x + y * m_Width);
        return (m_Bits[i >> 5] >> (i & 31)) & 1u;
    }
    void Set(int x, int y);
    void Toggle(int x, int y);
    void Clear(int x, int y);
    // Lowest marked index at or after `from`, or -1.
    int FindFirst(int from = 0) const;

private:
    int m_Width;
    int m_Height;
    dynamic_array<uint32_t> m_Bits;
};

struct OutlinePoint
{
    float x, y;
    float normalX, normalY;
    int32_t convexity;
    float accumulatedError;
    float cost;  // -1 when the vertex may not be removed
    float pushDistance;

    OutlinePoint() : x(0), y(0), normalX(0), normalY(0), convexity(0), accumulatedError(0), cost(0), pushDistance(0) {}
    OutlinePoint(float inX, float inY) : x(inX), y(inY), normalX(0), normalY(0), convexity(0), accumulatedError(0), cost(0), pushDistance(0) {}
};

class OutlinePath
{
public:
    enum Kind { kOuter = 43, kHole = 45 };

    OutlinePath();
    // Builds a path from a traced contour: straightened runs, normals,
    // pushed outward by pushDistance; the result is also kept as the saved
    // points from which every simplification starts.
    OutlinePath(const dynamic_array<Vector2f>& contour, int kind, float area, int width, int height, float pushDistance);

    void SetSize(int width, int height);
    void UpdateBounds();

    int GetKind() const { return m_Kind; }
    float GetArea() const { return m_Area; }
    float GetMinX() const { return m_MinX; }
    float GetMinY() const { return m_MinY; }
    float GetMaxX() const { return m_MaxX; }
    float GetMaxY() const { return m_MaxY; }
    const dynamic_array<OutlinePoint>& GetPoints() const { return m_Points; }
    dynamic_array<OutlinePoint>& GetPoints() { return m_Points; }
    const dynamic_array<OutlinePoint>& GetSavedPoints() const { return m_SavedPoints; }

    // Vertex removal toward `target` vertices (mode 1).
    void SimplifyByVertexRemoval(int target);
    // Split refinement keeping `target` vertices (other modes).
    void SimplifyBySplitting(int target);
    // Clips the path to its own bounds.
    void ClipToBounds();
    void RoundToPixels();
    // Restarts from the saved points.
    void RestoreSaved() { m_Points = m_SavedPoints; }

    static void ComputeNormal(dynamic_array<OutlinePoint>& points, int index);
    static void RemoveNearCollinearPoints(dynamic_array<OutlinePoint>& points);

private:
    void UpdateCost(int index);
    bool CollapseOne();
    bool SegmentCrossesPath(float ax, float ay, float bx, float by) const;

    dynamic_array<OutlinePoint> m_Points;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Kind;
    float m_Area;
    float m_MinX, m_MinY, m_MaxX, m_MaxY;
    dynamic_array<OutlinePoint> m_SavedPoints;
    dynamic_array<int32_t> m_Pending;
};

class OutlineGenerator
{
public:
    enum { kSimplifyVertexRemoval = 1 };
    // Largest mesh that 16-bit indices can address.
    enum { kMaxMeshVertices = 65535 };

    OutlineGenerator();

    // pixels: width·height RGBA records. detail < 0 selects it from the
    // shapes' area. Bad arguments leave no paths and log an error.
    void Generate(const uint8_t* pixels, int width, int height, int alphaTolerance, bool holeDetection, int extrude,
                  int simplificationMode, float detail, float pushDistance);

    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const OutlinePath& GetPath(int index) const { return m_Paths[index]; }
    // The points of a path after removing near-collinear points.
    bool CopyPath(int index, dynamic_array<Vector2f>& out) const;
    bool GetBoundsRect(Rectf& out) const;
    // Triangulates every path into a mesh with 16-bit indices. False, with
    // both outputs empty and a logged error, when the mesh would need more
    // vertices than the indices can address or the tessellation fails.
    bool Triangulate(dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices, bool snap) const;
    // Builds the 16-bit indexed mesh of triangles given as corner indices
    // into `vertices`: corners within 1e-5 on both axes share the first such
    // output vertex. False (both outputs emptied, error logged) when more
    // than kMaxMeshVertices distinct vertices are needed.
    static bool BuildIndexedMesh(const dynamic_array<Vector2f>& vertices, const dynamic_array<uint32_t>& triangleCorners,
                                 dynamic_array<Vector2f>& outVertices, dynamic_array<uint16_t>& outIndices);

private:
    void BuildOutlineMask(const uint8_t* pixels, int width, int height, int alphaTolerance, int extrude);
    bool TraceNextContour(dynamic_array<Vector2f>& outContour, int& outKind, float& outArea);
    void EraseContour(const dynamic_array<Vector2f>& contour);

    dynamic_array<OutlinePath> m_Paths;
    OutlineMask m_ReferenceMask;
    OutlineMask m_WorkingMask;
    // Nothing before the last contour's start is ever marked again, so the
    // search for the next contour resumes there.
    int m_SearchFrom;
};
