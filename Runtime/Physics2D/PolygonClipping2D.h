#pragma once
// Collider outlines in the clipping library's integer space: points scaled
// by 10,000,000 to 64-bit integers, united with the non-zero fill rule and
// cleaned, and scaled back.

#include <cstdint>
#include <vector>

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Physics2D/Solver/SolverMath.h"

// How a collider's points reach its body's frame: the 2D part of the
// collider's matrix in that frame (any scale, rotation and shear, then the
// translation). Identity by default.
struct ColliderShapeMatrix2D
{
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    physics2d::Vec2 translation;

    physics2d::Vec2 Apply(const Vector2f& p) const
    {
        return physics2d::Vec2(m00 * p.x + m01 * p.y + translation.x, m10 * p.x + m11 * p.y + translation.y);
    }
};

struct IntegerPoint2D
{
    int64_t x, y;
};
typedef std::vector<IntegerPoint2D> IntegerPath2D;
typedef std::vector<IntegerPath2D> IntegerPaths2D;

const double kIntegerPathScale = 10000000.0;

// Each point plus the offset through the matrix, times 10,000,000, towards
// zero. A path with a point that is not finite or lies beyond the clipping
// library's range is left out whole (with a warning).
void PathsToIntegerPaths(const Polygon2D::Paths& paths, IntegerPaths2D& out, const ColliderShapeMatrix2D& matrix, const Vector2f& offset);
// The union of the paths (non-zero fill), cleaned at distance 1.415. False,
// with a logged error and nothing in `out`, when the library refuses them.
bool UnionIntegerPaths(const IntegerPaths2D& paths, IntegerPaths2D& out);
void IntegerPathsToPaths(const IntegerPaths2D& paths, Polygon2D::Paths& out, double scale);
