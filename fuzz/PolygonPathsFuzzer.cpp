// Polygon collider outlines built from arbitrary paths: any number of paths
// and points, finite or not, tessellated into convex pieces through the
// shape matrix, and united by the clipping library and tessellated again.
// Every piece made must be a valid solver polygon.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Physics2D/PolygonClipping2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "fuzz/FuzzSupport.h"

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float v;
        memcpy(&v, bytes, sizeof(v));
        return v;
    }
    // Mostly small coordinates on a grid (shapes that mean something), now
    // and then raw bits (NaN, infinities, huge values).
    float Coordinate()
    {
        const uint8_t tag = Byte();
        if (tag < 24)
            return Float();
        return static_cast<float>(static_cast<int8_t>(Byte())) * 0.125f;
    }
};

void CheckPieces(const std::vector<physics2d::b2PolygonShape>& shapes)
{
    for (const physics2d::b2PolygonShape& s : shapes)
        if (s.m_Count < 3 || s.m_Count > physics2d::kMaxPolygonVertices)
            abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    ColliderShapeMatrix2D matrix;
    if (in.Byte() & 1)
    {
        matrix.m00 = in.Coordinate();
        matrix.m01 = in.Coordinate();
        matrix.m10 = in.Coordinate();
        matrix.m11 = in.Coordinate();
        matrix.translation = physics2d::Vec2(in.Coordinate(), in.Coordinate());
    }
    const Vector2f offset(in.Coordinate(), in.Coordinate());
    Polygon2D::Paths paths(kMemTempAlloc);
    const int pathCount = in.Byte() % 9;
    for (int p = 0; p < pathCount && in.More(); ++p)
    {
        Polygon2D::Path path(kMemTempAlloc);
        const int pointCount = in.Byte() % 40;
        for (int i = 0; i < pointCount && in.More(); ++i)
        {
            const float x = in.Coordinate();
            path.push_back(Vector2f(x, in.Coordinate()));
        }
        paths.push_back(path);
    }

    std::vector<physics2d::b2PolygonShape> shapes;
    int error = 0;
    BuildPolygonShapesFromPaths(shapes, paths, matrix, offset, error, 0.0025f);
    CheckPieces(shapes);

    IntegerPaths2D integers, united;
    PathsToIntegerPaths(paths, integers, matrix, offset);
    if (UnionIntegerPaths(integers, united))
    {
        Polygon2D::Paths back(kMemTempAlloc);
        IntegerPathsToPaths(united, back, 1.0 / kIntegerPathScale);
        shapes.clear();
        BuildPolygonShapesFromPaths(shapes, back, ColliderShapeMatrix2D(), Vector2f(0, 0), error, 0.0025f);
        CheckPieces(shapes);
    }
    return 0;
}
