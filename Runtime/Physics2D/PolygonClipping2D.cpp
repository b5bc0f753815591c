/*
 * Turns collider outlines into scaled 64-bit integer paths, unites them through the clipping
 * library and turns the result back into float paths. The three steps are separate, so a caller
 * can apply its matrix on the way in and has to pass the inverse of the scale on the way out. Each
 * step clears its output first and works on no shared state.
 */
#include "Runtime/Physics2D/PolygonClipping2D.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <exception>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// The library's full coordinate range (it throws beyond it).
const double kIntegerRange = 4.6116860184273879e18; // 0x3FFFFFFFFFFFFFFF

bool ToInteger(float v, int64_t& out)
{
    // The product is taken in double because a float has too few digits for it: 1.5 becomes
    // 15000000 exactly.
    const double scaled = static_cast<double>(v) * kIntegerPathScale;
    // The negated test also catches NaN, for which every comparison is false. It comes before the
    // cast, which is undefined for a value int64_t cannot hold.
    if (!(std::fabs(scaled) < kIntegerRange))
        return false; // NaN or out of range
    out = static_cast<int64_t>(scaled);
    return true;
}

ClipperLib::Paths ToClipper(const IntegerPaths2D& paths)
{
    ClipperLib::Paths out(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        out[p].reserve(paths[p].size());
        for (const IntegerPoint2D& q : paths[p])
            out[p].push_back(ClipperLib::IntPoint(q.x, q.y));
    }
    return out;
}
} // namespace

void PathsToIntegerPaths(const Polygon2D::Paths& paths, IntegerPaths2D& out, const ColliderShapeMatrix2D& matrix, const Vector2f& offset)
{
    out.clear();
    out.reserve(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        IntegerPath2D path;
        path.reserve(paths[p].size());
        bool valid = true;
        for (size_t i = 0; i < paths[p].size() && valid; ++i)
        {
            const physics2d::Vec2 v = matrix.Apply(paths[p][i] + offset);
            IntegerPoint2D q;
            valid = ToInteger(v.x, q.x) && ToInteger(v.y, q.y);
            path.push_back(q);
        }
        if (!valid)
        {
            WarningString("A collider path with a non-finite or out-of-range point was ignored.");
            // Only this path is dropped, so indices in `out` need not match those in `paths`.
            continue;
        }
        out.push_back(std::move(path));
    }
}

bool UnionIntegerPaths(const IntegerPaths2D& paths, IntegerPaths2D& out)
{
    out.clear();
    ClipperLib::Paths solution;
    try
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(ToClipper(paths), ClipperLib::ptSubject, true);
        // A failed Execute still ends in true with an empty result, so callers test for emptiness
        // as well as for false.
        if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            solution.clear();
        // The distance is in integer units, about 0.00000014 of a collider unit.
        ClipperLib::CleanPolygons(solution, 1.415);
    }
    catch (const std::exception& e)
    {
        ErrorString((std::string("Collider paths could not be united: ") + e.what()).c_str());
        return false;
    }
    out.resize(solution.size());
    for (size_t p = 0; p < solution.size(); ++p)
    {
        out[p].reserve(solution[p].size());
        for (const ClipperLib::IntPoint& q : solution[p])
            out[p].push_back(IntegerPoint2D{q.X, q.Y});
    }
    return true;
}

void IntegerPathsToPaths(const IntegerPaths2D& paths, Polygon2D::Paths& out, double scale)
{
    out.clear();
    out.resize(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        Polygon2D::Path& path = out[p];
        path.set_memory_label(out.get_memory_label());
        path.reserve(paths[p].size());
        for (const IntegerPoint2D& q : paths[p])
            path.push_back(Vector2f(static_cast<float>(q.x * scale), static_cast<float>(q.y * scale)));
    }
}
